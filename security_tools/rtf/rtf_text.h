// The character conversions of the RTF reader and writer: UTF-8, Windows code page 1252.
#ifndef SECURITY_TOOLS_RTF_RTF_TEXT_H
#define SECURITY_TOOLS_RTF_RTF_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace vaulder {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t c);
// The code point at `at` (advanced past it); malformed UTF-8 (overlong forms, surrogates,
// truncated sequences) gives U+FFFD and advances one byte.
char32_t NextUtf8(std::string_view text, size_t& at);
// The character of a Windows-1252 byte. The five bytes the code page leaves undefined map to
// the C1 control of the same value, as Windows converts them.
char32_t FromCodePage1252(uint8_t byte);
// The Windows-1252 byte of `c`, or -1 when the code page has none.
int ToCodePage1252(char32_t c);

}  // namespace vaulder

#endif  // SECURITY_TOOLS_RTF_RTF_TEXT_H
