// message_queue on its own: pieces composed in the test from the format rules.
#include "engine/transport/message_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/transport/testing/raw_peer.h"

namespace vaulder {

namespace {

using transport_test::GetLe32;
using transport_test::PeerBytes;
using transport_test::PutLe32;
using transport_test::RawPeer;
using vaulder::kLastPiece;

PeerBytes Bytes(size_t n, uint8_t first = 1) {
  PeerBytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

bool Receive(message_queue& q, const PeerBytes& piece, PeerBytes* finished = nullptr) {
  std::unique_ptr<message_queue::queue_item> done;
  const bool accepted = q.receive(piece.data(), static_cast<uint32_t>(piece.size()), done);
  if (finished != nullptr) {
    finished->clear();
    if (done) finished->assign(done->message_data(), done->message_data() + done->message_length());
  }
  return accepted;
}

TEST(MessageQueueTest, RefusedPieces) {
  const PeerBytes whole = RawPeer::Message(Bytes(10));
  struct Case {
    const char* name;
    PeerBytes piece;
    bool accepted;
  };
  const Case cases[] = {
      {"header only", RawPeer::Piece(1, true, nullptr, 0), false},
      {"one byte after the header", RawPeer::Piece(1, false, whole.data(), 1), false},
      {"last piece without its length", RawPeer::Piece(1, true, whole.data(), 3), false},
      {"first of several without a byte after the length",
       RawPeer::Piece(1, false, whole.data(), 4), false},
      {"over 4096 bytes", RawPeer::Piece(1, false, Bytes(4093).data(), 4093), false},
      {"exactly 4096 bytes", RawPeer::Piece(1, false, Bytes(4092).data(), 4092), true},
      {"a length and one byte", RawPeer::Piece(1, true, whole.data(), 5), true},
  };
  for (const Case& c : cases) {
    message_queue q;
    EXPECT_EQ(Receive(q, c.piece), c.accepted) << c.name;
  }
}

TEST(MessageQueueTest, MessageGrowingPastTheLimitIsRefused) {
  message_queue q;
  const PeerBytes body = Bytes(4092);
  // 0x4000000 bytes are 16400 full pieces and 64 bytes more; the piece that passes is refused.
  uint64_t total = 0;
  bool accepted = true;
  while (accepted && total <= vaulder::kMaximumMessageBytes) {
    accepted = Receive(q, RawPeer::Piece(5, false, body.data(), body.size()));
    if (accepted) total += body.size();
  }
  EXPECT_FALSE(accepted);
  EXPECT_LE(total, vaulder::kMaximumMessageBytes);
  EXPECT_GT(total + body.size(), vaulder::kMaximumMessageBytes);
}

TEST(MessageQueueTest, UnfinishedMessagesStayUnderTheBound) {
  message_queue q;
  const PeerBytes first = RawPeer::Message(Bytes(100));
  uint32_t id = 0;
  // Each unfinished item counts at least one piece: the bound admits 65536 of them.
  while (Receive(q, RawPeer::Piece(id, false, first.data(), 9))) ++id;
  EXPECT_EQ(id, vaulder::kMaximumUnfinishedBytes / vaulder::kPieceCapacity);
  EXPECT_LE(q.unfinished_bytes(), vaulder::kMaximumUnfinishedBytes);
  // Finishing one makes room again.
  PeerBytes finished;
  ASSERT_TRUE(Receive(q, RawPeer::Piece(0, true, first.data() + 9, first.size() - 9), &finished));
  EXPECT_EQ(finished, Bytes(100));
  EXPECT_TRUE(Receive(q, RawPeer::Piece(id, false, first.data(), 9)));

  // A first piece's claimed length is room charged at once: four maximal claims fill it.
  message_queue claims;
  PeerBytes claim;
  PutLe32(claim, vaulder::kMaximumMessageSize);
  claim.push_back(1);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(Receive(claims, RawPeer::Piece(i, false, claim.data(), 5)));
  EXPECT_FALSE(Receive(claims, RawPeer::Piece(4, false, claim.data(), 5)));
  EXPECT_EQ(claims.unfinished_bytes(), vaulder::kMaximumUnfinishedBytes);
}

// Queues that share a budget hold no more together than it allows, each within its own bound:
// a piece past either is refused, and what a queue finishes or clears goes back to the budget.
TEST(MessageQueueTest, QueuesSharingABudgetStayUnderItTogether) {
  constexpr uint64_t kRoom = 5 * vaulder::kPieceCapacity;
  vaulder::byte_budget budget(kRoom);
  message_queue a;
  message_queue b;
  a.set_unfinished_bound(3 * vaulder::kPieceCapacity, &budget);
  b.set_unfinished_bound(vaulder::kMaximumUnfinishedBytes, &budget);
  const PeerBytes first = RawPeer::Message(Bytes(100));
  // Each unfinished item is charged one piece: three fill a's bound.
  for (uint32_t id = 0; id < 3; ++id)
    EXPECT_TRUE(Receive(a, RawPeer::Piece(id, false, first.data(), 9)));
  EXPECT_FALSE(Receive(a, RawPeer::Piece(3, false, first.data(), 9)));
  // Two more fill the budget; b may take no third though its own bound is far.
  EXPECT_TRUE(Receive(b, RawPeer::Piece(0, false, first.data(), 9)));
  EXPECT_TRUE(Receive(b, RawPeer::Piece(1, false, first.data(), 9)));
  EXPECT_FALSE(Receive(b, RawPeer::Piece(2, false, first.data(), 9)));
  EXPECT_EQ(budget.held(), kRoom);
  // A message claiming more than the budget holds is refused at its first piece.
  PeerBytes claim;
  PutLe32(claim, 1 << 20);
  claim.push_back(1);
  b.clear();
  EXPECT_EQ(budget.held(), 3 * vaulder::kPieceCapacity);
  EXPECT_FALSE(Receive(b, RawPeer::Piece(5, false, claim.data(), 5)));
  // a finishes one: its piece of room goes back.
  PeerBytes finished;
  ASSERT_TRUE(Receive(a, RawPeer::Piece(0, true, first.data() + 9, first.size() - 9), &finished));
  EXPECT_EQ(finished, Bytes(100));
  EXPECT_EQ(budget.held(), 2 * vaulder::kPieceCapacity);
  EXPECT_TRUE(Receive(b, RawPeer::Piece(6, false, first.data(), 9)));
  {
    message_queue gone;
    gone.set_unfinished_bound(vaulder::kMaximumUnfinishedBytes, &budget);
    EXPECT_TRUE(Receive(gone, RawPeer::Piece(0, false, first.data(), 9)));
    EXPECT_EQ(budget.held(), 4 * vaulder::kPieceCapacity);
  }
  EXPECT_EQ(budget.held(), 3 * vaulder::kPieceCapacity);
  a.clear();
  b.clear();
  EXPECT_EQ(budget.held(), 0u);
}

TEST(MessageQueueTest, CutsPiecesRoundRobinAndReportsProgress) {
  message_queue q;
  EXPECT_EQ(q.get_send_progress(), 0u);
  const PeerBytes a = Bytes(6000, 3);
  const PeerBytes b = Bytes(100, 7);
  q.enqueue(a.data(), static_cast<uint32_t>(a.size()));
  q.enqueue(b.data(), static_cast<uint32_t>(b.size()));
  uint8_t out[4096];
  uint32_t n = 0;
  ASSERT_TRUE(q.get_next_send_buffer(4096, out, n));
  EXPECT_EQ(n, 4096u);
  EXPECT_EQ(GetLe32(out), 0x7FFFFFFFu);  // next id starts at -1: 31 bits of it
  // 4092 of 6004 + 0 of 104 bytes cut: 672 per mille (truncated).
  EXPECT_EQ(q.get_send_progress(), 4092u * 1000 / 6108);
  ASSERT_TRUE(q.get_next_send_buffer(4096, out, n));
  EXPECT_EQ(n, 108u);
  EXPECT_EQ(GetLe32(out), 0u | kLastPiece);
  EXPECT_EQ(PeerBytes(out + 4, out + n), RawPeer::Message(b));
  ASSERT_TRUE(q.get_next_send_buffer(4096, out, n));
  EXPECT_EQ(n, 6004u - 4092u + 4u);
  EXPECT_EQ(GetLe32(out), 0x7FFFFFFFu | kLastPiece);
  EXPECT_FALSE(q.get_next_send_buffer(4096, out, n));
  EXPECT_TRUE(q.empty());
}

TEST(MessageQueueTest, ReceiveProgressAndResetDrawsA31BitId) {
  message_queue r;
  const PeerBytes m = RawPeer::Message(Bytes(8000));
  ASSERT_TRUE(Receive(r, RawPeer::Piece(3, false, m.data(), 4092)));
  EXPECT_EQ(r.get_receive_progress(), 4092u * 1000 / 8000);
  r.clear();
  EXPECT_EQ(r.get_receive_progress(), 0u);

  vaulder_crypto_manager manager(0);
  manager.initialize_session();
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) {
    message_queue q;
    q.reset(manager);
    const PeerBytes one = Bytes(1);
    q.enqueue(one.data(), 1);
    uint8_t out[16];
    uint32_t n = 0;
    ASSERT_TRUE(q.get_next_send_buffer(16, out, n));
    ids.push_back(GetLe32(out) & 0x7FFFFFFFu);
    EXPECT_NE(GetLe32(out) & kLastPiece, 0u);
  }
  // Drawn, not counted from a fixed start (four equal 31-bit draws: one chance in 2^93).
  EXPECT_FALSE(ids[0] == ids[1] && ids[1] == ids[2] && ids[2] == ids[3]);
  manager.close_session();
}

}  // namespace

}  // namespace vaulder
