// The transport against a raw TCP peer that frames by hand (zlib adler32 and compress,
// OpenSSL AES-CBC and HMAC): piece boundaries, round robin, reassembly by id, the keep-alive
// answer and the package counters across the switch to encryption.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "engine/transport/client.h"
#include "engine/transport/testing/raw_peer.h"
#include "engine/transport/testing/transport_test_support.h"

namespace vaulder {

namespace transport_test {
namespace {

class ClientFramingTest : public ::testing::Test {
 protected:
  void Connect() {
    client_.set_options(client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1", peer_.port(),
                        30);
    ASSERT_TRUE(client_.client_connect());
    ASSERT_TRUE(peer_.Accept());
    ASSERT_TRUE(client_.WaitConnected());
  }
  // Reads unencrypted packages up to the last piece of one message; answers the pieces.
  std::vector<PeerBytes> ReadMessagePieces(std::vector<uint32_t>* package_sizes = nullptr) {
    std::vector<PeerBytes> pieces;
    for (int i = 0; i < 100; ++i) {
      PeerBytes package;
      PeerBytes piece;
      if (!peer_.ReadPackage(package) || !RawPeer::OpenUnencrypted(package, piece)) break;
      if (package_sizes != nullptr) package_sizes->push_back(static_cast<uint32_t>(package.size()));
      pieces.push_back(piece);
      if ((GetLe32(piece.data()) & 0x80000000u) != 0) break;
    }
    return pieces;
  }

  LogCapture log_;
  RawPeer peer_;
  RecordingClient client_;
};

TEST_F(ClientFramingTest, PieceBoundaries) {
  struct Case {
    uint32_t serialized;
    std::vector<uint32_t> package_sizes;
  };
  // Byte array = serialized + 4; pieces carry 4092 bytes after their 4-byte header, and the
  // unencrypted package adds 8 bytes.
  const Case cases[] = {
      {1, {17}}, {4088, {4104}}, {4089, {4104, 13}}, {8184, {4104, 4104, 16}}, {8180, {4104, 4104}},
  };
  Connect();
  for (const Case& c : cases) {
    const Bytes message = Incompressible(c.serialized, c.serialized);
    ASSERT_TRUE(client_.send(message.data(), c.serialized));
    std::vector<uint32_t> sizes;
    const std::vector<PeerBytes> pieces = ReadMessagePieces(&sizes);
    EXPECT_EQ(sizes, c.package_sizes) << c.serialized;
    PeerBytes joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const uint32_t header = GetLe32(pieces[i].data());
      EXPECT_EQ(header & 0x7FFFFFFFu, GetLe32(pieces[0].data()) & 0x7FFFFFFFu);
      EXPECT_EQ((header & 0x80000000u) != 0, i + 1 == pieces.size());
      joined.insert(joined.end(), pieces[i].begin() + 4, pieces[i].end());
    }
    EXPECT_EQ(joined, RawPeer::Message(message)) << c.serialized;
  }
}

TEST_F(ClientFramingTest, QueuedMessagesGoOutRoundRobinAndPeerPiecesReassembleById) {
  const Bytes a = Incompressible(10000, 1);  // three pieces
  const Bytes b = Incompressible(5000, 2);   // two pieces
  client_.on_connect_hook = [&](RecordingClient& c) {
    ASSERT_TRUE(c.send(a.data(), static_cast<uint32_t>(a.size())));
    ASSERT_TRUE(c.send(b.data(), static_cast<uint32_t>(b.size())));
  };
  Connect();
  std::vector<uint32_t> ids;
  PeerBytes joined_a;
  PeerBytes joined_b;
  for (int i = 0; i < 5; ++i) {
    PeerBytes package;
    PeerBytes piece;
    ASSERT_TRUE(peer_.ReadPackage(package));
    ASSERT_TRUE(RawPeer::OpenUnencrypted(package, piece));
    ids.push_back(GetLe32(piece.data()) & 0x7FFFFFFFu);
    PeerBytes& into = (i % 2 == 0) ? joined_a : joined_b;
    into.insert(into.end(), piece.begin() + 4, piece.end());
  }
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_EQ(ids[0], ids[4]);
  EXPECT_EQ(ids[1], ids[3]);
  EXPECT_EQ(ids[1], (ids[0] + 1) & 0x7FFFFFFFu);
  EXPECT_EQ(joined_a, RawPeer::Message(a));
  EXPECT_EQ(joined_b, RawPeer::Message(b));

  // The peer interleaves two messages: A1 B1 A2 B2 A3; B finishes first.
  const std::vector<PeerBytes> pa = RawPeer::Pieces(7, a);
  const std::vector<PeerBytes> pb = RawPeer::Pieces(0x7FFFFFFF, b);
  for (const PeerBytes* piece : {&pa[0], &pb[0], &pa[1], &pb[1], &pa[2]}) {
    ASSERT_TRUE(peer_.Send(RawPeer::Unencrypted(*piece)));
  }
  ASSERT_TRUE(client_.WaitMessages(2));
  EXPECT_EQ(client_.messages()[0], b);
  EXPECT_EQ(client_.messages()[1], a);
}

TEST_F(ClientFramingTest, KeepAliveAnswerAndCountersAcrossTheSwitchToEncryption) {
  Connect();
  uint64_t peer_sent = 0;
  uint64_t peer_read = 0;
  // First exchange, unencrypted: the client sends two packages, the peer three.
  for (uint32_t i = 0; i < 2; ++i) {
    const Bytes m = Incompressible(20, i);
    ASSERT_TRUE(client_.send(m.data(), 20));
    const std::vector<PeerBytes> pieces = ReadMessagePieces();
    ASSERT_EQ(pieces.size(), 1u);
    peer_read += pieces[0].size() + 8;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    const PeerBytes package =
        RawPeer::Unencrypted(RawPeer::Pieces(100 + i, Incompressible(30, i))[0]);
    ASSERT_TRUE(peer_.Send(package));
    peer_sent += package.size();
  }
  ASSERT_TRUE(client_.WaitMessages(3));

  Bytes key;
  client_.set_session_key(KnownSessionKey(client_.get_crypto_manager(), key));

  // A keep-alive is answered with four zero bytes and moves neither counter.
  ASSERT_TRUE(peer_.Send(PeerBytes(4, 0)));
  peer_sent += 4;
  PeerBytes answer;
  ASSERT_TRUE(peer_.ReadExactly(4, answer));
  EXPECT_EQ(answer, PeerBytes(4, 0));
  peer_read += 4;

  // The client's packages now open under the key with counters 3, 4, ...: a short message
  // stored, a compressible one deflated, an incompressible one stored as zlib blocks.
  uint64_t client_counter = 2;
  for (const Bytes& m : {Incompressible(50, 9), Compressible(9000), Incompressible(9000, 10)}) {
    ASSERT_TRUE(client_.send(m.data(), static_cast<uint32_t>(m.size())));
    PeerBytes joined;
    for (int i = 0; i < 10; ++i) {
      PeerBytes package;
      PeerBytes piece;
      uint8_t format = 0;
      ASSERT_TRUE(peer_.ReadPackage(package));
      peer_read += package.size();
      ++client_counter;
      PeerBytes other;
      EXPECT_FALSE(RawPeer::OpenEncrypted(key, client_counter + 1, package, other));
      ASSERT_TRUE(RawPeer::OpenEncrypted(key, client_counter, package, piece, &format))
          << client_counter;
      EXPECT_EQ(format, piece.size() > 128 ? 0x80 : 0x00);
      if (m.size() == 9000 && m[0] == 'v') {
        EXPECT_LT(package.size(), 1000u);  // deflated
      }
      joined.insert(joined.end(), piece.begin() + 4, piece.end());
      if ((GetLe32(piece.data()) & 0x80000000u) != 0) break;
    }
    EXPECT_EQ(joined, RawPeer::Message(m));
  }

  // The peer's packages after the switch carry counters 4, 5, ... (three unencrypted before).
  uint64_t peer_counter = 3;
  const Bytes small = Incompressible(40, 11);
  const Bytes large = Compressible(6000);
  for (const PeerBytes& piece : RawPeer::Pieces(200, small)) {
    const PeerBytes package = RawPeer::Encrypted(key, ++peer_counter, piece, false);
    ASSERT_TRUE(peer_.Send(package));
    peer_sent += package.size();
  }
  for (const PeerBytes& piece : RawPeer::Pieces(201, large)) {
    const PeerBytes package = RawPeer::Encrypted(key, ++peer_counter, piece, true);
    ASSERT_TRUE(peer_.Send(package));
    peer_sent += package.size();
  }
  ASSERT_TRUE(client_.WaitMessages(5));
  EXPECT_EQ(client_.messages()[3], small);
  EXPECT_EQ(client_.messages()[4], large);

  // Totals count every byte of the package phase, keep-alives included.
  EXPECT_TRUE(client_.WaitReceivedTotal(peer_sent));
  EXPECT_EQ(client_.received_total(), peer_sent);
  EXPECT_EQ(client_.sent_total(), peer_read);
}

// A message whose first piece holds a compressible start before bytes that do not shrink (an
// encrypted chunk after its change): the first piece is deflated (zlib header 78 9C), and
// once a piece did not shrink the rest of the message goes out as stored blocks (78 01)
// instead of being deflated again. The peer reads every piece with plain zlib.
TEST_F(ClientFramingTest, PiecesAfterOneThatDidNotShrinkAreStored) {
  Connect();
  Bytes key;
  client_.set_session_key(KnownSessionKey(client_.get_crypto_manager(), key));
  Bytes m = Compressible(3000);
  const Bytes tail = Incompressible(30000, 12);
  m.insert(m.end(), tail.begin(), tail.end());
  ASSERT_TRUE(client_.send(m.data(), static_cast<uint32_t>(m.size())));
  PeerBytes joined;
  std::vector<PeerBytes> heads;
  for (uint64_t counter = 1; counter < 20; ++counter) {
    PeerBytes package;
    PeerBytes piece;
    PeerBytes data;
    ASSERT_TRUE(peer_.ReadPackage(package));
    ASSERT_TRUE(RawPeer::OpenEncrypted(key, counter, package, piece, nullptr, &data));
    heads.emplace_back(data.begin(), data.begin() + 2);
    joined.insert(joined.end(), piece.begin() + 4, piece.end());
    if ((GetLe32(piece.data()) & 0x80000000u) != 0) break;
  }
  EXPECT_EQ(joined, RawPeer::Message(m));
  ASSERT_GT(heads.size(), 4u);
  EXPECT_EQ(heads[0], (PeerBytes{0x78, 0x9C}));
  for (size_t i = 2; i < heads.size(); ++i) EXPECT_EQ(heads[i], (PeerBytes{0x78, 0x01})) << i;
}

TEST_F(ClientFramingTest, CloseRequestEndsExpectedlyAndWakeCallsBack) {
  Connect();
  client_.set_background_rounds(3);
  client_.set_background_work_event();
  bool unexpected = true;
  for (int i = 0; i < 200 && client_.background_calls() < 3; ++i) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(client_.background_calls(), 3);
  client_.request_close();
  ASSERT_TRUE(client_.WaitDisconnected(unexpected));
  EXPECT_FALSE(unexpected);
  EXPECT_TRUE(peer_.WaitClosed());
  EXPECT_EQ(client_.background_calls(), 3);  // reset by the callee: no more calls
}

}  // namespace
}  // namespace transport_test

}  // namespace vaulder
