// message_queue: the send and receive queues of one connection, and the pieces that carry
// queued messages.
//
// Message (as queued):  u32 LE n, then the n serialized bytes; n >= 1 and n + 4 <= 0x4000000.
// Piece:                u32 LE header, then 1..4092 bytes cut from one message's bytes.
//                       header bits 0-30: message id; bit 31: last piece of the message.
//                       A piece is at most 4096 bytes.
// A sender cuts one piece per queued message in turn (round robin), each message's pieces in
// order; the receiver collects pieces by id and hands up the serialized bytes of a message
// when its last piece arrives. The first piece of a message carries its u32 length, which the
// receiver keeps as the item's size and reserves room for, within the message limit.
//
// Memory bound of a receive queue: the room of the unfinished messages together stays at most
// its bound (kMaximumUnfinishedBytes, 256 MiB, four maximal messages, unless its owner sets
// another), each counted at least at one piece; a piece that would pass the bound is refused
// like any other bad piece. Several queues (a server's connections) may also draw on one
// shared byte_budget, so that what they hold together stays bounded too.
//
// Threads: none of its own. Its owner (the transport) calls every operation under its lock;
// a byte_budget is shared between threads.
#ifndef ENGINE_TRANSPORT_MESSAGE_QUEUE_H
#define ENGINE_TRANSPORT_MESSAGE_QUEUE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/transport/message_bytes.h"

class vaulder_crypto_manager;

namespace vaulder {

inline constexpr uint32_t kPieceCapacity = 4096;
inline constexpr uint32_t kPieceHeaderSize = 4;
inline constexpr uint32_t kLastPiece = 0x80000000;
inline constexpr uint32_t kMessageIdMask = 0x7FFFFFFF;
// The largest byte array of one message: its u32 length and its serialized bytes.
inline constexpr uint32_t kMaximumMessageBytes = 0x4000000;
// The most serialized bytes one message may carry.
inline constexpr uint32_t kMaximumMessageSize = kMaximumMessageBytes - 4;
// Four maximal messages at once.
inline constexpr uint64_t kMaximumUnfinishedBytes = 4ull * kMaximumMessageBytes;

// Bytes that several holders hold together, bounded: the room of a server's connections for
// unfinished messages (each receive queue's charge), and the like. Thread-safe.
class byte_budget {
 public:
  explicit byte_budget(uint64_t bound) : bound_(bound) {}
  byte_budget(const byte_budget&) = delete;
  byte_budget& operator=(const byte_budget&) = delete;

  // Takes `bytes` of room; false, taking nothing, when that would pass the bound.
  [[nodiscard]] bool take(uint64_t bytes);
  void give_back(uint64_t bytes);
  uint64_t held() const { return held_.load(); }
  uint64_t bound() const { return bound_; }

 private:
  const uint64_t bound_;
  std::atomic<uint64_t> held_{0};
};

}  // namespace vaulder

class message_queue {
 public:
  // One queued or partly received message.
  struct queue_item {
    uint32_t message_id = 0;
    // Send side: the serialized size; receive side: the length the first piece claimed.
    uint32_t size = 0;
    // Send side: how many bytes of `bytes` are already cut into pieces.
    uint32_t offset = 0;
    // The u32 length and the serialized bytes (send side: all of them; receive side: those
    // received so far).
    vaulder::message_bytes bytes;
    // Send side: a piece did not shrink under compression, so the rest of the message goes
    // out stored (a hint of the package layer, kept here with its message).
    bool stored_only = false;

    // Receive side, once finished: the serialized message.
    const uint8_t* message_data() const { return bytes.GetData() + 4; }
    uint32_t message_length() const { return bytes.GetSize() - 4; }
  };

  // What the package layer may want to know about the piece just cut.
  struct piece_origin {
    bool first = false;          // the message's first piece
    bool stored_only = false;    // the item's hint
    queue_item* item = nullptr;  // the item while more pieces follow, else null
  };

  message_queue() = default;
  ~message_queue();
  message_queue(const message_queue&) = delete;
  message_queue& operator=(const message_queue&) = delete;

  // Copies `count` bytes into a new item behind the others. A count of 0, or above
  // kMaximumMessageSize, is a broken invariant (the transport refuses those before).
  void enqueue(const uint8_t* bytes, uint32_t count);
  // Writes the next piece (at most `capacity` bytes) to `out`; false when nothing is queued.
  // A capacity under 5 is a broken invariant.
  [[nodiscard]] bool get_next_send_buffer(uint32_t capacity, uint8_t* out, uint32_t& length,
                                          piece_origin* origin = nullptr);
  // Adds one received piece. False when the piece is refused (too short, over 4096 bytes, a
  // message growing past kMaximumMessageBytes, the queue's unfinished bound or the shared
  // budget's passed). True otherwise, with `finished` holding the finished message when this
  // piece ended one.
  [[nodiscard]] bool receive(const uint8_t* piece, uint32_t length,
                             std::unique_ptr<queue_item>& finished);
  // Deletes every item (giving their room back to the shared budget); next id and cursor -1;
  // no keep-alive answer pending. The bound and the budget stay.
  void clear();
  // The bound of this queue's unfinished room from the next piece on (what it holds already
  // stays), and the budget it draws on as well (null: none). A budget must outlive the queue
  // or its next set_unfinished_bound; one that changes while items are unfinished is a broken
  // invariant.
  void set_unfinished_bound(uint64_t bound, vaulder::byte_budget* budget);
  // clear(), then a random next id (31 bits) from the manager's generator.
  void reset(vaulder_crypto_manager& crypto_manager);
  // Per mille, truncated; 0 when empty.
  uint32_t get_send_progress() const;
  uint32_t get_receive_progress() const;

  bool empty() const { return items_.empty() && receiving_.empty(); }
  bool keep_alive_answer_pending() const { return keep_alive_answer_; }
  void set_keep_alive_answer_pending(bool pending) { keep_alive_answer_ = pending; }
  uint64_t unfinished_bytes() const { return unfinished_bytes_; }
  // Send side: the bytes of the queued messages not yet cut into pieces.
  uint64_t queued_bytes() const;

 private:
  int32_t next_id_ = -1;
  // Send side: the items in queued order.
  std::vector<std::unique_ptr<queue_item>> items_;
  // Receive side: the unfinished items by message id.
  std::unordered_map<uint32_t, std::unique_ptr<queue_item>> receiving_;
  int32_t cursor_ = -1;
  bool keep_alive_answer_ = false;
  uint64_t unfinished_bytes_ = 0;  // receive side: the charge of the unfinished items
  uint64_t unfinished_bound_ = vaulder::kMaximumUnfinishedBytes;
  vaulder::byte_budget* budget_ = nullptr;  // also charged with unfinished_bytes_

  // Charges `bytes` more to the queue and the budget; false, charging nothing, when either
  // bound would pass.
  [[nodiscard]] bool charge(uint64_t bytes);
  void discharge(uint64_t bytes);
};

#endif  // ENGINE_TRANSPORT_MESSAGE_QUEUE_H
