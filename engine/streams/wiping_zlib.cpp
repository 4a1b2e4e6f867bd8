/*
 * Backs zlib's allocation hooks with secure_allocate and secure_release, storing each block's size
 * in front of the address zlib gets, because zlib's free hook is not told the size.
 */
#include "engine/streams/wiping_zlib.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/base/secure_memory.h"

namespace vaulder {

namespace {

// Each block carries its size in a header of one maximally aligned unit.
constexpr size_t kHeader = alignof(std::max_align_t);

voidpf Allocate(voidpf, uInt items, uInt size) {
  const size_t bytes = static_cast<size_t>(items) * size;
  // Dividing back finds a product that wrapped, which can happen where size_t has 32 bits.
  if (size != 0 && bytes / size != items) return Z_NULL;
  if (bytes > std::numeric_limits<size_t>::max() - kHeader) return Z_NULL;
  uint8_t* block = nullptr;
  try {
    block = vaulder::secure_allocate(bytes + kHeader);
  } catch (...) {
    // An exception must not cross zlib's C code; a null result makes it report a memory error.
    return Z_NULL;
  }
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kHeader;
}

void Free(voidpf, voidpf address) {
  if (address == Z_NULL) return;
  uint8_t* block = static_cast<uint8_t*>(address) - kHeader;
  size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  vaulder::secure_release(block, bytes + kHeader);
}

}  // namespace

void UseWipingAllocator(z_stream& stream) {
  stream.zalloc = &Allocate;
  stream.zfree = &Free;
  stream.opaque = Z_NULL;
}

}  // namespace vaulder
