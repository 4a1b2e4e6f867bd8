// Sequential reads of a store file through one block buffer, and the walk over the slots of a
// main or compaction file (slot grammar in datastore.h).
#ifndef ENGINE_STORE_SLOT_SCAN_H
#define ENGINE_STORE_SLOT_SCAN_H

#include <cstdint>
#include <functional>

#include "engine/secure/clear_buffer.h"
#include "platform/file_system_interface.h"

namespace vaulder {

inline constexpr uint32_t kSlotFreeBit = 0x80000000;
inline constexpr uint32_t kSlotSizeMask = 0x7FFFFFFF;
inline constexpr uint32_t kSlotMaxRecordSize = 0x4000000;

// Serves reads of one file: forward reads that fit the block are answered from it (one read
// of the file per block), larger ones from a buffer of their own. Pointers stay valid until
// the next read. The file and buffers are the caller's.
class file_window {
 public:
  enum class result { kOk, kError, kShort };  // kError: errno set; kShort: the file ends first

  file_window(platform::File& file, ClearBuffer& block, ClearBuffer& large);
  // The same reads, with the file's bytes [offset, offset + size) already held in memory at
  // `bytes` (the caller's, alive as long as the window): reads inside them cost no file read.
  file_window(platform::File& file, ClearBuffer& block, ClearBuffer& large, uint64_t offset,
              const uint8_t* bytes, uint32_t size);
  [[nodiscard]] result read(uint64_t offset, uint32_t length, const uint8_t** out);

 private:
  platform::File& file_;
  ClearBuffer& block_;
  ClearBuffer& large_;
  // The bytes of [window_offset_, window_offset_ + window_size_): the block's, or held ones.
  const uint8_t* window_ = nullptr;
  uint64_t window_offset_ = 0;
  uint32_t window_size_ = 0;
};

enum class slot_scan_result { kGood, kReadError, kDamaged };

// Walks the slots of the first `size` bytes of `file` from offset 0, calling
// visit(offset, header) for each. kDamaged, with *reason set ("invalid data" for a record slot
// over 0x4000000 bytes, "slots do not tile the file" otherwise), when the slots do not end
// exactly at `size`; kReadError (errno set) when a read fails. visit may read the payload
// through the same window; answering false from visit stops the walk with kDamaged and the
// reason it set.
using slot_visitor = std::function<bool(uint64_t offset, uint32_t header, const char** reason)>;
[[nodiscard]] slot_scan_result scan_slots(file_window& window, uint64_t size,
                                          const slot_visitor& visit, const char** reason);

}  // namespace vaulder

#endif  // ENGINE_STORE_SLOT_SCAN_H
