/*
 * Keeps keys in numbered slots, using parallel arrays indexed by slot and a bitmap that says which
 * entries are valid. store() claims a slot and fills its key, length and type; the accessors check
 * the bitmap before reading. Derived blocks and use counts belong to the present key and length,
 * so set_length() on a real change and remove() both clear them through drop_derived().
 */
#include "core/key_slot_table.h"

#include <algorithm>
#include <cstddef>

#include "core/bitmap.h"
#include "core/callbacks.h"
#include "core/sized_block.h"
#include "quillon.h"

namespace quillon::core {
namespace {

// Counts at least one element, so capacity 0 still requests a non-empty array. init() and
// destroy() must both size arrays through this, as release() is given the size again.
std::size_t array_bytes(std::uint32_t capacity, std::size_t element) {
  return std::max<std::size_t>(capacity, 1) * element;
}

}  // namespace

bool KeySlotTable::init(std::uint32_t capacity) {
  auto** keys = static_cast<std::uint8_t**>(allocate_zeroed(array_bytes(capacity, sizeof(void*))));
  auto* lengths =
      static_cast<std::uint32_t*>(allocate_zeroed(array_bytes(capacity, sizeof(std::uint32_t))));
  auto* types =
      static_cast<std::uint32_t*>(allocate_zeroed(array_bytes(capacity, sizeof(std::uint32_t))));
  auto* words = static_cast<std::uint32_t*>(allocate_zeroed(bitmap::byte_size(capacity)));
  auto** derived = static_cast<void**>(allocate_zeroed(array_bytes(capacity, sizeof(void*))));
  auto* uses = static_cast<std::uint8_t*>(allocate_zeroed(array_bytes(capacity, 1)));
  // One failed allocation undoes all six; the members are not touched until every array exists.
  if (keys == nullptr || lengths == nullptr || types == nullptr || words == nullptr ||
      derived == nullptr || uses == nullptr) {
    release(keys, array_bytes(capacity, sizeof(void*)));
    release(derived, array_bytes(capacity, sizeof(void*)));
    release(uses, array_bytes(capacity, 1));
    release(lengths, array_bytes(capacity, sizeof(std::uint32_t)));
    release(types, array_bytes(capacity, sizeof(std::uint32_t)));
    release(words, bitmap::byte_size(capacity));
    return false;
  }
  keys_ = keys;
  capacity_ = capacity;
  lengths_ = lengths;
  types_ = types;
  bitmap_ = words;
  derived_ = derived;
  uses_ = uses;
  return true;
}

void KeySlotTable::destroy() {
  if (keys_ != nullptr) {
    // Runs while the bitmap and the other arrays still exist, since remove() uses them all.
    // capacity_ is reset last because the release sizes come from it.
    remove_all();
    release(keys_, array_bytes(capacity_, sizeof(void*)));
  }
  release(bitmap_, bitmap::byte_size(capacity_));
  release(lengths_, array_bytes(capacity_, sizeof(std::uint32_t)));
  release(types_, array_bytes(capacity_, sizeof(std::uint32_t)));
  release(derived_, array_bytes(capacity_, sizeof(void*)));
  release(uses_, array_bytes(capacity_, 1));
  keys_ = nullptr;
  derived_ = nullptr;
  uses_ = nullptr;
  lengths_ = nullptr;
  types_ = nullptr;
  bitmap_ = nullptr;
  capacity_ = 0;
}

bool KeySlotTable::in_use(std::int32_t slot) const {
  return bitmap::in_use(bitmap_, capacity_, static_cast<std::uint32_t>(slot));
}

std::int32_t KeySlotTable::store(const std::uint8_t* key, std::uint32_t length, std::uint32_t type,
                                 std::uint32_t* slot, std::uint32_t allocated) {
  std::uint32_t index = 0;
  if (!bitmap::take_lowest(bitmap_, capacity_, &index)) return QN_NO_RESOURCE;
  // The larger request wins: length 32 with allocated 128 gives 128 bytes, length 24 with
  // allocated 16 gives 24, and two zeros give 1.
  auto* block = static_cast<std::uint8_t*>(allocate_sized_block(std::max({allocated, length, 1u})));
  if (block == nullptr) {
    // Returns the slot, which would otherwise stay taken without a key.
    bitmap::clear(bitmap_, index);
    return QN_NO_RESOURCE;
  }
  if (key != nullptr) copy(block, key, length);
  keys_[index] = block;
  lengths_[index] = length;
  types_[index] = type;
  *slot = index;
  return QN_OK;
}

std::uint8_t* KeySlotTable::bytes(std::int32_t slot) const {
  return in_use(slot) ? keys_[slot] : nullptr;
}

std::uint32_t KeySlotTable::length(std::int32_t slot) const {
  return in_use(slot) ? lengths_[slot] : 0;
}

std::uint32_t KeySlotTable::type(std::int32_t slot) const {
  return in_use(slot) ? types_[slot] : 0;
}

std::uint32_t KeySlotTable::allocated(std::int32_t slot) const {
  return in_use(slot) ? static_cast<std::uint32_t>(sized_block_size(keys_[slot])) : 0;
}

bool KeySlotTable::set_length(std::int32_t slot, std::uint32_t length) {
  // The limit is the block's size, not the present length: a 24-byte key cut to 20 may go back to
  // 24, but not to 25.
  if (!in_use(slot) || length > allocated(slot)) return false;
  // Forms computed from the old length no longer match the key. Setting the same length keeps them
  // and the use count.
  if (length != lengths_[slot]) drop_derived(slot);
  lengths_[slot] = length;
  return true;
}

std::uint32_t KeySlotTable::count_use(std::int32_t slot) {
  if (!in_use(slot)) return 0;
  // Stops at 255; one more increment would wrap the byte to 0 and make a much-used key look new.
  if (uses_[slot] != 0xFF) ++uses_[slot];
  return uses_[slot];
}

void* KeySlotTable::derived(std::int32_t slot) const {
  return in_use(slot) ? derived_[slot] : nullptr;
}

bool KeySlotTable::adopt_derived(std::int32_t slot, void* block) {
  if (!in_use(slot)) return false;
  // Also restarts the use count. The old block is released first, so the new one must be a
  // different block.
  drop_derived(slot);
  derived_[slot] = block;
  return true;
}

// Does not check the slot itself; each caller has already found it in use.
void KeySlotTable::drop_derived(std::int32_t slot) {
  release_sized_block(derived_[slot]);
  derived_[slot] = nullptr;
  uses_[slot] = 0;
}

bool KeySlotTable::set_type(std::int32_t slot, std::uint32_t type) {
  if (!in_use(slot)) return false;
  types_[slot] = type;
  return true;
}

void KeySlotTable::remove(std::int32_t slot) {
  if (!in_use(slot)) return;
  release_sized_block(keys_[slot]);
  keys_[slot] = nullptr;
  // store() does not reset derived_ or uses_, so without this the slot's next key would inherit
  // forms computed from this one.
  drop_derived(slot);
  lengths_[slot] = 0;
  types_[slot] = 0;
  bitmap::clear(bitmap_, static_cast<std::uint32_t>(slot));
}

void KeySlotTable::remove_all() {
  // Free slots are skipped by remove() itself.
  for (std::uint32_t s = 0; s < capacity_; ++s) remove(static_cast<std::int32_t>(s));
}

}  // namespace quillon::core
