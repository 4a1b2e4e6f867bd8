/*
 * Walks a file made of back-to-back slots, each a 4-byte little-endian header followed by its
 * payload, and checks that they fill the given size exactly. The walk reads headers through a
 * window that keeps the last block read, so neighbouring small slots share one file access.
 */
#include "engine/store/slot_scan.h"

#include <cerrno>

#include "engine/serialization/byte_order.h"

namespace vaulder {

file_window::file_window(platform::File& file, ClearBuffer& block, ClearBuffer& large)
    : file_(file), block_(block), large_(large), window_(block.GetData()) {}

// Starts with bytes the caller already holds. They are not copied, so they must stay valid until a
// block read replaces the window.
file_window::file_window(platform::File& file, ClearBuffer& block, ClearBuffer& large,
                         uint64_t offset, const uint8_t* bytes, uint32_t size)
    : file_(file),
      block_(block),
      large_(large),
      window_(bytes),
      window_offset_(offset),
      window_size_(size) {}

file_window::result file_window::read(uint64_t offset, uint32_t length, const uint8_t** out) {
  // Subtracting avoids overflow in offset + length. With a window of 50 bytes at 100, a read at
  // 140 fits up to length 10.
  if (offset >= window_offset_ && offset - window_offset_ <= window_size_ &&
      window_size_ - (offset - window_offset_) >= length) {
    *out = window_ + (offset - window_offset_);
    return result::kOk;
  }
  size_t got = 0;
  // Too long for the block: it goes to the other buffer, and the window stays usable.
  if (length > block_.GetSize()) {
    large_.SetSize(length);
    if (!file_.ReadAt(offset, large_.GetData(), length, &got)) return result::kError;
    *out = large_.GetData();
    return got == length ? result::kOk : result::kShort;
  }
  // Emptied first, because a failed read may leave the block half overwritten.
  window_size_ = 0;
  if (!file_.ReadAt(offset, block_.GetData(), block_.GetSize(), &got)) return result::kError;
  window_ = block_.GetData();
  window_offset_ = offset;
  window_size_ = static_cast<uint32_t>(got);
  *out = block_.GetData();
  return got >= length ? result::kOk : result::kShort;
}

slot_scan_result scan_slots(file_window& window, uint64_t size, const slot_visitor& visit,
                            const char** reason) {
  static constexpr const char* kNoTiling = "slots do not tile the file";
  uint64_t offset = 0;
  while (offset < size) {
    if (size - offset < 4) {
      *reason = kNoTiling;
      return slot_scan_result::kDamaged;
    }
    const uint8_t* bytes = nullptr;
    switch (window.read(offset, 4, &bytes)) {
      case file_window::result::kOk:
        break;
      case file_window::result::kShort:
        *reason = kNoTiling;
        return slot_scan_result::kDamaged;
      case file_window::result::kError:
        return slot_scan_result::kReadError;
    }
    const uint32_t header = vaulder::byte_order::load_le32(bytes);
    const uint32_t payload = header & kSlotSizeMask;
    // The record limit applies only to slots in use; a free slot may be larger.
    if ((header & kSlotFreeBit) == 0 && payload > kSlotMaxRecordSize) {
      *reason = "invalid data";
      return slot_scan_result::kDamaged;
    }
    // At least 4 bytes remain here, so the subtraction cannot wrap.
    if (size - offset - 4 < payload) {
      *reason = kNoTiling;
      return slot_scan_result::kDamaged;
    }
    if (!visit(offset, header, reason)) return slot_scan_result::kDamaged;
    offset += uint64_t{payload} + 4;
  }
  return slot_scan_result::kGood;
}

}  // namespace vaulder
