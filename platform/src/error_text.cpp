#include "platform/error_text.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace platform {
namespace {

// strerror_r comes in two shapes: GNU returns the text (possibly a static string), XSI fills
// the buffer and returns a status. Both overloads are kept so either library compiles.
[[maybe_unused]] const char* Pick(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* Pick(int xsi_status, const char* buffer) {
  return xsi_status == 0 ? buffer : "";
}

}  // namespace

std::string ErrorText(int code) {
  const int saved = errno;
  char buffer[256] = {};
  std::string text = Pick(strerror_r(code, buffer, sizeof buffer), buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  errno = saved;
  return text;
}

}  // namespace platform
