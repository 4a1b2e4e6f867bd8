// Ownership wrappers for the user fields of a session record. Both are trivially
// destructible and valid when zero-filled (empty); reset() wipes and frees what they hold.
#ifndef QUILLON_CORE_OWNED_H
#define QUILLON_CORE_OWNED_H

#include <cstdint>

namespace quillon::core {

// An object built by another area of the library (the public-key method context, a
// private key record). The core only keeps the pointer and, when the session lets the object
// go, calls `destroy`, which must wipe and free it through the callback table.
struct OwnedObject {
  void* object;
  void (*destroy)(void* object);

  [[nodiscard]] bool present() const { return object != nullptr; }
  // Takes a sized block (core/sized_block.h) as the object.
  void adopt_sized_block(void* block);
  void reset();
};

// Bytes the session owns (public key, seed, salt), wiped before they are freed.
struct OwnedBytes {
  std::uint8_t* data;
  std::uint32_t length;

  [[nodiscard]] bool present() const { return data != nullptr; }
  // Replaces the contents with a copy of `length` bytes; false when memory ran out (the
  // old contents are gone then). Length 0 leaves it empty.
  [[nodiscard]] bool assign(const std::uint8_t* bytes, std::uint32_t length);
  void reset();
};

}  // namespace quillon::core

#endif  // QUILLON_CORE_OWNED_H
