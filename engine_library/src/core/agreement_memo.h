// Remembered results of key agreements with a long-term private key.
//
// Synchronising a user's objects agrees one transport key per object, and each agreement adds
// the product of the user's private key with the sharer's public key: the same value for every
// object one sharer shared, thousands of times over. The memo keeps those products for one
// owner (the private key and the method it belongs to) by the peer's point bytes. It is secret
// material: its entries live in one block of the callback table, wiped when it is replaced,
// dropped or released. A zero-filled memo is empty; it holds nothing that needs a destructor.
#ifndef QUILLON_CORE_AGREEMENT_MEMO_H
#define QUILLON_CORE_AGREEMENT_MEMO_H

#include <cstdint>
#include <span>
#include <type_traits>

namespace quillon::core {

class AgreementMemo {
 public:
  // At most this many peers; a memo that is full is dropped whole before the next one enters,
  // so a flood of one-off peers costs one agreement each and never grows the memo further.
  static constexpr std::uint32_t kCapacity = 1024;
  // Bytes of an owner (method and private key), of a peer's point and of a remembered value:
  // enough for the largest curve the library knows (571-bit field, 72-byte coordinates).
  static constexpr std::uint32_t kMaxOwner = 80;
  static constexpr std::uint32_t kMaxPeer = 144;
  static constexpr std::uint32_t kMaxValue = 72;

  // Copies the value remembered for (owner, peer) into `value` (kMaxValue bytes) and returns
  // its length; 0 when none is remembered, including for any other owner.
  [[nodiscard]] std::uint32_t find(std::span<const std::uint8_t> owner,
                                   std::span<const std::uint8_t> peer, std::uint8_t* value) const;
  // Remembers the value for (owner, peer). A different owner than the memo's drops every
  // entry first. False, remembering nothing, when a size exceeds its bound or memory ran out.
  bool remember(std::span<const std::uint8_t> owner, std::span<const std::uint8_t> peer,
                std::span<const std::uint8_t> value);
  [[nodiscard]] std::uint32_t size() const { return count_; }
  // Wipes every entry and the owner and frees the block; the memo is empty again.
  void wipe();

 private:
  struct Entry;
  [[nodiscard]] bool owned_by(std::span<const std::uint8_t> owner) const;
  [[nodiscard]] bool make_room();

  Entry* entries_;
  std::uint32_t count_;
  std::uint32_t capacity_;
  std::uint32_t owner_length_;
  std::uint8_t owner_[kMaxOwner];
};

static_assert(std::is_trivially_destructible_v<AgreementMemo>);

}  // namespace quillon::core

#endif  // QUILLON_CORE_AGREEMENT_MEMO_H
