// The system's text for an error number (errno), as the log quotes it.
#ifndef PLATFORM_ERROR_TEXT_H
#define PLATFORM_ERROR_TEXT_H

#include <string>

namespace platform {

// The C library's message for `code` (strerror_r), with every trailing line feed and carriage
// return removed. An unknown code gives the library's "Unknown error N" text; never fails.
// Thread-safe. errno is left as it was on entry.
std::string ErrorText(int code);

}  // namespace platform

#endif  // PLATFORM_ERROR_TEXT_H
