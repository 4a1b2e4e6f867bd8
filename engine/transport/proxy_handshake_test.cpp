// The proxy requests as golden bytes composed from the protocol rules, and the judging of
// replies.
#include "engine/transport/proxy_handshake.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaulder {
namespace {

std::string Text(const ClearBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

ClearBuffer Reply(const std::string& text) {
  ClearBuffer b;
  b.Set(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  return b;
}

TEST(ProxyHandshakeTest, Socks4RequestBytes) {
  ClearBuffer request;
  make_socks4_request(inet_addr("10.20.30.40"), 2222, request);
  const std::vector<uint8_t> expected = {0x04, 0x01, 0x08, 0xAE, 10, 20, 30, 40, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(request.GetData(), request.GetData() + request.GetSize()),
            expected);
}

TEST(ProxyHandshakeTest, HttpConnectRequestText) {
  struct Case {
    const char* user;
    const char* password;
    std::string expected;
  };
  const std::string head = "CONNECT vault.example:2222 HTTP/1.1\r\nHost: vault.example:2222\r\n";
  const Case cases[] = {
      {"", "ignored", head + "\r\n"},
      // Base64("user:") and Base64("Aladdin:open sesame") (RFC 7617 section 2).
      {"user", "",
       head + "Authorization: Basic dXNlcjo=\r\nProxy-Authorization: Basic dXNlcjo=\r\n\r\n"},
      {"Aladdin", "open sesame",
       head + "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
  };
  for (const Case& c : cases) {
    ClearBuffer request;
    make_http_connect_request("vault.example", 2222, c.user, ObfuscatedString(c.password), request);
    EXPECT_EQ(Text(request), c.expected) << c.user;
  }
}

TEST(ProxyHandshakeTest, RepliesAreJudgedWhenComplete) {
  struct Case {
    bool http;
    std::string reply;
    proxy_reply verdict;
    std::string refusal;
  };
  const std::string rejected = "client_event_thread: proxy rejected connection";
  const std::string invalid = "client_event_thread: invalid proxy response";
  const Case cases[] = {
      {false, std::string("\x00\x5A\x08\xAE\x7F\x00\x00", 7), proxy_reply::incomplete, ""},
      {false, std::string("\x00\x5A\x08\xAE\x7F\x00\x00\x01", 8), proxy_reply::granted, ""},
      {false, std::string("\x00\x5B\x08\xAE\x7F\x00\x00\x01", 8), proxy_reply::refused, rejected},
      {true, "HTTP/1.0 200 Connection established\r\n", proxy_reply::incomplete, ""},
      {true, "HTTP/1.0 200 Connection established\r\n\r\n", proxy_reply::granted, ""},
      {true, "HTTP/1.0 407 Proxy Authentication Required\r\nServer: x\r\n\r\n",
       proxy_reply::refused, rejected + ": HTTP/1.0 407 Proxy Authentication Required"},
      {true, "HTTP 5\r\n\r\n", proxy_reply::refused, rejected + ": HTTP 5"},
      {true, "\r\n\r\n\r\nHTTP 5", proxy_reply::incomplete, ""},
      {true, "SOCKS 200\r\n\r\n", proxy_reply::refused, invalid},
      {true, "HTTP/1.0\r\n\r\n", proxy_reply::refused, invalid},
      {true, std::string(kMaximumHttpProxyReply - 1, 'A'), proxy_reply::incomplete, ""},
      {true, std::string(kMaximumHttpProxyReply, 'A'), proxy_reply::refused, invalid},
  };
  for (const Case& c : cases) {
    std::string refusal;
    const ClearBuffer reply = Reply(c.reply);
    const proxy_reply verdict =
        c.http ? judge_http_reply(reply, refusal) : judge_socks4_reply(reply, refusal);
    EXPECT_EQ(verdict, c.verdict) << c.reply.substr(0, 40);
    EXPECT_EQ(refusal, c.refusal) << c.reply.substr(0, 40);
  }
}

}  // namespace
}  // namespace vaulder
