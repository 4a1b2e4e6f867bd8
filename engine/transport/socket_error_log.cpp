#include "engine/transport/socket_error_log.h"

#include <string>

#include "engine/base/log.h"

namespace vaulder {

void log_socket_error(const char* text, int code) {
  vaulder::WriteLogLine(std::string(text) + ": socket error: " + std::to_string(code));
}

}  // namespace vaulder
