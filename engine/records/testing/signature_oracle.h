// OpenSSL as the independent check of the engine library's record signatures: the digests
// and signed messages are composed here from their byte rules, and the ECDSA signature
// (r | s) is verified with OpenSSL against the signer's public key blob (method byte, x, y).
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_SIGNATURE_ORACLE_H
#define ENGINE_RECORDS_TESTING_SIGNATURE_ORACLE_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/digital_signature.h"
#include "engine/objects/key_set.h"

namespace vaulder {

namespace records_testing {

using bytes = std::vector<uint8_t>;

// The hash of security level 0, 1, 2: SHA-256, SHA-384, SHA-512.
inline const EVP_MD* level_hash(int32_t level) {
  return level == 0 ? EVP_sha256() : level == 1 ? EVP_sha384() : EVP_sha512();
}

// The curve of a public key blob's method byte: the Koblitz curves of the three levels.
inline const char* curve_of_method(uint8_t method) {
  switch (method) {
    case 120:
      return "sect283k1";
    case 130:
      return "sect409k1";
    case 140:
      return "sect571k1";
    default:
      return nullptr;
  }
}

// OpenSSL's digest `md` of `data`.
inline bytes openssl_digest(const EVP_MD* md, const bytes& data) {
  bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr);
  return out;
}

// Composes the input of a hash field by field, little-endian where the rules say so.
class hash_input {
 public:
  hash_input& text(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
  }
  // Not inlined: g++ 12 at -O3, following a chain of these calls from an empty vector, takes
  // the push_backs for writes past the vector's end.
  [[gnu::noinline]] hash_input& le(uint64_t v, int size) {
    for (int i = 0; i < size; ++i) data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  hash_input& raw(const uint8_t* p, size_t n) {
    data_.insert(data_.end(), p, p + n);
    return *this;
  }
  hash_input& raw(const ClearBuffer& b) { return raw(b.GetData(), b.GetSize()); }
  hash_input& raw(const bytes& b) { return raw(b.data(), b.size()); }

  bytes hash(int32_t level) const { return openssl_digest(level_hash(level), data_); }
  bytes sha1() const { return openssl_digest(EVP_sha1(), data_); }
  const bytes& data() const { return data_; }

 private:
  bytes data_;
};

// A key set's digest: user name, office name, key index (4 bytes), expiry months (4), creation
// time (8), signing public key, encryption public key.
inline bytes key_set_digest(const vaulder_key_set& key_set, int32_t level) {
  return hash_input()
      .text(key_set.get_user_name())
      .text(key_set.get_office_name())
      .le(static_cast<uint32_t>(key_set.get_key_index()), 4)
      .le(static_cast<uint32_t>(key_set.get_expiry_months()), 4)
      .le(static_cast<uint64_t>(key_set.get_creation_time()), 8)
      .raw(key_set.get_signing_public_key())
      .raw(key_set.get_encryption_public_key())
      .hash(level);
}

// The message H a record signature signs: signer name, signer office, key index (4 bytes),
// kind (4), time (8), the data digest.
inline bytes signed_message(const vaulder_digital_signature& signature, const bytes& digest,
                            int32_t level) {
  return hash_input()
      .text(signature.get_signer_name())
      .text(signature.get_signer_office_name())
      .le(static_cast<uint32_t>(signature.get_key_index()), 4)
      .le(static_cast<uint32_t>(signature.get_kind()), 4)
      .le(static_cast<uint64_t>(signature.get_time()), 8)
      .raw(digest)
      .hash(level);
}

// The OpenSSL key of an ECC public key blob (method byte, x, y), or null for another kind of
// blob. The caller frees it with EVP_PKEY_free.
inline EVP_PKEY* openssl_public_key(const ClearBuffer& public_key_blob) {
  if (public_key_blob.GetSize() < 3) return nullptr;
  const char* curve = curve_of_method(public_key_blob[0]);
  if (curve == nullptr) return nullptr;
  bytes point = {0x04};
  point.insert(point.end(), public_key_blob.GetData() + 1,
               public_key_blob.GetData() + public_key_blob.GetSize());
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, curve, 0);
  OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* from = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(from);
  EVP_PKEY_fromdata(from, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(from);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  return key;
}

// An ECDSA signature r | s (two halves of equal length) in OpenSSL's DER form.
inline bytes der_of(const ClearBuffer& signature) {
  const int half = static_cast<int>(signature.GetSize() / 2);
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(signature.GetData(), half, nullptr),
                 BN_bin2bn(signature.GetData() + half, half, nullptr));
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(sig, &der);
  bytes out(der, der + length);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

// True when OpenSSL finds `signature` (r | s) valid for `h` under the public key blob.
inline bool openssl_verifies(const ClearBuffer& public_key_blob, const bytes& h,
                             const ClearBuffer& signature) {
  EVP_PKEY* key = openssl_public_key(public_key_blob);
  if (key == nullptr || signature.GetSize() % 2 != 0) {
    EVP_PKEY_free(key);
    return false;
  }
  const bytes der = der_of(signature);
  EVP_PKEY_CTX* verify = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  EVP_PKEY_verify_init(verify);
  const bool valid = EVP_PKEY_verify(verify, der.data(), der.size(), h.data(), h.size()) == 1;
  EVP_PKEY_CTX_free(verify);
  EVP_PKEY_free(key);
  return valid;
}

}  // namespace records_testing

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_SIGNATURE_ORACLE_H
