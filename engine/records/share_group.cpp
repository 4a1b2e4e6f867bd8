/*
 * Hashes, signs, checks and serializes one named share group. Signing and verifying both build
 * their digest through get_digest, and so through hash_into, which also feeds the collection's
 * digests. A change to the feed therefore changes what existing signatures cover. The signature
 * itself is not fed, since it is made from the digest.
 */
#include "engine/records/share_group.h"

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/record_signature.h"
#include "engine/serialization/serializer.h"

void vaulder_share_group::hash_into(vaulder_crypto_manager& manager,
                                    const hash_reference& hash) const {
  manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(name_.data()),
                     static_cast<uint32_t>(name_.size()));
  // The flag becomes a plain 1 or 0 so that the hashed byte does not depend on how bool is stored.
  const uint8_t covered = covered_ ? 1 : 0;
  manager.hash_chunk(hash, &covered, 1);
  share_list_.hash_into(manager, hash);
}

void vaulder_share_group::get_digest(vaulder_crypto_manager& manager, int32_t level,
                                     ClearBuffer& digest) const {
  hash_reference hash;
  manager.initialize_hash(level, hash);
  hash_into(manager, hash);
  manager.finalize_hash(hash, digest);
}

void vaulder_share_group::sign(vaulder_crypto_manager& manager, vaulder_user& user,
                               platform::Clock& clock) {
  ClearBuffer digest;
  get_digest(manager, user.get_security_level(), digest);
  vaulder::sign_record(manager, user, digest, signature_, clock);
}

bool vaulder_share_group::verify_signature(vaulder_crypto_manager& manager,
                                           vaulder_record_database& database,
                                           const std::optional<std::string>& expected_signer) {
  static constexpr char kMethod[] = "vaulder_share_group::verify_signature";
  // A malformed list is refused before the database is asked for a signer.
  if (!share_list_.check_received()) {
    vaulder::WriteLogLine("vaulder_share_group::verify_signature: invalid share list");
    return false;
  }
  const std::unique_ptr<vaulder_user> signer =
      vaulder::find_record_signer(database, signature_.get_signer_name(), expected_signer, kMethod);
  if (signer == nullptr) return false;
  // The digest is built in a callback because its level is handed over by verify_record_signature
  // and is not known here.
  return vaulder::verify_record_signature(
      manager, signature_, *signer,
      [&](int32_t level, ClearBuffer& digest) { get_digest(manager, level, digest); }, kMethod);
}

void vaulder_share_group::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(name_);
  serializer.bufferize(covered_);
  serializer.bufferize(share_list_);
  serializer.bufferize(signature_);
}
