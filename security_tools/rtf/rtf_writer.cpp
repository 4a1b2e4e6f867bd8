// Output grammar:
//   '{\rtf1\ansi\ansicpg1252\uc1' fonttbl? colortbl? paragraph ('\par' paragraph)* '}'
//   fonttbl   := '{\fonttbl' ('{\f' N ' ' name ';}')+ '}'
//   colortbl  := '{\colortbl;' ('\red' R '\green' G '\blue' B ';')+ '}'   (entry 0 automatic)
//   paragraph := CRLF '\pard' ('\qc' | '\qr' | '\qj')? ' ' ('{' (format ' ')? text '}')*
//   format    := ('\f' N)? ('\fs' N)? ('\cf' N)? '\b'? '\i'? '\ul'? '\strike'?
#include "security_tools/rtf/rtf_writer.h"

#include <algorithm>

#include "security_tools/rtf/rtf_text.h"

namespace vaulder {
namespace {

// Writes text as pure ASCII: syntax characters get a backslash, and what lies outside printable
// ASCII becomes a control word or a hex byte. Font names go through here too.
void AppendText(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  size_t at = 0;
  while (at < text.size()) {
    const char32_t c = NextUtf8(text, at);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      // The space ends the control word and is not text, so a letter after the tab cannot join its
      // name.
      out += "\\tab ";
    } else if (c == 0x2028) {
      out += "\\line ";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (const int byte = ToCodePage1252(c); byte >= 0x80) {
      out += "\\'";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      // Other characters (controls included) as UTF-16 units in signed decimal.
      const auto unit = [&out](uint32_t u) {
        out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
      };
      if (c >= 0x10000) {
        // U+1F60A less 0x10000 is 0xF60A: the upper ten bits, 0x3D, give D83D and the lower ten,
        // 0x20A, give DE0A.
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        unit(c);
      }
    }
  }
}

// Linear search that appends a new value at the end. Indexes already written into the body stay
// valid because nothing is removed or reordered.
template <class T>
size_t IndexOf(std::vector<T>& table, const T& value) {
  const auto it = std::find(table.begin(), table.end(), value);
  if (it != table.end()) return static_cast<size_t>(it - table.begin());
  table.push_back(value);
  return table.size() - 1;
}

}  // namespace

// Builds the body first, since that is what fills the font and colour tables, then puts the tables
// in front of it, where a reader needs them before their first use.
std::string WriteRtf(const RtfDocument& document) {
  std::vector<std::string> fonts;
  std::vector<uint32_t> colors;
  std::string body;
  for (size_t p = 0; p < document.paragraphs.size(); ++p) {
    const RtfParagraph& paragraph = document.paragraphs[p];
    if (p > 0) body += "\\par";
    body += "\r\n\\pard";
    switch (paragraph.alignment) {
      case RtfAlignment::kLeft:
        break;
      case RtfAlignment::kCenter:
        body += "\\qc";
        break;
      case RtfAlignment::kRight:
        body += "\\qr";
        break;
      case RtfAlignment::kJustify:
        body += "\\qj";
        break;
    }
    body += ' ';
    for (const RtfRun& run : paragraph.runs) {
      const RtfCharFormat& f = run.format;
      // The group confines the format to this run, so no run has to switch off what an earlier one
      // set.
      body += '{';
      const size_t controls = body.size();
      if (!f.font.empty()) {
        std::string name = f.font;
        // Removed before the lookup, so names that differ only in semicolons share one entry.
        std::erase(name, ';');
        body += "\\f" + std::to_string(IndexOf(fonts, name));
      }
      if (f.half_points > 0) body += "\\fs" + std::to_string(f.half_points);
      // Entry 0 is the automatic colour, so the first colour used is \cf1.
      if (f.color) body += "\\cf" + std::to_string(IndexOf(colors, *f.color) + 1);
      if (f.bold) body += "\\b";
      if (f.italic) body += "\\i";
      if (f.underline) body += "\\ul";
      if (f.strike) body += "\\strike";
      // Left out when no control word was written, as the space would then be read as text.
      if (body.size() > controls) body += ' ';  // ends the last control word
      AppendText(body, run.text);
      body += '}';
    }
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1";
  if (!fonts.empty()) {
    out += "{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
      out += "{\\f" + std::to_string(i) + ' ';
      AppendText(out, fonts[i]);
      out += ";}";
    }
    out += '}';
  }
  if (!colors.empty()) {
    out += "{\\colortbl;";
    for (const uint32_t c : colors) {
      out += "\\red" + std::to_string(c >> 16 & 0xFF) + "\\green" + std::to_string(c >> 8 & 0xFF) +
             "\\blue" + std::to_string(c & 0xFF) + ';';
    }
    out += '}';
  }
  out += body;
  out += "\r\n}\r\n";
  return out;
}

}  // namespace vaulder
