// Sessions through real proxies (danted for SOCKS4, tinyproxy for HTTP CONNECT) started on
// free 127.0.0.1 ports, and a hand-made HTTP proxy for what the real ones never send.
#include <gtest/gtest.h>

#include "engine/transport/client.h"
#include "engine/transport/testing/proxy_servers.h"
#include "engine/transport/testing/raw_peer.h"
#include "engine/transport/testing/transport_test_support.h"

namespace vaulder {

namespace transport_test {
namespace {

// The peer greets with a one-piece message right after the tunnel opens; the client answers.
void ExpectSession(RecordingClient& c, RawPeer& peer) {
  // client_connect returns true before any proxy has answered; the tunnel's handshake goes on
  // afterwards, so its outcome shows only in the messages or in a disconnect.
  ASSERT_TRUE(c.client_connect());
  ASSERT_TRUE(peer.Accept());
  const Bytes greeting = Incompressible(300, 1);
  ASSERT_TRUE(peer.Send(RawPeer::Unencrypted(RawPeer::Pieces(5, greeting)[0])));
  ASSERT_TRUE(c.WaitMessages(1));
  EXPECT_EQ(c.messages()[0], greeting);
  const Bytes answer = Incompressible(200, 2);
  ASSERT_TRUE(c.send(answer.data(), static_cast<uint32_t>(answer.size())));
  PeerBytes package;
  PeerBytes piece;
  ASSERT_TRUE(peer.ReadPackage(package));
  ASSERT_TRUE(RawPeer::OpenUnencrypted(package, piece));
  // The first 4 bytes are the piece header with the message id, which the client picks at random,
  // so only the rest is compared. A 200-byte answer makes 204 bytes with its length and fits one
  // piece.
  EXPECT_EQ(PeerBytes(piece.begin() + 4, piece.end()), RawPeer::Message(answer));
  EXPECT_EQ(c.connects(), 1);
}

// A refusal does not fail client_connect: it comes later, as an unexpected disconnect and a log
// line. The caller creates its log_capture before connecting, so that the line is caught.
void ExpectRefusal(RecordingClient& c, const std::string& line) {
  ASSERT_TRUE(c.client_connect());
  // Starts as the opposite of what is expected, so the check below passes only if WaitDisconnected
  // has set it.
  bool unexpected = false;
  ASSERT_TRUE(c.WaitDisconnected(unexpected));
  EXPECT_TRUE(unexpected);
  EXPECT_TRUE(log_capture::wait_for(line, kPatience)) << line;
}

// SOCKS4 requests carry an IPv4 address, so the client itself has to resolve "localhost" before it
// asks; the second round needs no lookup.
TEST(ClientProxyTest, SessionsThroughDantedByNameAndByAddress) {
  log_capture log;
  RawPeer peer;
  DantedServer danted;
  // The peer is created first because its port goes into danted's rules as the allowed one.
  if (!danted.Start(peer.port())) GTEST_SKIP() << "danted is not installed or did not start";
  for (const char* server : {"localhost", "127.0.0.1"}) {
    RecordingClient c;
    c.set_options(client::kSocks4Proxy, "127.0.0.1", danted.port(), "", ObfuscatedString(), server,
                  peer.port(), 30);
    ExpectSession(c, peer);
  }
}

// The target is a live listener, so the refusal comes from danted's rules and not from a closed
// port.
TEST(ClientProxyTest, DantedRefusalEndsTheConnection) {
  log_capture log;
  RawPeer peer;
  RawPeer elsewhere;  // a port the rules do not allow
  DantedServer danted;
  if (!danted.Start(peer.port())) GTEST_SKIP() << "danted is not installed or did not start";
  RecordingClient c;
  c.set_options(client::kSocks4Proxy, "localhost", danted.port(), "", ObfuscatedString(),
                "127.0.0.1", elsewhere.port(), 30);
  ExpectRefusal(c, "client_event_thread: proxy rejected connection");
  EXPECT_EQ(c.connects(), 1);  // the proxy's TCP connect itself succeeded
}

TEST(ClientProxyTest, SessionsThroughTinyproxyWithAndWithoutCredentials) {
  log_capture log;
  RawPeer peer;
  struct Case {
    const char* user;
    const char* password;
  };
  for (const Case& k : {Case{"", ""}, Case{"vaulder", "proxy-secret"}}) {
    // Each case gets a proxy of its own, started with that case's credentials. The client is
    // declared after it and so is destroyed before the proxy.
    TinyproxyServer tinyproxy;
    if (!tinyproxy.Start(k.user, k.password)) {
      GTEST_SKIP() << "tinyproxy is not installed or did not start";
    }
    RecordingClient c;
    c.set_options(client::kHttpProxy, "127.0.0.1", tinyproxy.port(), k.user,
                  ObfuscatedString(k.password), "127.0.0.1", peer.port(), 30);
    ExpectSession(c, peer);
  }
}

// The proxy demands credentials and the client is given none; the proxy's own status line must end
// up in the client's log line.
TEST(ClientProxyTest, TinyproxyRefusesMissingCredentials) {
  log_capture log;
  RawPeer peer;
  TinyproxyServer tinyproxy;
  if (!tinyproxy.Start("vaulder", "proxy-secret")) {
    GTEST_SKIP() << "tinyproxy is not installed or did not start";
  }
  RecordingClient c;
  c.set_options(client::kHttpProxy, "127.0.0.1", tinyproxy.port(), "", ObfuscatedString(),
                "127.0.0.1", peer.port(), 30);
  ExpectRefusal(c,
                "client_event_thread: proxy rejected connection: HTTP/1.0 407 Proxy "
                "Authentication Required");
}

// A hand-made proxy: the reply and the server's first package arrive in one segment, or the
// reply never ends.
TEST(ClientProxyTest, HandMadeHttpProxy) {
  log_capture log;
  RawPeer proxy;
  const Bytes greeting = Incompressible(100, 3);
  {
    RecordingClient c;
    // "server.example" is never looked up here: with an HTTP proxy the name travels in the CONNECT
    // request and resolving it is the proxy's task.
    c.set_options(client::kHttpProxy, "127.0.0.1", proxy.port(), "user", ObfuscatedString(""),
                  "server.example", 2222, 30);
    ASSERT_TRUE(c.client_connect());
    ASSERT_TRUE(proxy.Accept());
    const std::string request =
        "CONNECT server.example:2222 HTTP/1.1\r\nHost: server.example:2222\r\n"
        "Authorization: Basic dXNlcjo=\r\nProxy-Authorization: Basic dXNlcjo=\r\n\r\n";
    PeerBytes got;
    // Reading exactly the expected length and comparing it whole pins the order of the headers as
    // well as their text.
    ASSERT_TRUE(proxy.ReadExactly(request.size(), got));
    EXPECT_EQ(std::string(got.begin(), got.end()), request);
    const std::string reply = "HTTP/1.1 200 OK\r\n\r\n";
    PeerBytes segment(reply.begin(), reply.end());
    const PeerBytes package = RawPeer::Unencrypted(RawPeer::Pieces(8, greeting)[0]);
    // With both in one send, the client must stop parsing at the blank line and treat the bytes
    // after it as the first package; dropping them would lose the greeting.
    segment.insert(segment.end(), package.begin(), package.end());
    ASSERT_TRUE(proxy.Send(segment));
    ASSERT_TRUE(c.WaitMessages(1));
    EXPECT_EQ(c.messages()[0], greeting);
    EXPECT_TRUE(c.WaitReceivedTotal(package.size()));  // the reply is not counted
    EXPECT_EQ(c.received_total(), package.size());
  }
  {
    RecordingClient c;
    c.set_options(client::kHttpProxy, "127.0.0.1", proxy.port(), "", ObfuscatedString(),
                  "server.example", 2222, 30);
    ASSERT_TRUE(c.client_connect());
    ASSERT_TRUE(proxy.Accept());
    // 9000 bytes without a blank line never complete a reply. The proxy keeps the connection open,
    // so it is the client that has to give up.
    ASSERT_TRUE(proxy.Send(PeerBytes(9000, 'A')));
    bool unexpected = false;
    ASSERT_TRUE(c.WaitDisconnected(unexpected));
    EXPECT_TRUE(unexpected);
    EXPECT_TRUE(log_capture::contains("client_event_thread: invalid proxy response"));
  }
}

// The .invalid domain is reserved and never resolves. As the client does the SOCKS4 lookup, the
// failure shows at once in client_connect, unlike a proxy's refusal.
TEST(ClientProxyTest, Socks4ServerNameThatDoesNotResolveFailsTheConnect) {
  log_capture log;
  RawPeer proxy;
  RecordingClient c;
  c.set_options(client::kSocks4Proxy, "127.0.0.1", proxy.port(), "", ObfuscatedString(),
                "server.invalid", 2222, 30);
  EXPECT_FALSE(c.client_connect());
  EXPECT_TRUE(log_capture::contains("client::client_connect: socket error: -2"));
  EXPECT_FALSE(proxy.Accept(200));  // nothing reached the proxy
}

}  // namespace
}  // namespace transport_test

}  // namespace vaulder
