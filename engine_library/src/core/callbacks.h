// The library's own callback table and the helpers through which every allocation, release,
// copy, fill and comparison of the library goes.
//
// The table is process-global like the module context: it is filled with the default
// entries when the module context is built (or, in tests, with a replacement installed
// through core/fault_switches.h), and is read without locking. Sizes are u32 on the table; larger
// requests fail as if the memory had run out.
#ifndef QUILLON_CORE_CALLBACKS_H
#define QUILLON_CORE_CALLBACKS_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "quillon.h"

namespace quillon::core {

// Fills `table` with the default entries and `user_context`.
void load_default_callbacks(QN_Callback_Table& table, void* user_context);

// The table the library uses now. Always valid: defaults until the module installs its own.
[[nodiscard]] const QN_Callback_Table& callbacks();

// The same table, as the module context points at it.
[[nodiscard]] QN_Callback_Table& library_table();

// Refills the library's table (the defaults, or the replacement installed for tests); run
// when the module context is built.
void reset_callbacks();

// Null when `size` is 0, above the table's range or the memory ran out.
[[nodiscard]] void* allocate(std::size_t size);
[[nodiscard]] void* allocate_zeroed(std::size_t size);

// Overwrites `size` bytes with zeros (through the table's fill, never dropped by the
// compiler), then frees the block. For every block that held a key, a context, a session or
// user material. Null does nothing.
void release(void* block, std::size_t size);
// Frees a block without overwriting it: only for working copies that never held a secret.
void release_unwiped(void* block);

// Zero fill that the compiler cannot drop.
void wipe(void* p, std::size_t size);
void copy(void* destination, const void* source, std::size_t size);
void fill(void* destination, std::uint8_t value, std::size_t size);
// The table's comparison: 0 when equal, -1 or 1 after the first differing byte (unsigned).
// The default entry takes the same time whatever the contents.
[[nodiscard]] std::int32_t compare(const void* a, const void* b, std::size_t size);
// Calls the host's yield entry (long loops), when there is one.
void yield();

// Allocates a zeroed block for a T and constructs it; null when memory ran out. T must be
// trivially destructible and hold no pointer to memory of its own, so that destroy() can
// wipe it as raw bytes.
template <class T, class... Args>
[[nodiscard]] T* create(Args&&... args) {
  static_assert(std::is_trivially_destructible_v<T>);
  void* block = allocate_zeroed(sizeof(T));
  if (block == nullptr) return nullptr;
  return ::new (block) T(std::forward<Args>(args)...);
}

template <class T>
void destroy(T* object) {
  static_assert(std::is_trivially_destructible_v<T>);
  release(object, sizeof(T));
}

}  // namespace quillon::core

#endif  // QUILLON_CORE_CALLBACKS_H
