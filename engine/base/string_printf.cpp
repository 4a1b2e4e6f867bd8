/*
 * Formats in two passes, the first measuring the text and the second writing it into a string of
 * exactly that length.
 */
#include "engine/base/string_printf.h"

#include <cstdio>

namespace vaulder {

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StringPrintfV(format, args);
  va_end(args);
  return text;
}

std::string StringPrintfV(const char* format, va_list args) {
  // The first pass uses up the list it reads, so it works on a copy and leaves args for the
  // second.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is for the terminating null, which lands on the string's own terminator.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace vaulder
