// printf-style formatting into a std::string (the toolchain's library has no std::format).
#ifndef ENGINE_BASE_STRING_PRINTF_H
#define ENGINE_BASE_STRING_PRINTF_H

#include <cstdarg>
#include <string>

namespace vaulder {

// The text that snprintf(format, ...) would write, of any length. A format that the C library
// refuses gives the empty string.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringPrintfV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace vaulder

#endif  // ENGINE_BASE_STRING_PRINTF_H
