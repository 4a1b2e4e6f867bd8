// vaulder_digital_signature: a signer's signature over a data digest together with the
// signer's identity, a kind number and a time, with an optional cached verification.
//
// Serialized form (class tag 26, versions 2..2), members in this order:
//   set               bool
//   signer name       string
//   signer office     string
//   key index         varint32 (signed; the signer's key set whose signing key signed)
//   kind              varint32 (signed; chosen by the signing record)
//   time              time (8 bytes)
//   signature         ClearBuffer (embedded object, tag 89)
//   cache key index   varint32 (signed; -1: no cached verification)
//   cache value       ClearBuffer
//
// Signed message H: the hash of the signer's security level over signer name bytes, office
// name bytes (no length, no terminator), key index (4 bytes LE), kind (4 bytes LE), time
// (8 bytes LE) and the data digest. The cache members are not signed: the cache value is the
// HMAC under the verifying user's cached-verification key over H, then the signature bytes.
//
// Not locked: one thread at a time, under the engine client's lock.
#ifndef ENGINE_OBJECTS_DIGITAL_SIGNATURE_H
#define ENGINE_OBJECTS_DIGITAL_SIGNATURE_H

#include <cstdint>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"

class vaulder_digital_signature
    : public vaulder::serialized_class<vaulder_digital_signature, 26, 2, 2> {
 public:
  using asymmetric_reference = vaulder::crypto::reference<vaulder::crypto::asymmetric_key_data>;
  using symmetric_reference = vaulder::crypto::reference<vaulder::crypto::symmetric_key_data>;
  using hash_reference = vaulder::crypto::reference<vaulder::crypto::hash_context_data>;

  vaulder_digital_signature() = default;
  // Every member, the base's version and the cache members included.
  vaulder_digital_signature(const vaulder_digital_signature&) = default;
  vaulder_digital_signature& operator=(const vaulder_digital_signature&) = default;
  ~vaulder_digital_signature() override = default;

  // Back to the values after construction (buffers wiped).
  void clear();

  // Fills every signed member, drops any cached verification and signs H at `level` with
  // `signing_key`.
  void sign(vaulder_crypto_manager& manager, const std::string& signer_name, int32_t level,
            const asymmetric_reference& signing_key, int32_t key_index,
            const std::string& signer_office_name, int64_t time, const ClearBuffer& data_digest,
            int32_t kind);
  // True when the signature verifies under the signer's public key; false is logged.
  [[nodiscard]] bool verify(vaulder_crypto_manager& manager, int32_t level,
                            const ClearBuffer& signing_public_key, const ClearBuffer& data_digest);
  // Answers from the cached verification when it was made under `cache_key_index` and still
  // matches; otherwise verifies in full and, when the signature holds, stores a new cache
  // value under `cache_key` and sets `*changed` (the caller then stores the record again).
  [[nodiscard]] bool verify_with_caching(vaulder_crypto_manager& manager,
                                         const symmetric_reference& cache_key,
                                         int32_t cache_key_index, bool* changed, int32_t level,
                                         const ClearBuffer& signing_public_key,
                                         const ClearBuffer& data_digest);
  // Feeds signer name, office name, key index, kind, time and the signature bytes into the
  // caller's hash context, for records whose own digest covers a signature.
  void hash_into(vaulder_crypto_manager& manager, const hash_reference& hash) const;

  std::string get_signer_name() const { return signer_name_; }
  // The time as DateTimeFormat text.
  std::string get_time_text() const;

  bool is_set() const { return set_; }
  const std::string& get_signer_office_name() const { return signer_office_name_; }
  int32_t get_key_index() const { return key_index_; }
  int32_t get_kind() const { return kind_; }
  int64_t get_time() const { return time_; }
  const ClearBuffer& get_signature() const { return signature_; }
  int32_t get_cache_key_index() const { return cache_key_index_; }
  const ClearBuffer& get_cache_value() const { return cache_value_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  // H for `data_digest`, with the hash of `level`.
  void signed_message(vaulder_crypto_manager& manager, int32_t level,
                      const ClearBuffer& data_digest, ClearBuffer& h) const;
  // The identity fields of the signed message, in their signed order.
  void hash_identity(vaulder_crypto_manager& manager, const hash_reference& hash) const;
  // The key index, kind and time as hash_identity feeds them, after the two names.
  void identity_fields(uint8_t (&fields)[16]) const;
  // The cache value for H and the signature under `cache_key`.
  void cache_value(vaulder_crypto_manager& manager, const symmetric_reference& cache_key,
                   const ClearBuffer& h, ClearBuffer& value) const;

  bool set_ = false;
  std::string signer_name_;
  std::string signer_office_name_;
  int32_t key_index_ = -1;
  int32_t kind_ = 0;
  int64_t time_ = 0;
  ClearBuffer signature_;
  int32_t cache_key_index_ = -1;
  ClearBuffer cache_value_;
};

#endif  // ENGINE_OBJECTS_DIGITAL_SIGNATURE_H
