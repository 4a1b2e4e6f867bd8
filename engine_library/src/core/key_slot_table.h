// A session's key slots: per slot the key bytes, their length in bytes and the key type.
//
// Fixed capacity, in-use bitmap as every table of the library. Key bytes live in sized
// blocks, so removing a key wipes everything that was allocated for it even when its
// length was shortened in between. A slot may also hold one derived block (a sized block the
// higher layers fill with forms computed from the key, such as cipher schedules): it goes,
// wiped, with the key and whenever the key's length changes. A zero-filled KeySlotTable is
// an empty table of capacity 0.
#ifndef QUILLON_CORE_KEY_SLOT_TABLE_H
#define QUILLON_CORE_KEY_SLOT_TABLE_H

#include <cstdint>
#include <type_traits>

namespace quillon::core {

class KeySlotTable {
 public:
  // Allocates the key pointer, length and type arrays and the bitmap; false when memory
  // ran out (nothing stays allocated then).
  [[nodiscard]] bool init(std::uint32_t capacity);
  // Removes every key, then wipes and frees the arrays and the bitmap.
  void destroy();

  [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
  [[nodiscard]] bool in_use(std::int32_t slot) const;

  // Takes the lowest free slot and a zeroed key block of `allocated` bytes (at least
  // `length`), copies `length` bytes of `key` (none when key is null) and records length and
  // type. QN_NO_RESOURCE when the table is full or memory ran out.
  [[nodiscard]] std::int32_t store(const std::uint8_t* key, std::uint32_t length,
                                   std::uint32_t type, std::uint32_t* slot,
                                   std::uint32_t allocated = 0);

  // Accessors for a slot in use; null / 0 otherwise.
  [[nodiscard]] std::uint8_t* bytes(std::int32_t slot) const;
  [[nodiscard]] std::uint32_t length(std::int32_t slot) const;
  [[nodiscard]] std::uint32_t type(std::int32_t slot) const;
  // Bytes allocated for the slot's key (the most its length may be set to).
  [[nodiscard]] std::uint32_t allocated(std::int32_t slot) const;

  // False when the slot is not in use or the length exceeds what was allocated.
  [[nodiscard]] bool set_length(std::int32_t slot, std::uint32_t length);
  [[nodiscard]] bool set_type(std::int32_t slot, std::uint32_t type);

  // Counts one more use of the slot's key (saturating) and gives the count so far, this use
  // included; 0 for a slot not in use. A new key, or a key whose length changes, starts
  // again from 0.
  [[nodiscard]] std::uint32_t count_use(std::int32_t slot);

  // The slot's derived block, or null (none yet, or the slot is not in use).
  [[nodiscard]] void* derived(std::int32_t slot) const;
  // Hands a sized block to a slot in use (false otherwise: the block is then the caller's),
  // replacing and releasing the one it had.
  [[nodiscard]] bool adopt_derived(std::int32_t slot, void* block);

  // Wipes and frees the key and its derived block and frees the slot; ignores slots not in
  // use.
  void remove(std::int32_t slot);
  void remove_all();

 private:
  void drop_derived(std::int32_t slot);

  std::uint8_t** keys_;
  std::uint32_t capacity_;
  std::uint32_t* lengths_;
  std::uint32_t* types_;
  std::uint32_t* bitmap_;
  void** derived_;
  std::uint8_t* uses_;
};

static_assert(std::is_trivially_destructible_v<KeySlotTable>);

}  // namespace quillon::core

#endif  // QUILLON_CORE_KEY_SLOT_TABLE_H
