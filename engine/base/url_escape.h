// Percent-escaping for "mailto:" links.
#ifndef ENGINE_BASE_URL_ESCAPE_H
#define ENGINE_BASE_URL_ESCAPE_H

#include <string>
#include <string_view>

namespace vaulder {

// ASCII letters and digits are kept; every other byte (UTF-8 bytes included) becomes "%" and
// two lower-case hexadecimal digits. Stricter than RFC 3986 requires, and always valid in
// RFC 6068 "mailto:" header values.
std::string UrlEscape(std::string_view text);

}  // namespace vaulder

#endif  // ENGINE_BASE_URL_ESCAPE_H
