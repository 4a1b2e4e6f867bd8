// vaulder_key_set: making the keys, moving them between master keys, opening them, and the
// digest and fingerprint of the public part.
#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/key_fingerprint.h"
#include "engine/objects/key_set.h"
#include "engine/objects/master_keys.h"
#include "engine/serialization/byte_order.h"

// Both master keys are used here to wrap the new private keys. All six handles are open
// afterwards, so the getters can serve the new keys without opening a blob.
void vaulder_key_set::generate(vaulder_crypto_manager& manager,
                               const vaulder_master_keys& master_keys, const std::string& user_name,
                               const std::string& office_name, int32_t key_index,
                               int32_t expiry_months, platform::Clock& clock) {
  set_ = true;
  signing_key_lost_ = false;
  user_name_ = user_name;
  office_name_ = office_name;
  key_index_ = key_index;
  expiry_months_ = expiry_months;
  creation_time_ = clock.Now();
  // Releases the handles of any earlier generation before new keys are made into the same members.
  reset_handles();
  manager.make_asymmetric_key(master_keys.get_signing_master_key(), signing_public_key_,
                              signing_private_key_, signing_handle_);
  // This overload also creates K: check_key_ receives its stored form and check_key_handle_ the
  // open key. The loop below needs both this encryption handle and K, so it has to follow.
  manager.make_asymmetric_key(master_keys.get_encryption_master_key(), encryption_public_key_,
                              encryption_private_key_, encryption_handle_, check_key_,
                              check_key_handle_);
  // Pairs each stored key with its handle, so that the three symmetric keys go through identical
  // steps.
  struct {
    ClearBuffer* wrapped;
    symmetric_reference* handle;
  } const keys[] = {{&private_data_key_, &private_data_handle_},
                    {&local_database_key_, &local_database_handle_},
                    {&cached_verification_key_, &cached_verification_handle_}};
  for (const auto& key : keys) {
    manager.make_symmetric_key(encryption_handle_, *key.handle);
    // Only the form wrapped under K is stored. Opening the encryption key later therefore gives
    // access to all three keys.
    manager.encrypt_symmetric_key_with_symmetric_key(check_key_handle_, *key.handle, *key.wrapped);
  }
  // The old signatures were made on the previous public part and do not apply to the new one.
  signatures_.clear();
}

// Only the wrapping of the private blobs changes. The key pairs, K and the three keys under K stay
// the same, so the public part keeps its digest and handles already open remain usable.
void vaulder_key_set::change_master_key(vaulder_crypto_manager& manager,
                                        const vaulder_master_keys& old_keys,
                                        const vaulder_master_keys& new_keys) {
  require_set("vaulder_key_set::change_master_key");
  ClearBuffer rewrapped;
  // A signing key that is already lost stays lost, and there is no blob to move for it.
  if (!signing_key_lost_) {
    if (!old_keys.is_signing_master_key_missing() && !new_keys.is_signing_master_key_missing()) {
      manager.rewrap_asymmetric_key(old_keys.get_signing_master_key(),
                                    new_keys.get_signing_master_key(), signing_private_key_,
                                    rewrapped);
      // The result is built in a separate buffer and then assigned, so the old blob is not
      // overwritten while it is being read.
      signing_private_key_ = rewrapped;
    } else {
      // Without both signing master keys the blob cannot be moved to the new wrapping. Only the
      // signing handle is reset, since the encryption side carries on below.
      signing_key_lost_ = true;
      signing_private_key_.Clear();
      signing_handle_.reset();
      signatures_.clear();
    }
  }
  // Runs in both cases above: losing the signing key does not cost the user access to encrypted
  // data.
  manager.rewrap_asymmetric_key(old_keys.get_encryption_master_key(),
                                new_keys.get_encryption_master_key(), encryption_private_key_,
                                rewrapped);
  encryption_private_key_ = rewrapped;
}

// Opens the key on first use and keeps the handle. While the handle is valid, master_keys is not
// consulted; once it is not, for example after the manager's session was closed and reopened, the
// key is opened again from its blob.
const vaulder_key_set::asymmetric_reference& vaulder_key_set::get_signing_key(
    vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys) {
  static constexpr char kFunction[] = "vaulder_key_set::get_signing_key";
  if (!set_ || signing_key_lost_) VAULDER_FATAL(kFunction);
  if (!signing_handle_.is_valid()) {
    manager.set_asymmetric_key(master_keys.get_signing_master_key(), signing_public_key_,
                               signing_private_key_, signing_handle_);
  }
  return signing_handle_;
}

// Has no manager or master keys to open the blob with, so the key must already be open, through
// generate or the other overload. Otherwise the call is fatal.
const vaulder_key_set::asymmetric_reference& vaulder_key_set::get_signing_key() const {
  if (!set_ || signing_key_lost_ || !signing_handle_.is_valid()) {
    VAULDER_FATAL("vaulder_key_set::get_signing_key");
  }
  return signing_handle_;
}

// One call fills two handles, since K is stored in a form that only the encryption key opens.
void vaulder_key_set::open_encryption_key(vaulder_crypto_manager& manager,
                                          const vaulder_master_keys& master_keys) {
  manager.set_asymmetric_key(master_keys.get_encryption_master_key(), encryption_public_key_,
                             encryption_private_key_, check_key_, check_key_handle_,
                             encryption_handle_);
}

const vaulder_key_set::asymmetric_reference& vaulder_key_set::get_encryption_key(
    vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys) {
  require_set("vaulder_key_set::get_encryption_key");
  if (!encryption_handle_.is_valid()) open_encryption_key(manager, master_keys);
  return encryption_handle_;
}

// Opens as little as possible. After a read all handles are empty, so the first request opens the
// encryption key and K and then unwraps one key; a request for a second key finds K open and only
// unwraps; a repeated request returns at once. The result refers to the member handle, so a later
// reset or reopening shows through it.
const vaulder_key_set::symmetric_reference& vaulder_key_set::get_wrapped_symmetric_key(
    vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys,
    const ClearBuffer& wrapped, symmetric_reference& handle, const char* function) {
  require_set(function);
  if (handle.is_valid()) return handle;
  if (!check_key_handle_.is_valid()) open_encryption_key(manager, master_keys);
  manager.decrypt_symmetric_key_with_symmetric_key(wrapped, check_key_handle_, handle);
  return handle;
}

// This getter and the two below differ only in the blob, the handle and the name reported on
// failure. Each must pass the handle that belongs to its blob, because a valid handle is returned
// without looking at the blob.
const vaulder_key_set::symmetric_reference& vaulder_key_set::get_private_data_symmetric_key(
    vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys) {
  return get_wrapped_symmetric_key(manager, master_keys, private_data_key_, private_data_handle_,
                                   "vaulder_key_set::get_private_data_symmetric_key");
}

const vaulder_key_set::symmetric_reference& vaulder_key_set::get_local_database_symmetric_key(
    vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys) {
  return get_wrapped_symmetric_key(manager, master_keys, local_database_key_,
                                   local_database_handle_,
                                   "vaulder_key_set::get_local_database_symmetric_key");
}

const vaulder_key_set::symmetric_reference& vaulder_key_set::get_cached_verification_symmetric_key(
    vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys) {
  return get_wrapped_symmetric_key(manager, master_keys, cached_verification_key_,
                                   cached_verification_handle_,
                                   "vaulder_key_set::get_cached_verification_symmetric_key");
}

// Reads public members only, so a copy made by copy_to into another key set gives the same digest.
// The timestamp is left out, and setting it does not change the digest. The order of the chunks is
// part of the result.
void vaulder_key_set::get_digest(vaulder_crypto_manager& manager, int32_t level,
                                 ClearBuffer& digest) const {
  require_set("vaulder_key_set::get_digest");
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hash_context_data> hash;
  manager.initialize_hash(level, hash);
  // Fixed little-endian layout, so the digest does not depend on the machine. Key index 0, expiry
  // months -1 and creation time 1700000000 give 00 00 00 00, FF FF FF FF and 00 F1 53 65 00 00 00
  // 00.
  uint8_t fields[16];
  vaulder::byte_order::store_le32(fields, static_cast<uint32_t>(key_index_));
  vaulder::byte_order::store_le32(fields + 4, static_cast<uint32_t>(expiry_months_));
  vaulder::byte_order::store_le64(fields + 8, static_cast<uint64_t>(creation_time_));
  manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(user_name_.data()),
                     static_cast<uint32_t>(user_name_.size()));
  manager.hash_chunk(hash, reinterpret_cast<const uint8_t*>(office_name_.data()),
                     static_cast<uint32_t>(office_name_.size()));
  manager.hash_chunk(hash, fields, sizeof fields);
  manager.hash_chunk(hash, signing_public_key_.GetData(), signing_public_key_.GetSize());
  manager.hash_chunk(hash, encryption_public_key_.GetData(), encryption_public_key_.GetSize());
  manager.finalize_hash(hash, digest);
}

// The level selects the hash of the inner digest, so two people comparing texts must use the same
// level. The outer SHA-1 brings a digest of any level down to the same 20 bytes.
void vaulder_key_set::get_fingerprint(vaulder_crypto_manager& manager, int32_t level,
                                      std::string& hex_text, std::string& word_text) const {
  static constexpr char kFunction[] = "vaulder_key_set::get_fingerprint";
  require_set(kFunction);
  ClearBuffer digest;
  get_digest(manager, level, digest);
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hash_context_data> hash;
  manager.initialize_sha1_hash(hash);
  manager.hash_chunk(hash, digest.GetData(), digest.GetSize());
  ClearBuffer sha1;
  manager.finalize_hash(hash, sha1);
  // The copy below reads exactly 20 bytes, so any other size has to stop here.
  if (sha1.GetSize() != vaulder::kKeyFingerprintSize) VAULDER_FATAL(kFunction);
  uint8_t fingerprint[vaulder::kKeyFingerprintSize];
  // Both text functions take a reference to an array of exactly 20 bytes, which a ClearBuffer
  // cannot bind to.
  for (uint32_t i = 0; i < vaulder::kKeyFingerprintSize; ++i) fingerprint[i] = sha1[i];
  hex_text = vaulder::KeyFingerprintHexText(fingerprint);
  word_text = vaulder::KeyFingerprintWordText(fingerprint);
}
