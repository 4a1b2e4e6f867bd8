// A session's table of cipher, hash or MAC contexts addressed by handles.
//
// The table is a fixed array of context pointers with its capacity and in-use bitmap; it
// never grows. Each context is a sized block from the callback table into which the owning
// area placement-constructs its own context type: trivially destructible and
// self-contained (no pointer to memory of its own), so that closing a handle or the session
// can wipe and free it as raw bytes.
//
// A closed handle's block is wiped at once but kept for the next context opened on that
// handle, so that a session opening and closing short-lived contexts (a digest of a few
// hundred bytes) does not allocate for each; destroy() releases the kept blocks.
//
// The table itself lives inside the session record, which is zero-filled memory: a
// zero-filled HandleTable is a valid empty table of capacity 0.
#ifndef QUILLON_CORE_HANDLE_TABLE_H
#define QUILLON_CORE_HANDLE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/bitmap.h"
#include "core/sized_block.h"

namespace quillon::core {

class HandleTable {
 public:
  // Allocates the pointer array and the bitmap. False when memory ran out; nothing stays
  // allocated then.
  [[nodiscard]] bool init(std::uint32_t capacity);
  // Wipes and frees every context (in use or kept), then the pointer array and the bitmap.
  void destroy();

  [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
  [[nodiscard]] bool in_use(std::int32_t handle) const {
    return bitmap::in_use(bitmap_, capacity_, static_cast<std::uint32_t>(handle));
  }

  // Takes the lowest free handle and a zeroed context block of `size` bytes (the handle's
  // kept block when it has that size). QN_NO_RESOURCE when the table is full or memory ran
  // out (no handle stays taken then).
  [[nodiscard]] std::int32_t open_block(std::size_t size, std::uint32_t* handle, void** block);

  // Opens a handle and constructs a T in its block.
  template <class T, class... Args>
  [[nodiscard]] std::int32_t open(std::uint32_t* handle, T** context, Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    void* block = nullptr;
    const std::int32_t status = open_block(sizeof(T), handle, &block);
    if (status != 0) return status;
    *context = ::new (block) T(std::forward<Args>(args)...);
    return 0;
  }

  // The context block of a handle in use, else null.
  [[nodiscard]] void* block(std::int32_t handle) const {
    return in_use(handle) ? contexts_[handle] : nullptr;
  }

  // The handle's context as a T; null when the handle is not in use or its block does not
  // have T's size (a context of another kind).
  template <class T>
  [[nodiscard]] T* get(std::int32_t handle) const {
    void* b = block(handle);
    if (b == nullptr || sized_block_size(b) != sizeof(T)) return nullptr;
    return std::launder(static_cast<T*>(b));
  }

  // Wipes the whole context and frees the handle, keeping the wiped block for the handle's
  // next context. Ignores handles not in use.
  void close(std::int32_t handle);

 private:
  void** contexts_;
  std::uint32_t capacity_;
  std::uint32_t* bitmap_;
};

static_assert(std::is_trivially_destructible_v<HandleTable>);

}  // namespace quillon::core

#endif  // QUILLON_CORE_HANDLE_TABLE_H
