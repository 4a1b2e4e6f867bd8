#include "engine/transport/socket_error_log.h"

#include <netdb.h>

#include <string>

#include "engine/base/log.h"
#include "platform/error_text.h"

namespace vaulder {

std::string socket_error_text(int code) {
  // Negative codes are the resolver's (EAI_*), positive ones the system's errno values.
  return code < 0 ? gai_strerror(code) : platform::ErrorText(code);
}

void log_socket_error(const char* text, int code) {
  vaulder::WriteLogLine(std::string(text) + ": socket error: " + std::to_string(code) + " (" +
                        socket_error_text(code) + ")");
}

}  // namespace vaulder
