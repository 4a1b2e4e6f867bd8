// Allocation and release of blocks that may hold secrets or serialized records.
//
// Every such block is wiped with a store the compiler cannot drop before it goes back to the
// allocator. Tests observe this through a process-wide release observer, called with each
// block after its wipe and before it is freed; production code never installs one.
#ifndef ENGINE_BASE_SECURE_MEMORY_H
#define ENGINE_BASE_SECURE_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace vaulder {

// Overwrites n bytes with zeros; never optimised away.
void secure_wipe(void* data, size_t n);

// A new uninitialised block of n bytes (null for n = 0). Allocation failure throws
// std::bad_alloc, as the client's allocator does everywhere.
[[nodiscard]] uint8_t* secure_allocate(size_t n);

// Wipes the n bytes of a block from secure_allocate, reports it to the observer, frees it.
// A null block is ignored.
void secure_release(uint8_t* block, size_t n);

// Test seam: called with every released block after its wipe. Null removes the observer.
using secure_release_observer = void (*)(const uint8_t* block, size_t n);
void set_secure_release_observer(secure_release_observer observer);

}  // namespace vaulder

#endif  // ENGINE_BASE_SECURE_MEMORY_H
