/*
 * Converts between code points and UTF-8 or Windows-1252 bytes. The two UTF-8 functions turn
 * invalid input into U+FFFD instead of failing, so callers need no error path. Both code page
 * functions use one table for 0x80 to 0x9F, which keeps them inverse to each other.
 */
#include "security_tools/rtf/rtf_text.h"

namespace vaulder {
namespace {

// Windows-1252, bytes 0x80..0x9F (the rest is Latin-1).
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC splits into 2, 2 and 0x2C, giving E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t NextUtf8(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t first = byte(at);
  int extra = 0;
  char32_t c = 0;
  // Smallest value that needs this many bytes; anything below it is an overlong form, such as C0
  // AF for 0x2F.
  char32_t least = 0;
  if (first < 0x80) {
    ++at;
    return first;
  } else if ((first & 0xE0) == 0xC0) {
    extra = 1, c = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2, c = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    extra = 3, c = first & 0x07, least = 0x10000;
  } else {
    ++at;
    return kReplacementCharacter;
  }
  // The caller passes at below the size, so the subtraction cannot wrap; this test keeps the loop
  // below inside the text.
  if (text.size() - at <= static_cast<size_t>(extra)) {
    ++at;
    return kReplacementCharacter;
  }
  for (int i = 1; i <= extra; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so a valid character that starts at the offending byte is
      // still decoded.
      ++at;
      return kReplacementCharacter;
    }
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return kReplacementCharacter;
  }
  at += extra + 1;
  return c;
}

char32_t FromCodePage1252(uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : byte;
}

int ToCodePage1252(char32_t c) {
  // U+0080 is neither in these ranges nor in the table and gives -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    // The undefined five map back only from their own C1 values, as the reader gives them.
    if (kHigh1252[i] == c) return 0x80 + i;
  }
  return -1;
}

}  // namespace vaulder
