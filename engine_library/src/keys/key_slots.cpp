#include "keys/key_slots.h"

#include "core/callbacks.h"
#include "quillon.h"

namespace qn::keys {

std::int32_t export_key(const core::KeySlotTable& keys, std::int32_t wrapping_slot,
                        std::int32_t key_slot, std::uint8_t* out) {
  const std::uint32_t wrapping_length = keys.length(wrapping_slot);
  if (wrapping_length > kMaxWrappingKeyLength) return QN_BAD_ARGUMENT;
  return pad_and_wrap(keys.type(wrapping_slot), keys.bytes(wrapping_slot), wrapping_length,
                      keys.bytes(key_slot), keys.length(key_slot), out);
}

std::int32_t import_key(core::KeySlotTable& keys, std::int32_t wrapping_slot,
                        const std::uint8_t* wrapped, std::uint32_t length, std::uint32_t key_type,
                        std::uint32_t* slot) {
  const std::uint32_t wrapping_length = keys.length(wrapping_slot);
  if (wrapping_length > kMaxWrappingKeyLength) return QN_BAD_ARGUMENT;
  std::uint32_t index = 0;
  if (const std::int32_t s = keys.store(nullptr, 0, key_type, &index, length); s != QN_OK) {
    return s;
  }
  const auto i = static_cast<std::int32_t>(index);
  std::uint8_t* block = keys.bytes(i);
  std::size_t plain = 0;
  std::int32_t status = unwrap_and_unpad(keys.type(wrapping_slot), keys.bytes(wrapping_slot),
                                         wrapping_length, wrapped, length, block, block, &plain);
  if (status == QN_OK && !keys.set_length(i, static_cast<std::uint32_t>(plain))) {
    status = QN_BAD_ARGUMENT;
  }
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
  if (const std::int32_t s = keys.store(nullptr, 0, 0, &index, kLongestKey); s != QN_OK) {
    return s;
  }
  const auto i = static_cast<std::int32_t>(index);
  const std::uint32_t length = symmetric_key_length(key_type);
  if (length == 0 || !keys.set_length(i, length) ||
      !keys.set_type(i, static_cast<std::uint32_t>(key_type))) {
    keys.remove(i);
    return QN_BAD_ARGUMENT;
  }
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

}  // namespace qn::keys
