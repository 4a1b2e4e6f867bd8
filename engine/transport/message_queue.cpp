/*
 * Cuts queued messages into pieces for sending and joins received pieces into messages. enqueue
 * stores a message behind its length, and get_next_send_buffer cuts a piece from the item at the
 * cursor, then moves the cursor on; the cursor is -1 exactly while nothing is queued to send.
 * receive gathers pieces by message id and charges the room of unfinished items to the queue's
 * bound and to the shared budget, if there is one, until the last piece, clear or the destructor
 * gives it back. A queue with messages to send must not receive.
 */
#include "engine/transport/message_queue.h"

#include <algorithm>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/serialization/byte_order.h"

using namespace vaulder;

namespace {

// What an unfinished item of `capacity` bytes counts against the receive bound: at least a
// piece, so that many tiny items cannot hide their own overhead.
uint64_t Charge(uint64_t capacity) { return std::max<uint64_t>(capacity, kPieceCapacity); }

// The capacity an item needs for `needed` bytes: what it has, else double (within the limit).
uint64_t Grown(uint64_t capacity, uint64_t needed) {
  if (needed <= capacity) return capacity;
  // Doubling keeps the copies few: with 5000 bytes of room, a need of 6000 gives 10000. The caller
  // has already refused needs above the limit, so the cap never cuts below `needed`.
  return std::min<uint64_t>(std::max<uint64_t>(needed, 2 * capacity), kMaximumMessageBytes);
}

}  // namespace

namespace vaulder {

bool byte_budget::take(uint64_t bytes) {
  uint64_t held = held_.load();
  do {
    // With a bound of 100 and 70 held, 40 is refused because only 30 are left. When another thread
    // changes held_ first, the exchange reloads `held` and the bound is checked again.
    if (bytes > bound_ - std::min(held, bound_)) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  return true;
}

void byte_budget::give_back(uint64_t bytes) {
  // fetch_sub returns the value before the subtraction, so a smaller one means more was given back
  // than taken.
  if (held_.fetch_sub(bytes) < bytes) VAULDER_FATAL("byte_budget::give_back");
}

}  // namespace vaulder

message_queue::~message_queue() { discharge(unfinished_bytes_); }

bool message_queue::charge(uint64_t bytes) {
  if (bytes > unfinished_bound_ || unfinished_bytes_ > unfinished_bound_ - bytes) return false;
  // The budget is asked last, so a refusal by the queue's own bound leaves nothing to undo.
  if (budget_ != nullptr && !budget_->take(bytes)) return false;
  unfinished_bytes_ += bytes;
  return true;
}

void message_queue::discharge(uint64_t bytes) {
  unfinished_bytes_ -= bytes;
  if (budget_ != nullptr && bytes != 0) budget_->give_back(bytes);
}

void message_queue::set_unfinished_bound(uint64_t bound, vaulder::byte_budget* budget) {
  // Room taken from one budget would otherwise be given back to another.
  if (budget != budget_ && unfinished_bytes_ != 0) {
    VAULDER_FATAL("message_queue::set_unfinished_bound");
  }
  unfinished_bound_ = bound;
  budget_ = budget;
}

void message_queue::enqueue(const uint8_t* bytes, uint32_t count) {
  if (count == 0 || count > kMaximumMessageSize) VAULDER_FATAL("message_queue::enqueue");
  auto item = std::make_unique<queue_item>();
  item->message_id = static_cast<uint32_t>(next_id_) & kMessageIdMask;
  // Added as unsigned because signed overflow is undefined; after id 0x7FFFFFFF the mask makes the
  // next one 0.
  next_id_ = static_cast<int32_t>(static_cast<uint32_t>(next_id_) + 1);
  item->size = count;
  uint8_t length[4];
  vaulder::byte_order::store_le32(length, count);
  item->bytes.Preallocate(count + 4);
  item->bytes.Append(length, 4);
  item->bytes.Append(bytes, count);
  items_.push_back(std::move(item));
  if (cursor_ == -1) cursor_ = static_cast<int32_t>(items_.size()) - 1;
}

bool message_queue::get_next_send_buffer(uint32_t capacity, uint8_t* out, uint32_t& length,
                                         piece_origin* origin) {
  // Header plus one byte: receive refuses a piece without data.
  if (capacity < 5) VAULDER_FATAL("message_queue::get_next_send_buffer");
  if (cursor_ == -1) return false;
  queue_item& item = *items_[static_cast<size_t>(cursor_)];
  const uint32_t remaining = item.bytes.GetSize() - item.offset;
  // At capacity 4096 a 5000-byte message, 5004 with its length, leaves as pieces of 4092 and 912
  // bytes, the second marked last.
  const bool last = remaining <= capacity - kPieceHeaderSize;
  const uint32_t copied = last ? remaining : capacity - kPieceHeaderSize;
  vaulder::byte_order::store_le32(out, item.message_id | (last ? kLastPiece : 0));
  std::memcpy(out + kPieceHeaderSize, item.bytes.GetData() + item.offset, copied);
  length = copied + kPieceHeaderSize;
  if (origin != nullptr) {
    origin->first = item.offset == 0;
    origin->stored_only = item.stored_only;
    // The last piece destroys the item below, so no pointer to it may be handed out.
    origin->item = last ? nullptr : &item;
  }
  if (!last) {
    item.offset += copied;
    cursor_ = (cursor_ + 1) % static_cast<int32_t>(items_.size());
    return true;
  }
  // Erasing moves the later items down, so the cursor already names the next one; only past the
  // end does it wrap to 0.
  items_.erase(items_.begin() + cursor_);
  if (items_.empty()) {
    cursor_ = -1;
  } else if (cursor_ >= static_cast<int32_t>(items_.size())) {
    cursor_ = 0;
  }
  return true;
}

bool message_queue::receive(const uint8_t* piece, uint32_t length,
                            std::unique_ptr<queue_item>& finished) {
  finished.reset();
  if (cursor_ != -1) VAULDER_FATAL("message_queue::receive");
  if (length < kPieceHeaderSize + 1 || length > kPieceCapacity) return false;
  const uint32_t header = vaulder::byte_order::load_le32(piece);
  const uint32_t id = header & kMessageIdMask;
  const bool last = (header & kLastPiece) != 0;
  const uint8_t* data = piece + kPieceHeaderSize;
  const uint32_t n = length - kPieceHeaderSize;

  const auto found = receiving_.find(id);
  if (found != receiving_.end()) {
    queue_item& item = *found->second;
    const uint64_t needed = static_cast<uint64_t>(item.bytes.GetSize()) + n;
    if (needed > kMaximumMessageBytes) return false;
    const uint64_t capacity = Grown(item.bytes.GetCapacity(), needed);
    // Growing from 100 to 200 bytes costs nothing, as both count as 4096. Room never shrinks, so
    // the difference cannot wrap.
    const uint64_t growth = Charge(capacity) - Charge(item.bytes.GetCapacity());
    // Charged before the item is touched, so a refused piece leaves it unchanged.
    if (!charge(growth)) return false;
    item.bytes.Preallocate(static_cast<uint32_t>(capacity));
    item.bytes.Append(data, n);
    if (!last) return true;
    // Preallocate reserves exactly what was asked, so this equals the sum charged for the item.
    discharge(Charge(item.bytes.GetCapacity()));
    finished = std::move(found->second);
    receiving_.erase(found);
    return true;
  }
  // A message's first piece holds at least its u32 length and one more byte.
  if (n < 5) return false;
  auto item = std::make_unique<queue_item>();
  item->message_id = id;
  item->size = vaulder::byte_order::load_le32(data);
  // A one-piece message is finished at once and is never charged.
  if (last) {
    item->bytes.Preallocate(n);
    item->bytes.Append(data, n);
    finished = std::move(item);
    return true;
  }
  // Room for the length the first piece claims (within the message limit and charged against
  // the bound like received bytes): a long message then arrives without being copied as it
  // grows. Untouched room costs no memory until pieces fill it.
  const uint64_t capacity = std::clamp<uint64_t>(uint64_t{item->size} + 4, n, kMaximumMessageBytes);
  // A claim of 5000 charges 5004 bytes; a claim of 0xFFFFFFFF, added in 64 bits, is cut to 64 MiB.
  if (!charge(Charge(capacity))) return false;
  item->bytes.Preallocate(static_cast<uint32_t>(capacity));
  item->bytes.Append(data, n);
  receiving_.emplace(id, std::move(item));
  return true;
}

void message_queue::clear() {
  items_.clear();
  receiving_.clear();
  next_id_ = -1;
  cursor_ = -1;
  keep_alive_answer_ = false;
  discharge(unfinished_bytes_);
}

void message_queue::reset(vaulder_crypto_manager& crypto_manager) {
  clear();
  uint8_t random[4];
  crypto_manager.make_pseudorandom_bytes(4, false, random);
  // Masked to 31 bits, the start is never negative.
  next_id_ = static_cast<int32_t>(vaulder::byte_order::load_le32(random) & kMessageIdMask);
  vaulder::secure_wipe(random, sizeof(random));
}

uint64_t message_queue::queued_bytes() const {
  uint64_t queued = 0;
  for (const auto& item : items_) queued += item->bytes.GetSize() - item->offset;
  return queued;
}

uint32_t message_queue::get_send_progress() const {
  uint64_t done = 0;
  uint64_t total = 0;
  for (const auto& item : items_) {
    done += item->offset;
    total += item->bytes.GetSize();
  }
  if (total == 0) return 0;
  // 4092 of 5004 bytes cut gives 817. Items fully sent have left the list and no longer count.
  return static_cast<uint32_t>(static_cast<double>(done) * 1000.0 / static_cast<double>(total));
}

uint32_t message_queue::get_receive_progress() const {
  uint64_t done = 0;
  uint64_t total = 0;
  for (const auto& [id, item] : receiving_) {
    done += item->bytes.GetSize();
    total += item->size;
  }
  // Unfinished items may all claim length 0, so this also guards the division.
  if (total == 0) return 0;
  return static_cast<uint32_t>(static_cast<double>(done) * 1000.0 / static_cast<double>(total));
}
