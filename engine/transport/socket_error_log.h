// The transport's log line for a failed socket call.
#ifndef ENGINE_TRANSPORT_SOCKET_ERROR_LOG_H
#define ENGINE_TRANSPORT_SOCKET_ERROR_LOG_H

namespace vaulder {

// Writes "<text>: socket error: <code>"; `code` is the errno value (or the getaddrinfo code
// of a failed lookup).
void log_socket_error(const char* text, int code);

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_SOCKET_ERROR_LOG_H
