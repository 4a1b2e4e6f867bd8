// The rich text the secure rich edit loads and saves: paragraphs of runs of UTF-8 text, each
// run with its character format. This is all of RTF the program keeps; the reader drops the
// rest (pictures, tables, style sheets, document information).
#ifndef SECURITY_TOOLS_RTF_RTF_DOCUMENT_H
#define SECURITY_TOOLS_RTF_RTF_DOCUMENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaulder {

struct RtfCharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  std::string font;               // family name; empty: the control's default font
  int half_points = 0;            // size in half points; 0: the default size
  std::optional<uint32_t> color;  // 0xRRGGBB; none: the automatic (text) colour
  bool operator==(const RtfCharFormat&) const = default;
};

struct RtfRun {
  std::string text;  // UTF-8; U+2028 is a line break inside the paragraph
  RtfCharFormat format;
  bool operator==(const RtfRun&) const = default;
};

enum class RtfAlignment : uint8_t { kLeft, kCenter, kRight, kJustify };

struct RtfParagraph {
  std::vector<RtfRun> runs;  // no empty run, no two neighbours of the same format
  RtfAlignment alignment = RtfAlignment::kLeft;
  bool operator==(const RtfParagraph&) const = default;
};

// At least one paragraph once read; paragraphs are separated, not ended, by paragraph marks.
struct RtfDocument {
  std::vector<RtfParagraph> paragraphs;
  bool operator==(const RtfDocument&) const = default;
};

// Appends `text` in `format` to the paragraph, joining it to the last run when that has the
// same format; empty text appends nothing.
void AppendRun(RtfParagraph& paragraph, std::string_view text, const RtfCharFormat& format);

// The paragraphs' text, joined by '\n' (tests, the spell check of loaded text).
std::string PlainText(const RtfDocument& document);

}  // namespace vaulder

#endif  // SECURITY_TOOLS_RTF_RTF_DOCUMENT_H
