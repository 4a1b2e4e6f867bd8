/*
 * Hands out numbered slots for context blocks, with a bitmap saying which are taken. A block
 * outlives its context: close() wipes it but leaves its pointer in contexts_, and open_block()
 * reuses it if the size matches. init() must succeed before a handle can be opened.
 */
#include "core/handle_table.h"

#include <algorithm>

#include "core/bitmap.h"
#include "core/callbacks.h"

namespace quillon::core {

bool HandleTable::init(std::uint32_t capacity) {
  const std::size_t array_bytes = std::max<std::size_t>(capacity, 1) * sizeof(void*);
  auto** contexts = static_cast<void**>(allocate_zeroed(array_bytes));
  auto* words = static_cast<std::uint32_t*>(allocate_zeroed(bitmap::byte_size(capacity)));
  // The fields are set only after both allocations succeed, so a failed init() leaves the table as
  // it was.
  if (contexts == nullptr || words == nullptr) {
    release(contexts, array_bytes);
    release(words, bitmap::byte_size(capacity));
    return false;
  }
  contexts_ = contexts;
  capacity_ = capacity;
  bitmap_ = words;
  return true;
}

void HandleTable::destroy() {
  if (contexts_ != nullptr) {
    for (std::uint32_t h = 0; h < capacity_; ++h) {
      // Needs the bitmap and the block, so it comes before either is released.
      close(static_cast<std::int32_t>(h));
      release_sized_block(contexts_[h]);
      contexts_[h] = nullptr;
    }
    release(contexts_, std::max<std::size_t>(capacity_, 1) * sizeof(void*));
  }
  release(bitmap_, bitmap::byte_size(capacity_));
  contexts_ = nullptr;
  bitmap_ = nullptr;
  capacity_ = 0;
}

std::int32_t HandleTable::open_block(std::size_t size, std::uint32_t* handle, void** block) {
  std::uint32_t index = 0;
  if (!bitmap::take_lowest(bitmap_, capacity_, &index)) return QN_NO_RESOURCE;
  void* b = contexts_[index];
  // A kept 100-byte block serves another 100-byte context, but a request for 200 replaces it.
  if (b == nullptr || sized_block_size(b) != size) {
    release_sized_block(b);
    contexts_[index] = nullptr;
    b = allocate_sized_block(size);
    if (b == nullptr) {
      // Without this the handle would count as in use with no block behind it.
      bitmap::clear(bitmap_, index);
      return QN_NO_RESOURCE;
    }
    contexts_[index] = b;
  }
  *handle = index;
  *block = b;
  return QN_OK;
}

void HandleTable::close(std::int32_t handle) {
  if (!in_use(handle)) return;
  wipe(contexts_[handle], sized_block_size(contexts_[handle]));
  bitmap::clear(bitmap_, static_cast<std::uint32_t>(handle));
}

}  // namespace quillon::core
