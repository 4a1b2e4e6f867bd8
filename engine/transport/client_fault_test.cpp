// Faults on a connection, each with its outcome and without a crash, a hang or unbounded
// memory: the peer's failures, its framing faults among them, end the connection and let the
// next one start clean.
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "engine/transport/client.h"
#include "engine/transport/testing/raw_peer.h"
#include "engine/transport/testing/transport_test_support.h"
#include "platform/monotonic_clock.h"
#include "platform/testing/faulty_sockets.h"

namespace vaulder {

namespace transport_test {
namespace {

void Connect(RecordingClient& c, RawPeer& peer, int32_t keep_alive = 30) {
  c.set_options(client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1", peer.port(),
                keep_alive);
  ASSERT_TRUE(c.client_connect());
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(c.WaitConnected());
}

Bytes Filled(size_t n, uint8_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 13);
  return out;
}

TEST(ClientFaultTest, DropMidMessageAndTheNextConnectStartsClean) {
  log_capture log;
  RawPeer peer;
  RecordingClient c;
  Connect(c, peer);
  const Bytes message = Filled(6000, 3);
  const std::vector<PeerBytes> pieces = RawPeer::Pieces(42, message);
  ASSERT_TRUE(peer.Send(RawPeer::Unencrypted(pieces[0])));
  peer.CloseConnection();
  // No wait for the disconnect: the next connect waits for the old thread itself.
  ASSERT_TRUE(c.client_connect());
  ASSERT_TRUE(peer.Accept());
  bool unexpected = false;
  ASSERT_TRUE(c.WaitDisconnected(unexpected));
  EXPECT_TRUE(unexpected);
  EXPECT_TRUE(log_capture::contains("client_event_thread: connection closed by peer"));
  ASSERT_TRUE(c.WaitConnected());
  // The half message did not survive: the same id now carries a whole message.
  for (const PeerBytes& piece : pieces) ASSERT_TRUE(peer.Send(RawPeer::Unencrypted(piece)));
  ASSERT_TRUE(c.WaitMessages(1));
  EXPECT_EQ(c.messages().size(), 1u);
  EXPECT_EQ(c.messages()[0], message);
}

TEST(ClientFaultTest, PeerThatStopsReadingCausesNoSpinningAndNothingIsLost) {
  platform::testing::FaultySockets sockets;
  // The peer reads 48 MB and never answers: on a loaded machine that takes longer than any
  // keep-alive, so the deadline's clock stands still here.
  platform::FakeMonotonicClock clock;
  client::services services;
  services.sockets = &sockets;
  services.clock = &clock;
  log_capture log;
  RawPeer peer;
  RecordingClient c(services);
  Connect(c, peer);
  std::vector<Bytes> sent;
  for (uint8_t i = 0; i < 6; ++i) {
    sent.push_back(Filled(8 << 20, i));
    ASSERT_TRUE(c.send(sent.back().data(), static_cast<uint32_t>(sent.back().size())));
  }
  // The socket fills; the thread then waits for POLLOUT instead of retrying.
  for (int i = 0; i < 500 && sockets.counters().would_block_sends == 0; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_GT(sockets.counters().would_block_sends.load(), 0);
  const int64_t sends = sockets.counters().sends;
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(sockets.counters().sends.load(), sends);
  EXPECT_LE(sockets.counters().would_block_sends.load(), 2);

  std::map<uint32_t, PeerBytes> joined;
  std::vector<PeerBytes> finished;
  while (finished.size() < sent.size()) {
    PeerBytes package;
    PeerBytes piece;
    ASSERT_TRUE(peer.ReadPackage(package));
    ASSERT_TRUE(RawPeer::OpenUnencrypted(package, piece));
    const uint32_t header = GetLe32(piece.data());
    PeerBytes& into = joined[header & 0x7FFFFFFFu];
    into.insert(into.end(), piece.begin() + 4, piece.end());
    if ((header & 0x80000000u) != 0) finished.push_back(into);
  }
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(finished[i], RawPeer::Message(sent[i]));
}

TEST(ClientFaultTest, KeepAliveTimeoutOnAHandMovedClock) {
  platform::FakeMonotonicClock clock;
  client::services services;
  services.clock = &clock;
  log_capture log;
  RawPeer peer;
  RecordingClient c(services);
  Connect(c, peer, 30);
  clock.Advance(29000);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(c.disconnects(), 0);
  // A package read re-arms the deadline from now.
  ASSERT_TRUE(peer.Send(PeerBytes(4, 0)));
  PeerBytes answer;
  ASSERT_TRUE(peer.ReadExactly(4, answer));
  clock.Advance(29000);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(c.disconnects(), 0);
  clock.Advance(1000);
  bool unexpected = false;
  ASSERT_TRUE(c.WaitDisconnected(unexpected));
  EXPECT_TRUE(unexpected);
  EXPECT_TRUE(log_capture::contains("client_event_thread: keep alive timeout"));
}

TEST(ClientFaultTest, ConnectFailuresReportAsTheyShould) {
  log_capture log;
  platform::testing::TableResolver resolver;
  platform::testing::FaultySockets no_sockets({.create_error = EMFILE});
  uint16_t closed_port = 0;
  {
    RawPeer gone;
    closed_port = gone.port();
  }
  struct Case {
    const char* name;
    const char* host;
    uint16_t port;
    platform::SocketFactory* sockets;
    bool started;
    const char* log;
  };
  const Case cases[] = {
      {"failed lookup", "server.invalid", 2222, nullptr, false,
       "client::client_connect: socket error: -2 (Name or service not known)"},
      {"no socket", "127.0.0.1", 2222, &no_sockets, false,
       "client::client_connect: socket error: 24 (Too many open files)"},
      {"refused", "127.0.0.1", closed_port, nullptr, true,
       "client_event_thread: socket error: 111 (Connection refused)"},
  };
  for (const Case& k : cases) {
    log_capture::clear();
    client::services services;
    services.resolver = &resolver;
    if (k.sockets != nullptr) services.sockets = k.sockets;
    RecordingClient c(services);
    c.set_options(client::kNoProxy, "", 0, "", ObfuscatedString(), k.host, k.port, 30);
    ASSERT_EQ(c.client_connect(), k.started) << k.name;
    if (k.started) {
      bool unexpected = false;
      ASSERT_TRUE(c.WaitDisconnected(unexpected)) << k.name;
      EXPECT_TRUE(unexpected);
      EXPECT_EQ(c.connect_failures(), 1) << k.name;
    }
    EXPECT_TRUE(log_capture::wait_for(k.log, kPatience)) << k.name;
    c.wait_for_event_thread();
    EXPECT_EQ(c.connects(), 0) << k.name;
    EXPECT_EQ(c.disconnects(), k.started ? 1 : 0) << k.name;
  }
}

TEST(ClientFaultTest, OversizedMessageIsRefusedAndNothingQueued) {
  log_capture log;
  RawPeer peer;
  RecordingClient c;
  Connect(c, peer);
  const uint8_t one = 1;
  // Refused on its count, before a byte is read.
  EXPECT_FALSE(c.send(&one, vaulder::kMaximumMessageSize + 1));
  EXPECT_TRUE(log_capture::contains("client::send: message of 67108861 bytes is over the limit"));
  EXPECT_EQ(c.get_send_progress(), 0u);
  ASSERT_TRUE(c.send(&one, 1));
  PeerBytes package;
  ASSERT_TRUE(peer.ReadPackage(package));
  EXPECT_EQ(package.size(), 17u);  // the one-byte message, nothing before it
}

// ---- Framing faults of the peer: the connection ends, never the process -------------------

using Injection = std::function<void(RawPeer&, const Bytes& key)>;

PeerBytes Header(uint32_t length) {
  PeerBytes out;
  PutLe32(out, length);
  return out;
}

// Whoever answers on the server's address may send anything, before any login: each fault
// ends that connection as unexpected, with its log line and refusal, and the same client
// then connects again and receives a whole message.
TEST(ClientFaultTest, PeerFramingFaultsEndTheConnectionOnly) {
  const PeerBytes piece = RawPeer::Pieces(1, Bytes(100, 7))[0];
  struct Case {
    const char* name;
    bool encrypted;
    Injection inject;
    const char* log;
    const char* refusal;
  };
  const Case cases[] = {
      {"package of 8193 bytes", false, [](RawPeer& p, const Bytes&) { p.Send(Header(8193)); },
       "client_event_thread: buffer overflow, length 8193", "buffer overflow"},
      {"package of 1 byte", false, [](RawPeer& p, const Bytes&) { p.Send(Header(1)); },
       "client_event_thread: invalid package, length 1", "invalid package"},
      {"package of 2 bytes", false, [](RawPeer& p, const Bytes&) { p.Send(Header(2)); },
       "client_event_thread: invalid package, length 2", "invalid package"},
      {"package of 3 bytes", false, [](RawPeer& p, const Bytes&) { p.Send(Header(3)); },
       "client_event_thread: invalid package, length 3", "invalid package"},
      {"package of 4 bytes", false, [](RawPeer& p, const Bytes&) { p.Send(Header(4)); },
       "client_event_thread: invalid package, length 4", "invalid package"},
      {"wrong checksum", false,
       [&](RawPeer& p, const Bytes&) {
         PeerBytes package = RawPeer::Unencrypted(piece);
         package[5] ^= 1;
         p.Send(package);
       },
       "unwrap_unencrypted_package: invalid package checksum", "unencrypted package error"},
      {"flipped MAC byte", true,
       [&](RawPeer& p, const Bytes& key) {
         PeerBytes package = RawPeer::Encrypted(key, 1, piece, false);
         package[21] ^= 0x80;
         p.Send(package);
       },
       "client::handle_recv_data: package error", "package error"},
      {"skipped counter", true,
       [&](RawPeer& p, const Bytes& key) { p.Send(RawPeer::Encrypted(key, 2, piece, true)); },
       "client::handle_recv_data: package error", "package error"},
      {"message over 0x4000000 bytes", false,
       [](RawPeer& p, const Bytes&) {
         const Bytes body(4092, 0x42);
         for (uint32_t sent = 0; sent <= vaulder::kMaximumMessageBytes; sent += 4092) {
           if (!p.Send(RawPeer::Unencrypted(RawPeer::Piece(9, false, body.data(), body.size())))) {
             return;
           }
         }
       },
       "client::handle_recv_data: message error", "message error"},
      {"five unfinished messages of 64 MiB", false,
       [](RawPeer& p, const Bytes&) {
         // Each first piece claims the largest message: the fifth passes the receive bound.
         for (uint32_t id = 1; id <= 5; ++id) {
           PeerBytes body;
           PutLe32(body, vaulder::kMaximumMessageSize);
           body.resize(64, 0x17);
           if (!p.Send(RawPeer::Unencrypted(RawPeer::Piece(id, false, body.data(), body.size())))) {
             return;
           }
         }
       },
       "client::handle_recv_data: message error", "message error"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log_capture log;
    RawPeer peer;
    RecordingClient c;
    Connect(c, peer);
    Bytes key;
    if (k.encrypted) c.set_session_key(KnownSessionKey(c.get_crypto_manager(), key));
    k.inject(peer, key);
    bool unexpected = false;
    ASSERT_TRUE(c.WaitDisconnected(unexpected));
    EXPECT_TRUE(unexpected);
    EXPECT_TRUE(log_capture::wait_for(k.log));
    EXPECT_EQ(c.get_refusal(), k.refusal);
    EXPECT_TRUE(c.messages().empty());
    // The next connection starts clean.
    peer.CloseConnection();
    ASSERT_TRUE(c.client_connect());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(c.WaitConnected());
    EXPECT_EQ(c.get_refusal(), "");
    const Bytes message = Filled(5000, 9);
    for (const PeerBytes& p : RawPeer::Pieces(3, message)) {
      ASSERT_TRUE(peer.Send(RawPeer::Unencrypted(p)));
    }
    ASSERT_TRUE(c.WaitMessages(1));
    EXPECT_EQ(c.messages().back(), message);
  }
}

// A framing fault met while a handler reads ahead ends the connection once that handler has
// returned: its own message stands, nothing behind the fault is handed up.
TEST(ClientFaultTest, FaultReadAheadInAHandlerEndsTheConnectionAfterIt) {
  log_capture log;
  RawPeer peer;
  RecordingClient c;
  Connect(c, peer);
  const Bytes message = Filled(5000, 4);
  bool ended_in_handler = true;
  c.on_message_hook = [&](RecordingClient& self, const Bytes&) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!log_capture::contains("client_event_thread: invalid package, length 1") &&
           std::chrono::steady_clock::now() < until) {
      self.ReadAheadNow();
    }
    ended_in_handler = self.disconnects() != 0;
  };
  for (const PeerBytes& p : RawPeer::Pieces(3, message)) {
    ASSERT_TRUE(peer.Send(RawPeer::Unencrypted(p)));
  }
  ASSERT_TRUE(peer.Send(Header(1)));
  bool unexpected = false;
  ASSERT_TRUE(c.WaitDisconnected(unexpected));
  EXPECT_TRUE(unexpected);
  EXPECT_FALSE(ended_in_handler);
  EXPECT_EQ(c.get_refusal(), "invalid package");
  EXPECT_EQ(c.messages(), std::vector<Bytes>{message});
}

// A message kept unfinished has a deadline of its own: keep-alives, which re-arm the
// keep-alive deadline, never keep it waiting.
TEST(ClientFaultTest, UnfinishedMessageTimesOutWhileKeepAlivesArrive) {
  platform::FakeMonotonicClock clock;
  client::services services;
  services.clock = &clock;
  log_capture log;
  RawPeer peer;
  RecordingClient c(services);
  Connect(c, peer, 30);
  const std::vector<PeerBytes> pieces = RawPeer::Pieces(5, Filled(9000, 1));
  const PeerBytes first = RawPeer::Unencrypted(pieces[0]);
  ASSERT_TRUE(peer.Send(first));
  // Handled before the clock moves: the piece's deadline runs from now.
  ASSERT_TRUE(c.WaitReceivedTotal(first.size()));
  clock.Advance(20000);
  ASSERT_TRUE(peer.Send(PeerBytes(4, 0)));
  PeerBytes answer;
  ASSERT_TRUE(peer.ReadExactly(4, answer));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(c.disconnects(), 0);
  // 35 s after the piece: past its deadline, 15 s into the re-armed keep-alive one.
  clock.Advance(15000);
  bool unexpected = false;
  ASSERT_TRUE(c.WaitDisconnected(unexpected));
  EXPECT_TRUE(unexpected);
  EXPECT_TRUE(log_capture::contains("client_event_thread: unfinished message timeout"));
  EXPECT_EQ(c.get_refusal(), "unfinished message timeout");
}

// A keep-alive the client does not accept (a server's -1 would switch the deadline off, 0
// would end every connection) leaves the value in force.
TEST(ClientFaultTest, KeepAliveOutsideTheAcceptedRangeKeepsTheValueInForce) {
  platform::FakeMonotonicClock clock;
  client::services services;
  services.clock = &clock;
  log_capture log;
  RawPeer peer;
  RecordingClient c(services);
  Connect(c, peer, 30);
  for (const int32_t refused :
       {-1, 0, client::kMinimumKeepAliveSeconds - 1, client::kMaximumKeepAliveSeconds + 1}) {
    c.set_keep_alive_seconds(refused);
    EXPECT_TRUE(log_capture::contains("client::set_keep_alive_seconds: " + std::to_string(refused) +
                                      " seconds refused"));
  }
  // Re-armed by a keep-alive with the value still in force: 30 s.
  ASSERT_TRUE(peer.Send(PeerBytes(4, 0)));
  PeerBytes answer;
  ASSERT_TRUE(peer.ReadExactly(4, answer));
  clock.Advance(30000);
  bool unexpected = false;
  ASSERT_TRUE(c.WaitDisconnected(unexpected));
  EXPECT_TRUE(log_capture::contains("client_event_thread: keep alive timeout"));
}

}  // namespace
}  // namespace transport_test

}  // namespace vaulder
