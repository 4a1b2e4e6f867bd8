/*
 * Keeps a byte string XORed with mask_ in one heap block of capacity_ + 1 bytes, the extra one for
 * the terminator. Insert and Remove shift the masked bytes in place, and At unmasks one byte at a
 * time. A block is wiped before it is freed, both on growth and on release. The mask changes only
 * while no characters are stored, since old bytes would be unreadable under a new one.
 */
#include "archive_extractor/masked_string.h"

#include <cstring>
#include <utility>

#include "archive_format/archive_bytes.h"

namespace vaulder::extractor {

MaskedString::MaskedString(std::function<uint64_t()> tick) : tick_(std::move(tick)) {
  // The mask comes first, because Allocate writes it as the terminator.
  NewMask();
  Allocate(kGrowthStep);
}

MaskedString::~MaskedString() { Release(); }

void MaskedString::NewMask() {
  uint64_t now = tick_ ? tick_() : archive::steady_milliseconds();
  mask_ = static_cast<uint8_t>(now % 255);
  // A mask of 0 would store the characters in clear: drawn again, the next tick then.
  while (mask_ == 0) {
    // Without a tick function the time is advanced by hand, not read again: 510 gives 0, then 511
    // gives 1.
    now = tick_ ? tick_() : now + 1;
    mask_ = static_cast<uint8_t>(now % 255);
  }
}

void MaskedString::Allocate(std::size_t capacity) {
  data_.reset(new uint8_t[capacity + 1]());
  capacity_ = capacity;
  length_ = 0;
  data_[0] = mask_;
}

void MaskedString::Release() {
  if (data_) archive::wipe(data_.get(), capacity_ + 1);
  data_.reset();
  capacity_ = 0;
  length_ = 0;
}

void MaskedString::Clear() {
  Release();
  NewMask();
  Allocate(kGrowthStep);
}

void MaskedString::Reserve(std::size_t n) {
  if (length_ >= n || n <= capacity_) return;
  std::unique_ptr<uint8_t[]> bigger(new uint8_t[n + 1]());
  // The bytes are copied still masked, terminator included, which works because mask_ stays the
  // same.
  std::memcpy(bigger.get(), data_.get(), length_ + 1);
  archive::wipe(data_.get(), capacity_ + 1);
  data_ = std::move(bigger);
  capacity_ = n;
}

uint8_t MaskedString::At(std::size_t i) const {
  return i < length_ ? static_cast<uint8_t>(data_[i] ^ mask_) : 0;
}

void MaskedString::SetAt(std::size_t i, uint8_t c) {
  if (i < length_) {
    data_[i] = static_cast<uint8_t>(c ^ mask_);
  } else if (i == length_ && c == 0) {
    data_[i] = mask_;
  }
}

void MaskedString::Insert(std::size_t i, uint8_t c) {
  if (i > length_) return;
  if (length_ == capacity_) Reserve(capacity_ + kGrowthStep);
  // The count takes in the terminator: inserting at 0 into three characters moves four bytes.
  std::memmove(data_.get() + i + 1, data_.get() + i, length_ + 1 - i);
  data_[i] = static_cast<uint8_t>(c ^ mask_);
  ++length_;
}

void MaskedString::Remove(std::size_t i) {
  if (i >= length_ || length_ == 0) return;
  std::memmove(data_.get() + i, data_.get() + i + 1, length_ - i);
  --length_;
  data_[length_] = mask_;
  data_[length_ + 1] = 0;  // where the terminator was
}

void MaskedString::Assign(const MaskedString& other) {
  // Clear would otherwise destroy the source before it is read.
  if (&other == this) return;
  Clear();
  Reserve(other.length_);
  // Each byte is unmasked and masked again, as the two strings have their own masks.
  for (std::size_t i = 0; i < other.length_; ++i) Insert(i, other.At(i));
}

}  // namespace vaulder::extractor
