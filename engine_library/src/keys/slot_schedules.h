// The forms a symmetric key slot's key expands to for AES and HMAC, kept with the slot.
//
// A key used again and again (a transport key, a database's local wrapping key) is expanded
// once: from its third use through these lookups on, the AES schedule of each direction and
// the HMAC states after the two pad blocks are built when first asked for and kept in the
// slot's derived block (core/key_slot_table.h), which goes, wiped, with the key. A key used
// only once or twice costs no block. The block also holds a copy of the key it was built from; a
// slot whose bytes were rewritten in place since no longer matches it and is rebuilt, so a
// cached form never outlives the key bytes it came from.
//
// Both lookups write null when there is nothing to keep (a key length the cipher or the
// cache does not take, or a key's first two uses): the caller then expands the key itself, as it
// would without the cache, with the same results and statuses. They fail with QN_NO_RESOURCE,
// writing null, only when memory for the slot's block ran out.
#ifndef QUILLON_KEYS_SLOT_SCHEDULES_H
#define QUILLON_KEYS_SLOT_SCHEDULES_H

#include <cstdint>

#include "cipher/aes.h"
#include "core/key_slot_table.h"
#include "mac/hmac.h"

namespace quillon::keys {

// The slot's AES schedule for one direction; null unless the key is 16, 24 or 32 bytes.
[[nodiscard]] std::int32_t slot_aes(core::KeySlotTable& keys, std::int32_t slot, bool decrypt,
                                    const cipher::Aes** schedule);

// The slot's HMAC under hash_id, ready for a first message; null for an unknown hash id,
// an empty key or one longer than the pad block.
[[nodiscard]] std::int32_t slot_hmac(core::KeySlotTable& keys, std::int32_t slot,
                                     std::uint32_t hash_id, const mac::Hmac** hmac);

}  // namespace quillon::keys

#endif  // QUILLON_KEYS_SLOT_SCHEDULES_H
