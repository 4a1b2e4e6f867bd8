/*
 * Keeps one signed settings record and gives it copying, hashing, signing, checking and
 * serialization. sign and verify_signature both take their bytes from get_digest, so a change
 * there alters both sides at once and stops older signatures from verifying. Both look at set_
 * first, but sign treats an unset record as a broken invariant while verify_signature just answers
 * false.
 */
#include "engine/records/office_data.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/record_signature.h"
#include "engine/serialization/byte_order.h"
#include "engine/serialization/serializer.h"

void vaulder_office_data::clear() {
  set_ = false;
  security_level_ = -1;
  data_.Clear();
  signature_.clear();
}

void vaulder_office_data::copy_from(const vaulder_office_data& other) {
  // Without this check a self-copy would wipe its own source in clear() before reading it.
  if (&other == this) return;
  clear();
  set_ = other.set_;
  security_level_ = other.security_level_;
  data_ = other.data_;
  signature_ = other.signature_;
}

void vaulder_office_data::get_digest(vaulder_crypto_manager& manager, ClearBuffer& digest) const {
  vaulder_digital_signature::hash_reference hash;
  manager.initialize_sha1_hash(hash);
  // The level has a fixed width of four bytes, so level 2 is hashed as 02 00 00 00 and the data
  // always starts at the fifth byte.
  uint8_t level[4];
  vaulder::byte_order::store_le32(level, static_cast<uint32_t>(security_level_));
  manager.hash_chunk(hash, level, sizeof level);
  manager.hash_chunk(hash, data_.GetData(), data_.GetSize());
  manager.finalize_hash(hash, digest);
}

void vaulder_office_data::sign(vaulder_crypto_manager& manager, vaulder_user& user,
                               platform::Clock& clock) {
  if (!set_) VAULDER_FATAL("vaulder_office_data::sign");
  ClearBuffer digest;
  get_digest(manager, digest);
  vaulder::sign_record(manager, user, digest, signature_, clock);
}

bool vaulder_office_data::verify_signature(vaulder_crypto_manager& manager,
                                           vaulder_record_database& database,
                                           const std::optional<std::string>& expected_signer) {
  static constexpr char kMethod[] = "vaulder_office_data::verify_signature";
  if (!set_) return false;
  const std::unique_ptr<vaulder_user> signer =
      vaulder::find_record_signer(database, signature_.get_signer_name(), expected_signer, kMethod);
  if (signer == nullptr) return false;
  // The callback ignores its int32_t argument because get_digest gives the same SHA-1 digest at
  // every level.
  return vaulder::verify_record_signature(
      manager, signature_, *signer,
      [&](int32_t, ClearBuffer& digest) { get_digest(manager, digest); }, kMethod);
}

void vaulder_office_data::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(set_);
  serializer.bufferize(security_level_);
  serializer.bufferize(data_);
  serializer.bufferize(signature_);
}
