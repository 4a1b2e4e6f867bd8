/*
 * Keeps a paragraph's runs non-empty and merged while text is appended, and flattens a document to
 * plain text with '\n' only between paragraphs, so an empty paragraph still leaves an empty line.
 */
#include "security_tools/rtf/rtf_document.h"

namespace vaulder {

void AppendRun(RtfParagraph& paragraph, std::string_view text, const RtfCharFormat& format) {
  if (text.empty()) return;
  if (!paragraph.runs.empty() && paragraph.runs.back().format == format) {
    paragraph.runs.back().text.append(text);
    return;
  }
  paragraph.runs.push_back(RtfRun{std::string(text), format});
}

std::string PlainText(const RtfDocument& document) {
  std::string text;
  for (size_t i = 0; i < document.paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    for (const RtfRun& run : document.paragraphs[i].runs) text += run.text;
  }
  return text;
}

}  // namespace vaulder
