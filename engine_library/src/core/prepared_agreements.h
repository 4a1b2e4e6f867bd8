// Agreements computed ahead of the transport keys that need them.
//
// While a synchronisation runs, the host's helper threads compute the product of the user's
// private key with each received object's one-off point (QN_Prepare_Agreement), and the one
// session thread takes each value when that object's transport key is agreed instead of
// multiplying itself. The table is the only session state those threads write, so it carries
// its own lock; every member function takes it, and holds it only while it scans the entries
// and copies or wipes one (clear: all).
//
// Every entry belongs to the user's private key it was made with. The session clears the table
// whenever that key is replaced or released, so an entry needs no owner of its own: whatever
// the table holds was made with the key the session holds now.
//
// The values are secret: each entry is wiped when it is taken or replaced, and the whole table
// when the key it was made with goes. Nothing in it goes through the host's callback table
// (whose entries need not be thread-safe) except its creation and destruction, which run only
// at login, key replacement and logout.
#ifndef QUILLON_CORE_PREPARED_AGREEMENTS_H
#define QUILLON_CORE_PREPARED_AGREEMENTS_H

#include <cstdint>
#include <mutex>
#include <span>

#include "core/agreement_memo.h"

namespace quillon::core {

class PreparedAgreements {
 public:
  // A page of a synchronisation holds about a hundred objects; a full table replaces its
  // oldest entry, whose object the session thread most likely handled already.
  static constexpr std::uint32_t kCapacity = 128;
  // Bytes of a point and of a value: the memo's bounds, the largest curve's.
  static constexpr std::uint32_t kMaxPoint = AgreementMemo::kMaxPeer;
  static constexpr std::uint32_t kMaxValue = AgreementMemo::kMaxValue;

  // An empty table in a zeroed block from the callback table; null when memory ran out.
  [[nodiscard]] static PreparedAgreements* create();
  // Wipes and releases the table; null does nothing. No other thread may be using it.
  static void destroy(PreparedAgreements* table);

  PreparedAgreements(const PreparedAgreements&) = delete;
  PreparedAgreements& operator=(const PreparedAgreements&) = delete;

  // Keeps the value for the point in a free entry, else the oldest. Each put stands for one
  // take to come: a point put again (several objects may carry one point) keeps its entry,
  // with one use more, and counts as new. False, keeping nothing, when a size exceeds its bound.
  bool put(std::span<const std::uint8_t> point, std::span<const std::uint8_t> value);
  // Copies the value kept for the point into `value` (kMaxValue bytes), takes one of its uses
  // (the entry wiped with the last), and returns its length; 0 when none is kept.
  [[nodiscard]] std::uint32_t take(std::span<const std::uint8_t> point, std::uint8_t* value);
  // Wipes every entry.
  void clear();
  [[nodiscard]] std::uint32_t size() const;

 private:
  struct Entry {
    std::uint64_t tag;    // hash of the point bytes, so that a look-up compares few of them
    std::uint64_t stamp;  // order of entry; the smallest is the oldest
    std::uint32_t uses;   // takes left
    std::uint8_t point_length;
    std::uint8_t value_length;  // 0: the entry is free
    std::uint8_t point[kMaxPoint];
    std::uint8_t value[kMaxValue];
  };

  PreparedAgreements() = default;
  [[nodiscard]] Entry* find(std::uint64_t tag, std::span<const std::uint8_t> point);
  void wipe_entry(Entry& e);

  mutable std::mutex mutex_;
  std::uint64_t next_stamp_ = 0;
  std::uint32_t count_ = 0;
  Entry entries_[kCapacity] = {};
};

}  // namespace quillon::core

#endif  // QUILLON_CORE_PREPARED_AGREEMENTS_H
