/*
 * Puts a 16-byte size header in front of each payload, so release can work out the full extent
 * from the payload pointer alone.
 */
#include "core/sized_block.h"

#include <cstdint>
#include <cstring>

#include "core/callbacks.h"

namespace quillon::core {
namespace {

struct alignas(16) Header {
  std::size_t size;
};
static_assert(sizeof(Header) == 16);

Header* header_of(const void* payload) {
  return reinterpret_cast<Header*>(
      const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(payload) - sizeof(Header)));
}

}  // namespace

void* allocate_sized_block(std::size_t size) {
  // The upper bound keeps header plus payload within 0x7FFFFFFF bytes. Size 0 also yields null.
  if (size == 0 || size > 0x7FFFFFFFu - sizeof(Header)) return nullptr;
  auto* raw = static_cast<std::uint8_t*>(allocate_zeroed(sizeof(Header) + size));
  if (raw == nullptr) return nullptr;
  ::new (raw) Header{size};
  return raw + sizeof(Header);
}

std::size_t sized_block_size(const void* payload) {
  return payload == nullptr ? 0 : header_of(payload)->size;
}

void release_sized_block(void* payload) {
  if (payload == nullptr) return;
  Header* h = header_of(payload);
  // A 100-byte payload releases 116 bytes, starting at the header.
  release(h, sizeof(Header) + h->size);
}

}  // namespace quillon::core
