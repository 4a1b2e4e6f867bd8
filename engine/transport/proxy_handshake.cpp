#include "engine/transport/proxy_handshake.h"

#include <cstring>
#include <string_view>

#include "engine/base/base64_coder.h"
#include "engine/secure/clear_string.h"
#include "engine/serialization/byte_order.h"

namespace vaulder {
namespace {

void AppendText(ClearBuffer& out, std::string_view text) {
  out.Append(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

constexpr char kRejected[] = "client_event_thread: proxy rejected connection";
constexpr char kInvalid[] = "client_event_thread: invalid proxy response";

}  // namespace

void make_socks4_request(uint32_t server_address, uint16_t server_port, ClearBuffer& out) {
  out.SetSize(9);
  uint8_t* p = out.GetData();
  p[0] = 0x04;
  p[1] = 0x01;
  vaulder::byte_order::store_be16(p + 2, server_port);
  std::memcpy(p + 4, &server_address, 4);
  p[8] = 0x00;
}

void make_http_connect_request(const std::string& server_host, int32_t server_port,
                               const std::string& proxy_user,
                               const ObfuscatedString& proxy_password, ClearBuffer& out) {
  out.Clear();
  const std::string target = server_host + ":" + std::to_string(server_port);
  AppendText(out, "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n");
  if (!proxy_user.empty()) {
    ClearString password;
    proxy_password.GetClearString(password);
    ClearBuffer credentials;
    AppendText(credentials, proxy_user);
    AppendText(credentials, ":");
    AppendText(credentials, password.text);
    Base64Coder coder;
    coder.Encode(credentials.GetData(), credentials.GetSize());
    const std::string_view code(coder.GetEncoded(), coder.GetEncodedLength());
    AppendText(out, "Authorization: Basic ");
    AppendText(out, code);
    AppendText(out, "\r\nProxy-Authorization: Basic ");
    AppendText(out, code);
    AppendText(out, "\r\n");
  }
  AppendText(out, "\r\n");
}

proxy_reply judge_socks4_reply(const ClearBuffer& reply, std::string& refusal) {
  if (reply.GetSize() < kSocks4ReplySize) return proxy_reply::incomplete;
  if (reply[1] == 0x5A) return proxy_reply::granted;
  refusal = kRejected;
  return proxy_reply::refused;
}

proxy_reply judge_http_reply(const ClearBuffer& reply, std::string& refusal) {
  const std::string_view text(reinterpret_cast<const char*>(reply.GetData()), reply.GetSize());
  const bool ended = text.size() > 4 && text.ends_with("\r\n\r\n");
  if (!ended) {
    if (text.size() < kMaximumHttpProxyReply) return proxy_reply::incomplete;
    refusal = kInvalid;
    return proxy_reply::refused;
  }
  const size_t space = text.find(' ');
  if (!text.starts_with("HTTP") || space == std::string_view::npos) {
    refusal = kInvalid;
    return proxy_reply::refused;
  }
  if (space + 1 < text.size() && text[space + 1] == '2') return proxy_reply::granted;
  const size_t cr = text.find('\r');
  refusal = std::string(kRejected) + ": ";
  if (cr != std::string_view::npos && cr > 0) {
    refusal += text.substr(0, cr);
  } else {
    refusal += "unknown error";
  }
  return proxy_reply::refused;
}

}  // namespace vaulder
