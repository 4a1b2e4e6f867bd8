/*
 * Exports, imports and derives keys held in slots, and bounds how long a key of a given type can
 * be. Import and derivation reserve a free slot with enough room, work inside that memory and set
 * the real length there. Any failure after that removes the slot, and its number is written only
 * on success. Wrapping goes through pad_and_wrap and unwrap_and_unpad, helped by the AES schedule
 * that slot_aes may keep with the wrapping slot.
 */
#include "keys/key_slots.h"

#include <algorithm>

#include "core/callbacks.h"
#include "core/method_tables.h"
#include "keys/slot_schedules.h"
#include "quillon.h"
#include "share/threshold_sharing.h"

namespace quillon::keys {

std::size_t largest_key_length(std::uint32_t type) {
  // An RSA private key form: u32 e and seven u16-prefixed numbers, none longer than n.
  const auto rsa_form = [](std::uint32_t bits) { return 4 + 7 * (2 + std::size_t{bits} / 8); };
  constexpr std::uint32_t kLargestModulusBits = 4096;
  constexpr std::uint32_t kBlobKeyShareType = 0xFFFFFFFF;
  // Starts from the longest form, 4 + 7 * (2 + 512) = 3602 bytes, which stays in force for a type
  // that none of the lookups below recognises.
  std::size_t key = rsa_form(kLargestModulusBits);
  std::uint32_t bits = 0;
  std::uint32_t private_length = 0;
  std::uint32_t public_length = 0;
  if (const std::uint32_t symmetric = core::key_length(type); symmetric != 0) {
    key = symmetric;
  } else if (core::ecc_key_lengths(type, &private_length, &public_length) == QN_OK) {
    key = private_length;
  } else if (core::rsa_modulus_bits(type, &bits) == QN_OK) {
    key = rsa_form(bits);
  } else if (type == kBlobKeyShareType) {
    key = quillon::share::kBlobKeyLength;
  }
  return std::max(key, quillon::share::largest_share_length(key));
}

std::size_t largest_exported_length(std::uint32_t type) {
  return exported_length(largest_key_length(type));
}

std::int32_t export_key(core::KeySlotTable& keys, std::int32_t wrapping_slot, std::int32_t key_slot,
                        std::uint8_t* out) {
  const std::uint32_t wrapping_length = keys.length(wrapping_slot);
  if (wrapping_length > kMaxWrappingKeyLength) return QN_BAD_ARGUMENT;
  // Without memory for the kept schedule the wrap expands the key itself: an export
  // allocates nothing it needs.
  const cipher::Aes* schedule = nullptr;
  static_cast<void>(slot_aes(keys, wrapping_slot, false, &schedule));
  return pad_and_wrap(keys.type(wrapping_slot), keys.bytes(wrapping_slot), wrapping_length,
                      keys.bytes(key_slot), keys.length(key_slot), out, schedule);
}

std::int32_t import_key(core::KeySlotTable& keys, std::int32_t wrapping_slot,
                        const std::uint8_t* wrapped, std::uint32_t length, std::uint32_t key_type,
                        std::uint32_t* slot) {
  // Checked before anything is allocated or read: the length is the caller's word alone.
  if (length % cipher::kWrapBlockSize != 0 || length < 2 * cipher::kWrapBlockSize ||
      length > largest_exported_length(key_type)) {
    return QN_BAD_ARGUMENT;
  }
  const std::uint32_t wrapping_length = keys.length(wrapping_slot);
  if (wrapping_length > kMaxWrappingKeyLength) return QN_BAD_ARGUMENT;
  std::uint32_t index = 0;
  // The slot gets room for the whole wrapped form because the unwrap runs in its memory. A 16-byte
  // key arrives as 32 wrapped bytes and needs all 32 there; set_length then cuts the slot to 16.
  if (const std::int32_t s = keys.store(nullptr, 0, key_type, &index, length); s != QN_OK) {
    return s;
  }
  const auto i = static_cast<std::int32_t>(index);
  std::uint8_t* block = keys.bytes(i);
  std::size_t plain = 0;
  const cipher::Aes* schedule = nullptr;
  // Running out of memory here ends the import, whereas export_key goes on without a schedule. A
  // null schedule with QN_OK is no failure: the unwrap then expands the key bytes itself.
  std::int32_t status = slot_aes(keys, wrapping_slot, true, &schedule);
  if (status == QN_OK) {
    status = unwrap_and_unpad(keys.type(wrapping_slot), keys.bytes(wrapping_slot), wrapping_length,
                              wrapped, length, block, block, &plain, schedule);
  }
  if (status == QN_OK && !keys.set_length(i, static_cast<std::uint32_t>(plain))) {
    status = QN_BAD_ARGUMENT;
  }
  // Without the remove, a failed integrity check would leave a slot taken under a number the
  // caller never learns.
  if (status != QN_OK) {
    keys.remove(i);
    return status;
  }
  *slot = index;
  return QN_OK;
}

std::int32_t derive_passphrase_key(core::KeySlotTable& keys, const std::uint8_t* passphrase,
                                   std::uint32_t passphrase_length, const std::uint8_t* salt,
                                   std::uint32_t salt_length, std::int32_t key_type,
                                   std::int32_t hash_id, std::uint32_t* slot) {
  constexpr std::uint32_t kLongestKey = 32;
  std::uint32_t index = 0;
  // Taken with length 0, type 0 and room for 32 bytes, so that a full table is reported before a
  // bad key type.
  if (const std::int32_t s = keys.store(nullptr, 0, 0, &index, kLongestKey); s != QN_OK) {
    return s;
  }
  const auto i = static_cast<std::int32_t>(index);
  const std::uint32_t length = core::key_length(static_cast<std::uint32_t>(key_type));
  if (length == 0 || !keys.set_length(i, length) ||
      !keys.set_type(i, static_cast<std::uint32_t>(key_type))) {
    keys.remove(i);
    return QN_BAD_ARGUMENT;
  }
  // The output goes straight into the slot, so there is no second copy of the key here to wipe.
  const std::int32_t status =
      QN_pbkdf2(passphrase, passphrase_length, salt, salt_length, kPassphraseKeyIterations,
                static_cast<std::int32_t>(length), hash_id, &core::library_table(), keys.bytes(i));
  if (status != QN_OK) {
    keys.remove(i);
    return status;
  }
  *slot = index;
  return QN_OK;
}

}  // namespace quillon::keys
