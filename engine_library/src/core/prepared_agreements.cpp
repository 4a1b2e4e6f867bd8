/*
 * Keeps computed values in a fixed array, looked up by point, behind one mutex. put() stores a
 * value or adds a use to the one already kept; take() copies it out and wipes the entry with its
 * last use. The private helpers find() and wipe_entry() rely on their caller holding the lock and
 * must not take it themselves, as the mutex is not recursive. A value length of 0 marks a free
 * entry, and count_ follows the occupied ones.
 */
#include "core/prepared_agreements.h"

#include <string.h>

#include <cstring>
#include <new>

#include "core/byte_tag.h"
#include "core/callbacks.h"

namespace quillon::core {

// An entry keeps its lengths in single bytes.
static_assert(PreparedAgreements::kMaxPoint <= 0xFF && PreparedAgreements::kMaxValue <= 0xFF);

PreparedAgreements* PreparedAgreements::create() {
  void* block = allocate_zeroed(sizeof(PreparedAgreements));
  if (block == nullptr) return nullptr;
  return ::new (block) PreparedAgreements();
}

void PreparedAgreements::destroy(PreparedAgreements* table) {
  if (table == nullptr) return;
  table->clear();
  // Placement new built the object in a raw block, so its destructor has to be called by hand
  // before the block is released.
  table->~PreparedAgreements();
  release(table, sizeof(PreparedAgreements));
}

PreparedAgreements::Entry* PreparedAgreements::find(std::uint64_t tag,
                                                    std::span<const std::uint8_t> point) {
  if (count_ == 0) return nullptr;
  for (Entry& e : entries_) {
    // The points are public: an ordinary comparison will do.
    if (e.value_length != 0 && e.tag == tag && e.point_length == point.size() &&
        std::memcmp(e.point, point.data(), point.size()) == 0) {
      return &e;
    }
  }
  return nullptr;
}

// The library's wipe goes through the host's fill entry, which other threads may be using:
// the entries are wiped here directly.
void PreparedAgreements::wipe_entry(Entry& e) {
  // Must run before the wipe, which zeroes value_length; the test keeps a free entry from lowering
  // the count.
  if (e.value_length != 0) --count_;
  explicit_bzero(&e, sizeof e);
}

bool PreparedAgreements::put(std::span<const std::uint8_t> point,
                             std::span<const std::uint8_t> value) {
  if (point.size() > kMaxPoint || value.empty() || value.size() > kMaxValue) return false;
  const std::uint64_t tag = byte_tag(point);
  const std::lock_guard lock(mutex_);
  Entry* target = find(tag, point);
  // The same point gives the same value (the key does not change under a table).
  if (target != nullptr && target->value_length == value.size() && target->uses < UINT32_MAX) {
    ++target->uses;
    target->stamp = ++next_stamp_;
    return true;
  }
  if (target == nullptr) {
    target = &entries_[0];
    // The first free entry wins; the smallest stamp decides only when all are occupied.
    for (Entry& e : entries_) {
      if (e.value_length == 0) {
        target = &e;
        break;
      }
      if (e.stamp < target->stamp) target = &e;
    }
  }
  // Wiping an occupied entry lowers the count and the end of this function raises it again, so a
  // full table goes 128, 127, 128.
  wipe_entry(*target);
  target->tag = tag;
  target->stamp = ++next_stamp_;
  target->uses = 1;
  target->point_length = static_cast<std::uint8_t>(point.size());
  target->value_length = static_cast<std::uint8_t>(value.size());
  std::memcpy(target->point, point.data(), point.size());
  std::memcpy(target->value, value.data(), value.size());
  ++count_;
  return true;
}

std::uint32_t PreparedAgreements::take(std::span<const std::uint8_t> point, std::uint8_t* value) {
  const std::uint64_t tag = byte_tag(point);
  const std::lock_guard lock(mutex_);
  Entry* e = find(tag, point);
  if (e == nullptr) return 0;
  // Saved now because the wipe below may zero the entry.
  const std::uint32_t length = e->value_length;
  std::memcpy(value, e->value, length);
  if (--e->uses == 0) wipe_entry(*e);
  return length;
}

void PreparedAgreements::clear() {
  const std::lock_guard lock(mutex_);
  for (Entry& e : entries_) wipe_entry(e);
  // Stamps can restart since no entry is left to compare with.
  next_stamp_ = 0;
}

std::uint32_t PreparedAgreements::size() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace quillon::core
