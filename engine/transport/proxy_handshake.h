// The two proxy handshakes that open a tunnel to the server before the package phase.
//
// SOCKS4 CONNECT request, 9 bytes: 0x04 (version), 0x01 (connect), u16 BE server port,
// the server's IPv4 address (4 bytes, network order), 0x00 (empty user id). Reply: 8 bytes,
// the second 0x5A when the request is granted (0x5B-0x5D: refused).
//
// HTTP CONNECT request (RFC 9110 section 9.3.6), ASCII without a terminating zero:
//   "CONNECT <host>:<port> HTTP/1.1\r\nHost: <host>:<port>\r\n"
//   and, when a proxy user name is set, with c = Base64("<user>:<password>") (RFC 7617):
//   "Authorization: Basic <c>\r\nProxy-Authorization: Basic <c>\r\n"
//   then "\r\n".
// Reply: read byte by byte up to its empty line, so that bytes the server sends after it stay
// on the socket for the package phase; "HTTP..." with '2' after the first space grants.
// A reply that reaches kMaximumHttpProxyReply bytes without its empty line is invalid.
#ifndef ENGINE_TRANSPORT_PROXY_HANDSHAKE_H
#define ENGINE_TRANSPORT_PROXY_HANDSHAKE_H

#include <cstdint>
#include <string>

#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder {

inline constexpr uint32_t kSocks4ReplySize = 8;
inline constexpr uint32_t kMaximumHttpProxyReply = 8192;

// `server_address` in network order, `server_port` in host order.
void make_socks4_request(uint32_t server_address, uint16_t server_port, ClearBuffer& out);

// The credential text and its Base64 form are wiped before this returns; `out` holds the
// request, which the caller wipes once it is sent.
void make_http_connect_request(const std::string& server_host, int32_t server_port,
                               const std::string& proxy_user,
                               const ObfuscatedString& proxy_password, ClearBuffer& out);

enum class proxy_reply { incomplete, granted, refused };

// Judges a reply after each byte. `refusal` receives the log line of a refused or invalid
// reply.
proxy_reply judge_socks4_reply(const ClearBuffer& reply, std::string& refusal);
proxy_reply judge_http_reply(const ClearBuffer& reply, std::string& refusal);

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_PROXY_HANDSHAKE_H
