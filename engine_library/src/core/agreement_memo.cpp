/*
 * Keeps agreement results in one growing array that belongs to a single owner at a time. A look-up
 * checks the owner first, then scans the entries by tag, length and bytes. Storing goes through
 * the owner check, then make_room(), then the append, and the first two steps may empty the memo.
 */
#include "core/agreement_memo.h"

#include <cstring>

#include "core/byte_tag.h"
#include "core/callbacks.h"
#include "core/constant_time.h"

namespace quillon::core {

struct AgreementMemo::Entry {
  std::uint64_t tag;  // hash of the peer bytes, so that a look-up compares few of them
  std::uint8_t peer_length;
  std::uint8_t value_length;
  std::uint8_t peer[kMaxPeer];
  std::uint8_t value[kMaxValue];
};

namespace {

// The memo starts small: most users meet a handful of sharers.
constexpr std::uint32_t kFirstCapacity = 16;

// Entry keeps both lengths in single bytes.
static_assert(AgreementMemo::kMaxPeer <= 0xFF && AgreementMemo::kMaxValue <= 0xFF);

}  // namespace

bool AgreementMemo::owned_by(std::span<const std::uint8_t> owner) const {
  // Length 0 means that no owner is set, so an empty span must not match it.
  return owner_length_ != 0 && owner.size() == owner_length_ &&
         equal_in_constant_time(owner.data(), owner_, owner_length_);
}

std::uint32_t AgreementMemo::find(std::span<const std::uint8_t> owner,
                                  std::span<const std::uint8_t> peer, std::uint8_t* value) const {
  if (count_ == 0 || !owned_by(owner)) return 0;
  const std::uint64_t tag = byte_tag(peer);
  for (std::uint32_t i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    if (e.tag != tag || e.peer_length != peer.size() ||
        std::memcmp(e.peer, peer.data(), peer.size()) != 0) {
      continue;
    }
    // Only the stored length is copied; the rest of the caller's buffer stays as it was.
    std::memcpy(value, e.value, e.value_length);
    return e.value_length;
  }
  return 0;
}

bool AgreementMemo::make_room() {
  // wipe() also resets the capacity and the owner, so the block starts again at 16 entries.
  if (count_ == kCapacity) {
    wipe();
  }
  if (count_ < capacity_) return true;
  // Doubling from 16 reaches 1024, which is exactly kCapacity.
  const std::uint32_t grown = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
  auto* block = static_cast<Entry*>(allocate_zeroed(sizeof(Entry) * grown));
  // A failed allocation leaves the old block and its entries usable.
  if (block == nullptr) return false;
  if (count_ != 0) std::memcpy(block, entries_, sizeof(Entry) * count_);
  release(entries_, sizeof(Entry) * capacity_);
  entries_ = block;
  capacity_ = grown;
  return true;
}

bool AgreementMemo::remember(std::span<const std::uint8_t> owner,
                             std::span<const std::uint8_t> peer,
                             std::span<const std::uint8_t> value) {
  if (owner.empty() || owner.size() > kMaxOwner || peer.size() > kMaxPeer ||
      value.size() > kMaxValue) {
    return false;
  }
  if (!owned_by(owner)) wipe();
  if (!make_room()) return false;
  // Must follow make_room(), which may have cleared the owner along with a full memo.
  if (owner_length_ == 0) {
    std::memcpy(owner_, owner.data(), owner.size());
    owner_length_ = static_cast<std::uint32_t>(owner.size());
  }
  // No search for an existing entry is made: a peer stored twice takes two places, and find()
  // returns the earlier one.
  Entry& e = entries_[count_++];
  e.tag = byte_tag(peer);
  e.peer_length = static_cast<std::uint8_t>(peer.size());
  e.value_length = static_cast<std::uint8_t>(value.size());
  std::memcpy(e.peer, peer.data(), peer.size());
  std::memcpy(e.value, value.data(), value.size());
  return true;
}

void AgreementMemo::wipe() {
  release(entries_, sizeof(Entry) * capacity_);
  entries_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  core::wipe(owner_, sizeof owner_);
  owner_length_ = 0;
}

}  // namespace quillon::core
