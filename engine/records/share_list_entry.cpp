/*
 * Feeds one member to a caller's digest and passes the same two fields, name first, through the
 * serializer in either direction.
 */
#include "engine/records/share_list_entry.h"

#include "engine/crypto/crypto_manager.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/serializer.h"

void vaulder_object_share_list_entry::hash_into(
    vaulder_crypto_manager& manager,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::hash_context_data>& hash)
    const {
  manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(user_name_.data()),
                     static_cast<uint32_t>(user_name_.size()));
  uint8_t word[4];
  // Clearing bit 31 makes 0xFFF and 0x80000FFF feed the same bytes, FF 0F 00 00.
  vaulder::byte_order::store_le32(word, permissions_ & 0x7FFFFFFFu);
  manager.hash_chunk(hash, word, sizeof word);
}

void vaulder_object_share_list_entry::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(user_name_);
  serializer.bufferize(permissions_);
}
