/*
 * Replaces and clears what a session owns; each replacement goes through reset() first, so the old
 * block is released before its pointer is overwritten.
 */
#include "core/owned.h"

#include "core/callbacks.h"
#include "core/sized_block.h"

namespace quillon::core {

void OwnedObject::adopt_sized_block(void* block) {
  reset();
  object = block;
  destroy = block != nullptr ? release_sized_block : nullptr;
}

void OwnedObject::reset() {
  if (object != nullptr && destroy != nullptr) destroy(object);
  object = nullptr;
  destroy = nullptr;
}

bool OwnedBytes::assign(const std::uint8_t* bytes, std::uint32_t n) {
  // Frees the old block before copying, so `bytes` must not point into it.
  reset();
  if (n == 0) return true;
  auto* block = static_cast<std::uint8_t*>(allocate_sized_block(n));
  if (block == nullptr) return false;
  copy(block, bytes, n);
  data = block;
  length = n;
  return true;
}

void OwnedBytes::reset() {
  release_sized_block(data);
  data = nullptr;
  length = 0;
}

}  // namespace quillon::core
