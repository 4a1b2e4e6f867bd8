// The records an open transaction has written or deleted, each with the frame offset of its
// newest payload: an open-addressing table (linear probing, a power-of-two size at most half
// full). A commit of a hundred records then allocates nothing here; emptying keeps a small
// table for the next transaction and gives a large one back, so one big transaction does not
// make every later one clear its grown table.
#ifndef ENGINE_STORE_MODIFIED_RECORDS_H
#define ENGINE_STORE_MODIFIED_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vaulder {

class modified_records {
 public:
  // Record numbers never reach this value (the index allocates at most 0xFFFFFFFE).
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;

  // Sets or replaces the value of `number` (not kEmpty).
  void set(uint32_t number, uint64_t value) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    entry& slot = place_of(number);
    if (slot.number == kEmpty) {
      slot.number = number;
      ++count_;
    }
    slot.value = value;
  }

  // The value of `number`, or null.
  const uint64_t* find(uint32_t number) const {
    if (count_ == 0) return nullptr;
    const entry& slot = const_cast<modified_records*>(this)->place_of(number);
    return slot.number == kEmpty ? nullptr : &slot.value;
  }

  bool empty() const { return count_ == 0; }

  void clear() {
    if (count_ == 0) return;
    if (slots_.size() > kKeptSlots) {
      std::vector<entry>().swap(slots_);
    } else {
      for (entry& slot : slots_) slot.number = kEmpty;
    }
    count_ = 0;
  }

 private:
  struct entry {
    uint32_t number;
    uint64_t value;
  };
  static constexpr size_t kInitialSlots = 256;
  static constexpr size_t kKeptSlots = 4096;

  // The slot holding `number`, or the empty one where it would go.
  entry& place_of(uint32_t number) {
    const size_t mask = slots_.size() - 1;
    size_t at = (number * size_t{0x9E3779B97F4A7C15u}) >> 32 & mask;
    while (slots_[at].number != kEmpty && slots_[at].number != number) at = (at + 1) & mask;
    return slots_[at];
  }

  void grow() {
    std::vector<entry> old(slots_.empty() ? kInitialSlots : 2 * slots_.size(), entry{kEmpty, 0});
    old.swap(slots_);
    count_ = 0;
    for (const entry& slot : old) {
      if (slot.number != kEmpty) set(slot.number, slot.value);
    }
  }

  std::vector<entry> slots_;
  size_t count_ = 0;
};

}  // namespace vaulder

#endif  // ENGINE_STORE_MODIFIED_RECORDS_H
