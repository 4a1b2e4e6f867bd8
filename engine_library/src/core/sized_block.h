// Blocks that remember their own size, so that whoever releases them (a session close, a
// logout) wipes the whole extent without knowing what was stored in them.
//
// Layout: a 16-byte header holding the payload size, then the payload (16-byte aligned, as
// the table's allocation is). Pointers handed out point at the payload.
#ifndef QUILLON_CORE_SIZED_BLOCK_H
#define QUILLON_CORE_SIZED_BLOCK_H

#include <cstddef>

namespace quillon::core {

// A zeroed payload of `size` bytes (at least 1); null when memory ran out.
[[nodiscard]] void* allocate_sized_block(std::size_t size);
// Payload size of a block from allocate_sized_block.
[[nodiscard]] std::size_t sized_block_size(const void* payload);
// Overwrites header and payload with zeros and frees the block; null does nothing.
void release_sized_block(void* payload);

}  // namespace quillon::core

#endif  // QUILLON_CORE_SIZED_BLOCK_H
