// Key slot operations behind the key-management exports.
//
// Exported key: the key bytes padded (block 8) and wrapped under the wrapping slot's key and
// type with the default integrity value (keys/key_wrapping.h); the key type travels beside
// it, not inside it.
#ifndef QUILLON_KEYS_KEY_SLOTS_H
#define QUILLON_KEYS_KEY_SLOTS_H

#include <cstddef>
#include <cstdint>

#include "core/key_slot_table.h"
#include "keys/key_wrapping.h"

namespace quillon::keys {

// Longest key a wrapping slot may hold: the wrap accepts only the symmetric key types.
inline constexpr std::uint32_t kMaxWrappingKeyLength = 32;

// The longest key a slot of `type` can hold: the key itself (a symmetric key, an ECC private
// scalar of L bytes, an RSA private key form of at most 18 + 7 * modulus bytes, the 32-byte
// blob key for the type -1 of its shares) or a share of it, which keeps the key's type. A
// type the library gives no meaning of its own (an importer's choice) may hold the longest
// of them all, a share of an RSA-4096 private key.
[[nodiscard]] std::size_t largest_key_length(std::uint32_t type);

// The longest exported form a slot of `type` can have; QN_Import_Key refuses anything longer
// before it allocates.
[[nodiscard]] std::size_t largest_exported_length(std::uint32_t type);

// Iterations of a passphrase key derivation (one HMAC more per block, see mac/pbkdf2.h).
inline constexpr std::int32_t kPassphraseKeyIterations = 1024;

[[nodiscard]] constexpr std::size_t exported_length(std::size_t key_length) {
  return wrapped_length(key_length);
}

// Writes exported_length(length of key_slot) bytes to out. Both slots must be in use.
// QN_BAD_ARGUMENT when the wrapping key is longer than 32 bytes or its type is not a wrap
// type; the wrap's statuses otherwise.
[[nodiscard]] std::int32_t export_key(core::KeySlotTable& keys, std::int32_t wrapping_slot,
                                      std::int32_t key_slot, std::uint8_t* out);

// Refuses (QN_BAD_ARGUMENT) a wrapped length that is not a whole number of 8-byte blocks, at
// least two, or that is longer than largest_exported_length(key_type), and a wrapping key
// longer than 32 bytes; then takes the lowest free slot and the memory for what the
// wrapping slot keeps of its key (QN_NO_RESOURCE), unwraps and unpads
// `length` bytes under the wrapping slot's key into it and records `key_type`.
// QN_UNWRAP_INTEGRITY_MISMATCH under a wrong wrapping key. Any failure leaves the slot free.
[[nodiscard]] std::int32_t import_key(core::KeySlotTable& keys, std::int32_t wrapping_slot,
                                      const std::uint8_t* wrapped, std::uint32_t length,
                                      std::uint32_t key_type, std::uint32_t* slot);

// Takes the lowest free slot (QN_NO_RESOURCE), refuses a key type that is not symmetric
// (QN_BAD_ARGUMENT) and fills the key with PBKDF2 of the passphrase and salt. Any failure
// leaves the slot free.
[[nodiscard]] std::int32_t derive_passphrase_key(core::KeySlotTable& keys,
                                                 const std::uint8_t* passphrase,
                                                 std::uint32_t passphrase_length,
                                                 const std::uint8_t* salt,
                                                 std::uint32_t salt_length, std::int32_t key_type,
                                                 std::int32_t hash_id, std::uint32_t* slot);

}  // namespace quillon::keys

#endif  // QUILLON_KEYS_KEY_SLOTS_H
