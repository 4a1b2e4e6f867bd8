// Moves RSA keys between our records and OpenSSL (test oracle only).
#ifndef QUILLON_RSA_RSA_OPENSSL_TEST_UTIL_H
#define QUILLON_RSA_RSA_OPENSSL_TEST_UTIL_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

#include "math/bigint.h"
#include "rsa/rsa_key.h"

namespace quillon::rsa::testing {

// Lets unique_ptr release the handle through OpenSSL's own function, since the type is opaque and
// cannot be deleted.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct CtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// The caller owns the result. The spare byte keeps the buffer from being empty, and only the n
// bytes written are converted.
inline BIGNUM* to_bn(const math::BigInt& v) {
  std::vector<uint8_t> bytes(v.byte_length() + 1);
  const size_t n = v.to_bytes(bytes);
  return BN_bin2bn(bytes.data(), static_cast<int>(n), nullptr);
}

inline math::BigInt from_bn(const BIGNUM* b) {
  std::vector<uint8_t> bytes(BN_num_bytes(b));
  BN_bn2bin(b, bytes.data());
  math::BigInt v;
  (void)v.set_bytes(bytes);
  return v;
}

// An OpenSSL key from our private record (public only when `with_private` is false).
inline PkeyPtr to_openssl(const PrivateKey& key, bool with_private = true) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  // The builder keeps pointers to the pushed numbers until OSSL_PARAM_BLD_to_param copies them
  // out, so they must all live until then.
  std::vector<BIGNUM*> owned;
  auto push = [&](const char* name, const math::BigInt& v) {
    owned.push_back(to_bn(v));
    OSSL_PARAM_BLD_push_BN(bld, name, owned.back());
  };
  push(OSSL_PKEY_PARAM_RSA_N, key.n);
  push(OSSL_PKEY_PARAM_RSA_E, math::BigInt::from_u64(key.e));
  if (with_private) {
    push(OSSL_PKEY_PARAM_RSA_D, key.d);
    push(OSSL_PKEY_PARAM_RSA_FACTOR1, key.p);
    push(OSSL_PKEY_PARAM_RSA_FACTOR2, key.q);
    push(OSSL_PKEY_PARAM_RSA_EXPONENT1, key.dp);
    push(OSSL_PKEY_PARAM_RSA_EXPONENT2, key.dq);
    push(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, key.qinv);
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY_fromdata_init(ctx.get());
  // The selection has to match what was pushed: a key pair with the private numbers, or a public
  // key with n and e alone. The import copies the values, so the parameters can be freed
  // afterwards.
  EVP_PKEY_fromdata(ctx.get(), &pkey, with_private ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                    params);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  // BN_clear_free wipes the numbers before freeing them, as d and the primes are among them.
  for (BIGNUM* b : owned) BN_clear_free(b);
  // pkey stays null when the import fails, and the returned pointer is then empty.
  return PkeyPtr(pkey);
}

// Our private record from an OpenSSL key pair.
inline PrivateKey from_openssl(const EVP_PKEY* pkey) {
  PrivateKey key;
  auto get = [&](const char* name) {
    // A null pointer makes OpenSSL allocate the number, which this lambda then owns and frees
    // after conversion.
    BIGNUM* b = nullptr;
    EVP_PKEY_get_bn_param(pkey, name, &b);
    math::BigInt v = from_bn(b);
    BN_clear_free(b);
    return v;
  };
  // The record holds e in 32 bits, so a key with a larger exponent would lose its high part here.
  key.e = static_cast<uint32_t>(get(OSSL_PKEY_PARAM_RSA_E).low_u64());
  key.n = get(OSSL_PKEY_PARAM_RSA_N);
  key.d = get(OSSL_PKEY_PARAM_RSA_D);
  key.p = get(OSSL_PKEY_PARAM_RSA_FACTOR1);
  key.q = get(OSSL_PKEY_PARAM_RSA_FACTOR2);
  key.dp = get(OSSL_PKEY_PARAM_RSA_EXPONENT1);
  key.dq = get(OSSL_PKEY_PARAM_RSA_EXPONENT2);
  key.qinv = get(OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  // The cache keeps its defaults, so the first private operation on this key prepares it.
  return key;
}

// An OpenSSL key pair of `bits` bits and public exponent `e`.
inline PkeyPtr openssl_generate(unsigned bits, unsigned e) {
  CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  // The context must be initialised for key generation before the size and exponent can be set.
  EVP_PKEY_keygen_init(ctx.get());
  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits));
  BIGNUM* exponent = BN_new();
  BN_set_word(exponent, e);
  // The set1 form copies the exponent, so it stays ours to free.
  EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent);
  BN_free(exponent);
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY_keygen(ctx.get(), &pkey);
  return PkeyPtr(pkey);
}

}  // namespace quillon::rsa::testing

#endif  // QUILLON_RSA_RSA_OPENSSL_TEST_UTIL_H
