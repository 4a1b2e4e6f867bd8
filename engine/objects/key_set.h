// vaulder_key_set: one generation of a user's working keys: a signing and an encryption key
// pair of the user's security level (private keys as engine user blobs wrapped under the
// master keys), three symmetric keys for the user's own data wrapped under a check key K
// that only the encryption key opens, the key set's identity, and the signatures users have
// put on its public part.
//
// Serialized form (class tag 25, versions 2..2), members in this order (buffers are
// embedded ClearBuffers, tag 89):
//    1 set                         bool
//    2 signing key lost            bool
//    3 user name                   string
//    4 office name                 string
//    5 timestamp                   varint64 (server time of acceptance; 0 until then)
//    6 key index                   varint32 (signed)
//    7 expiry months               varint32 (signed; -1: none)
//    8 creation time               time (8 bytes)
//    9 signing public key          ClearBuffer
//   10 signing private key         ClearBuffer (user blob under the signing master key)
//   11 encryption public key       ClearBuffer
//   12 encryption private key      ClearBuffer (user blob under the encryption master key)
//   13 check key                   embedded shared_key (tag 90): K shared with member 11
//   14 private-data key            ClearBuffer (wrapped under K)
//   15 local-database key          ClearBuffer (wrapped under K)
//   16 cached-verification key     ClearBuffer (wrapped under K)
//   17 signatures                  object array (tag 26), sorted by signer, one per signer
// The six key handles are not serialized: empty after construction and after every read.
//
// Digest (get_digest): the hash of the given level over user name bytes, office name bytes,
// key index (4 bytes LE), expiry months (4 bytes LE), creation time (8 bytes LE), signing
// public key and encryption public key. Fingerprint: SHA-1 of the digest.
//
// Not locked: one thread at a time, under the engine client's lock.
#ifndef ENGINE_OBJECTS_KEY_SET_H
#define ENGINE_OBJECTS_KEY_SET_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/owned_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/crypto/shared_key.h"
#include "engine/objects/digital_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class vaulder_master_keys;

class vaulder_key_set : public vaulder::serialized_class<vaulder_key_set, 25, 2, 2> {
 public:
  using asymmetric_reference = vaulder::crypto::reference<vaulder::crypto::asymmetric_key_data>;
  using symmetric_reference = vaulder::crypto::reference<vaulder::crypto::symmetric_key_data>;

  vaulder_key_set() = default;
  // A full copy: private parts, check key and deep copies of the signatures; the handles
  // are copied as handles.
  vaulder_key_set(const vaulder_key_set& other) = default;
  vaulder_key_set& operator=(const vaulder_key_set& other) = default;
  ~vaulder_key_set() override = default;

  // The public copy: flags, names, timestamp, key index, expiry months, creation time, both
  // public keys and the signatures go to `target`, whose handles are reset and whose private
  // members stay as they were.
  void copy_to(vaulder_key_set& target) const;
  // Equal in set, names, timestamp, key index, expiry months, creation time, public keys,
  // private blobs, check key and the three wrapped keys (not the lost flag, not signatures).
  bool operator==(const vaulder_key_set& other) const;
  bool operator!=(const vaulder_key_set& other) const { return !(*this == other); }
  // Equal in set, names, timestamp, key index, expiry months, creation time and public keys.
  [[nodiscard]] bool is_same_public_key(const vaulder_key_set& other) const;

  // A new key set under `master_keys`, whose signing and encryption master keys must be open.
  void generate(vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys,
                const std::string& user_name, const std::string& office_name, int32_t key_index,
                int32_t expiry_months, platform::Clock& clock = platform::SystemClock());
  // Moves the private blobs from the old to the new master keys. When either lacks its
  // signing master key, the signing key is lost: its blob is wiped and the signatures go.
  void change_master_key(vaulder_crypto_manager& manager, const vaulder_master_keys& old_keys,
                         const vaulder_master_keys& new_keys);

  // After the user's encryption master key was recovered without its signing master key:
  // drops every cached key handle and marks the signing key lost, so that the key set can
  // no longer sign.
  void mark_signing_key_lost();

  const asymmetric_reference& get_signing_key(vaulder_crypto_manager& manager,
                                              const vaulder_master_keys& master_keys);
  const asymmetric_reference& get_signing_key() const;
  const asymmetric_reference& get_encryption_key(vaulder_crypto_manager& manager,
                                                 const vaulder_master_keys& master_keys);
  const symmetric_reference& get_private_data_symmetric_key(vaulder_crypto_manager& manager,
                                                            const vaulder_master_keys& master_keys);
  const symmetric_reference& get_local_database_symmetric_key(
      vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys);
  const symmetric_reference& get_cached_verification_symmetric_key(
      vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys);
  const ClearBuffer& get_signing_public_key() const;
  const ClearBuffer& get_encryption_public_key() const;

  void get_digest(vaulder_crypto_manager& manager, int32_t level, ClearBuffer& digest) const;
  void get_fingerprint(vaulder_crypto_manager& manager, int32_t level, std::string& hex_text,
                       std::string& word_text) const;

  // The expiry date under `month_limit` (-1: none) lowered to the key set's own lifetime:
  // local midnight of the creation date that many months on.
  void get_expiry_date(int32_t month_limit, bool* has_expiry, int64_t* expiry_date) const;
  [[nodiscard]] bool is_expired(int32_t month_limit,
                                platform::Clock& clock = platform::SystemClock()) const;

  // The signature of `signer_name` (still owned by the key set); it must exist.
  vaulder_digital_signature* get_signature(const std::string& signer_name) const;
  // Takes `signature` over, replacing an earlier one of the same signer.
  void add_signature(std::unique_ptr<vaulder_digital_signature> signature);

  bool is_set() const { return set_; }
  bool is_signing_key_lost() const { return signing_key_lost_; }
  const std::string& get_user_name() const { return user_name_; }
  const std::string& get_office_name() const { return office_name_; }
  int64_t get_timestamp() const { return timestamp_; }
  void set_timestamp(int64_t timestamp) { timestamp_ = timestamp; }
  int32_t get_key_index() const { return key_index_; }
  int32_t get_expiry_months() const { return expiry_months_; }
  int64_t get_creation_time() const { return creation_time_; }
  const std::vector<std::unique_ptr<vaulder_digital_signature>>& get_signatures() const {
    return signatures_;
  }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  friend class vaulder_key_set_test_peer;

  void require_set(const char* function) const;
  void reset_handles();
  // Opens the encryption key and K from the stored blobs.
  void open_encryption_key(vaulder_crypto_manager& manager, const vaulder_master_keys& master_keys);
  const symmetric_reference& get_wrapped_symmetric_key(vaulder_crypto_manager& manager,
                                                       const vaulder_master_keys& master_keys,
                                                       const ClearBuffer& wrapped,
                                                       symmetric_reference& handle,
                                                       const char* function);

  bool set_ = false;
  bool signing_key_lost_ = false;
  std::string user_name_;
  std::string office_name_;
  int64_t timestamp_ = 0;
  int32_t key_index_ = -1;
  int32_t expiry_months_ = -1;
  int64_t creation_time_ = 0;
  ClearBuffer signing_public_key_;
  ClearBuffer signing_private_key_;
  ClearBuffer encryption_public_key_;
  ClearBuffer encryption_private_key_;
  vaulder::crypto::shared_key check_key_;
  ClearBuffer private_data_key_;
  ClearBuffer local_database_key_;
  ClearBuffer cached_verification_key_;
  vaulder::owned_array<vaulder_digital_signature> signatures_;

  asymmetric_reference signing_handle_;
  asymmetric_reference encryption_handle_;
  symmetric_reference check_key_handle_;
  symmetric_reference private_data_handle_;
  symmetric_reference local_database_handle_;
  symmetric_reference cached_verification_handle_;
};

#endif  // ENGINE_OBJECTS_KEY_SET_H
