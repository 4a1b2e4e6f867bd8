// vaulder_object_version: the metadata and datastream digests and their signatures.
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object_version.h"
#include "engine/records/record_signature.h"

namespace {

using hash_reference = vaulder_digital_signature::hash_reference;

// Feeds the buffer's bytes alone, without a length. A prefix added here would change both digests
// and break signatures made before.
void hash_buffer(vaulder_crypto_manager& manager, const hash_reference& hash,
                 const ClearBuffer& buffer) {
  manager.hash_chunk(hash, buffer.GetData(), buffer.GetSize());
}

}  // namespace

// Hashes the metadata in encrypted form, so its signature can be checked without the object key,
// and rewrapping the keys leaves the digest as it is.
void vaulder_object_version::get_metadata_digest(vaulder_crypto_manager& manager, int32_t level,
                                                 ClearBuffer& digest) const {
  hash_reference hash;
  manager.initialize_hash(level, hash);
  hash_buffer(manager, hash, encrypted_metadata_);
  manager.finalize_hash(hash, digest);
}

void vaulder_object_version::calculate_datastream_digest(vaulder_crypto_manager& manager,
                                                         int32_t level,
                                                         const vaulder_object_version* previous,
                                                         ClearBuffer& digest) const {
  // Without this stop, a delta hashed with no parent would get a digest built just like that of a
  // full version.
  require_previous(previous, "vaulder_object_version::calculate_datastream_digest");
  hash_reference hash;
  manager.initialize_hash(level, hash);
  // This version comes first, its parent second. For a complete delta with buffers "A" and "B" on
  // a complete parent with "C" and "D", the feed is 1, A, B, 1, C, D and then the parent's
  // signature.
  for (const vaulder_object_version* version : {this, previous}) {
    // A full version passes null and ends with its own three parts.
    if (version == nullptr) continue;
    // Turned into one byte of 1 or 0, so the digest does not depend on how a bool is stored.
    const uint8_t complete = version->complete_ ? 1 : 0;
    manager.hash_chunk(hash, &complete, 1);
    hash_buffer(manager, hash, version->first_completion_buffer_);
    hash_buffer(manager, hash, version->second_completion_buffer_);
    // This version's own signature is made from the digest and cannot be part of it. The parent's
    // is, so the parent has to be signed first, and signing it again breaks the signatures of the
    // deltas built on it.
    if (version == previous) version->datastream_signature_.hash_into(manager, hash);
  }
  manager.finalize_hash(hash, digest);
}

void vaulder_object_version::sign_metadata(vaulder_crypto_manager& manager, vaulder_user& user,
                                           platform::Clock& clock) {
  ClearBuffer digest;
  // The signer's security level picks the hash.
  get_metadata_digest(manager, user.get_security_level(), digest);
  vaulder::sign_record(manager, user, digest, metadata_signature_, clock);
}

void vaulder_object_version::sign_datastream(vaulder_crypto_manager& manager, vaulder_user& user,
                                             const vaulder_object_version* previous,
                                             platform::Clock& clock) {
  // The digest method checks this as well, but here the fatal report names the method that the
  // caller used.
  require_previous(previous, "vaulder_object_version::sign_datastream");
  ClearBuffer digest;
  calculate_datastream_digest(manager, user.get_security_level(), previous, digest);
  vaulder::sign_record(manager, user, digest, datastream_signature_, clock);
}

bool vaulder_object_version::verify_metadata_signature(vaulder_crypto_manager& manager,
                                                       const vaulder_user& signer) {
  // The digest is built in a callback, for the level that verify_record_signature passes in.
  return vaulder::verify_record_signature(
      manager, metadata_signature_, signer,
      [&](int32_t level, ClearBuffer& digest) { get_metadata_digest(manager, level, digest); },
      "vaulder_object_version::verify_metadata_signature");
}

bool vaulder_object_version::verify_datastream_signature(vaulder_crypto_manager& manager,
                                                         const vaulder_user& signer,
                                                         const vaulder_object_version* previous) {
  // Checked up front, as otherwise a missing parent would only show if the callback were reached.
  require_previous(previous, "vaulder_object_version::verify_datastream_signature");
  return vaulder::verify_record_signature(
      manager, datastream_signature_, signer,
      [&](int32_t level, ClearBuffer& digest) {
        calculate_datastream_digest(manager, level, previous, digest);
      },
      "vaulder_object_version::verify_datastream_signature");
}

bool vaulder_object_version::verify_metadata_signature_with_caching(vaulder_crypto_manager& manager,
                                                                    const vaulder_user& signer,
                                                                    vaulder_user& verifying,
                                                                    bool* changed) {
  // The two users have separate roles: the signer's public key checks the signature, while the
  // verifying user's key covers the cached answer. The tests pass bob and carol.
  return vaulder::verify_record_signature_with_caching(
      manager, metadata_signature_, signer, verifying, changed,
      [&](int32_t level, ClearBuffer& digest) { get_metadata_digest(manager, level, digest); },
      "vaulder_object_version::verify_metadata_signature_with_caching");
}

bool vaulder_object_version::verify_datastream_signature_with_caching(
    vaulder_crypto_manager& manager, const vaulder_user& signer,
    const vaulder_object_version* previous, vaulder_user& verifying, bool* changed) {
  // Runs before the cache is consulted, so a delta without its parent stops here even when a
  // cached answer exists.
  require_previous(previous, "vaulder_object_version::verify_datastream_signature_with_caching");
  return vaulder::verify_record_signature_with_caching(
      manager, datastream_signature_, signer, verifying, changed,
      [&](int32_t level, ClearBuffer& digest) {
        // The parent's state is part of this digest, so a cached answer also has to fail once the
        // parent changes; the tamper tests expect that.
        calculate_datastream_digest(manager, level, previous, digest);
      },
      "vaulder_object_version::verify_datastream_signature_with_caching");
}
