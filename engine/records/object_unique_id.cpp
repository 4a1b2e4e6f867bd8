/*
 * Makes, copies, serializes and shortens the digest that identifies an object. make fills the
 * bytes through the manager's hash, and get_approximation folds them to 32 bits, but only while
 * the null flag is clear.
 */
#include "engine/records/object_unique_id.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/serializer.h"

void vaulder_object_unique_id::copy_to(vaulder_object_unique_id& target) const {
  if (&target == this) return;
  target.null_ = null_;
  target.id_ = id_;
}

void vaulder_object_unique_id::set_null() {
  id_.Clear();
  null_ = true;
}

void vaulder_object_unique_id::make(vaulder_crypto_manager& manager, int32_t level,
                                    const std::vector<std::string>& texts) {
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hash_context_data> hash;
  manager.initialize_hash(level, hash);
  // Text boundaries leave no trace: "ab", "c" and "a", "bc" give the same id.
  for (const std::string& text : texts) {
    manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<uint32_t>(text.size()));
  }
  manager.finalize_hash(hash, id_);
}

uint32_t vaulder_object_unique_id::get_approximation() const {
  const uint32_t size = id_.GetSize();
  // A multiple of 4 keeps the last four-byte load inside the buffer.
  if (null_ || size == 0 || size % 4 != 0) {
    VAULDER_FATAL("vaulder_object_unique_id::get_approximation");
  }
  uint32_t approximation = 0;
  // Words 1 and 3 give 2; two equal words cancel out.
  for (uint32_t i = 0; i < size; i += 4)
    approximation ^= vaulder::byte_order::load_le32(id_.GetData() + i);
  return approximation;
}

void vaulder_object_unique_id::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(null_);
  serializer.bufferize(id_);
}
