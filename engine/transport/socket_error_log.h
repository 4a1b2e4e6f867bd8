// The transport's log line for a failed socket call.
#ifndef ENGINE_TRANSPORT_SOCKET_ERROR_LOG_H
#define ENGINE_TRANSPORT_SOCKET_ERROR_LOG_H

#include <string>

namespace vaulder {

// Writes "<text>: socket error: <code> (<the system's text for it>)"; `code` is the errno
// value, or the (negative) getaddrinfo code of a failed lookup.
void log_socket_error(const char* text, int code);

// The system's text for such a code, as the log line gives it.
std::string socket_error_text(int code);

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_SOCKET_ERROR_LOG_H
