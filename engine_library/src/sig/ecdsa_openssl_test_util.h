// ECDSA keys and signatures moved between our forms and OpenSSL (test oracle only).
#ifndef QUILLON_SIG_ECDSA_OPENSSL_TEST_UTIL_H
#define QUILLON_SIG_ECDSA_OPENSSL_TEST_UTIL_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

#include "ec/curve.h"
#include "math/bigint.h"
#include "rsa/rsa_openssl_test_util.h"

namespace quillon::sig::testing {

using Bytes = std::vector<uint8_t>;
using rsa::testing::CtxPtr;
using rsa::testing::PkeyPtr;

// An OpenSSL key pair on the curve (by its FIPS 186 name) from the private scalar d and the public
// key part x | y.
inline PkeyPtr openssl_ec_key(const ec::Curve& curve, const math::BigInt& d,
                              const Bytes& key_part) {
  // OpenSSL takes a public point as one octet string, where the leading 04 marks the uncompressed
  // form. The key part follows unchanged, so coordinates of 32 bytes give a string of 65.
  Bytes encoded = {0x04};
  encoded.insert(encoded.end(), key_part.begin(), key_part.end());
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  BIGNUM* priv = rsa::testing::to_bn(d);
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, curve.params().name, 0);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, priv);
  // The builder keeps pointers to what is pushed, not copies, so encoded and priv must both
  // outlive OSSL_PARAM_BLD_to_param below; freeing either sooner would leave it reading dead
  // memory.
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  // Null makes EVP_PKEY_fromdata allocate the key; the PkeyPtr returned at the end then owns it.
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY_fromdata_init(ctx.get());
  EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_KEYPAIR, params);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_clear_free(priv);
  return PkeyPtr(pkey);
}

// r | s (each `half` bytes) to DER, and back.
inline Bytes to_der(const Bytes& rs) {
  const size_t half = rs.size() / 2;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  // set0 hands both new BIGNUMs to sig, so ECDSA_SIG_free releases them too and they must not be
  // freed separately.
  ECDSA_SIG_set0(sig, BN_bin2bn(rs.data(), static_cast<int>(half), nullptr),
                 BN_bin2bn(rs.data() + half, static_cast<int>(half), nullptr));
  // A null der makes i2d_ECDSA_SIG allocate the buffer itself, hence the copy into out and the
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int len = i2d_ECDSA_SIG(sig, &der);
  Bytes out(der, der + len);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

// DER integers carry no fixed width, so each number is padded back to `half` bytes: an r of 31
// significant bytes with half = 32 gets one leading zero.
inline Bytes from_der(const Bytes& der, size_t half) {
  // d2i_ECDSA_SIG advances the pointer it is given, so it gets a separate variable.
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  Bytes rs(2 * half);
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs.data(), static_cast<int>(half));
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs.data() + half, static_cast<int>(half));
  ECDSA_SIG_free(sig);
  return rs;
}

inline bool openssl_verify(EVP_PKEY* pkey, const Bytes& digest, const Bytes& rs) {
  const Bytes der = to_der(rs);
  CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  EVP_PKEY_verify_init(ctx.get());
  // Only 1 means a valid signature; 0 (mismatch) and negative results (errors) both come out as
  // false.
  return EVP_PKEY_verify(ctx.get(), der.data(), der.size(), digest.data(), digest.size()) == 1;
}

inline Bytes openssl_sign(EVP_PKEY* pkey, const Bytes& digest, size_t half) {
  CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  EVP_PKEY_sign_init(ctx.get());
  size_t len = 0;
  // With a null buffer the call only reports an upper bound for the DER length. The second call
  // sets len to the length really written, and der is cut to that before it is parsed.
  EVP_PKEY_sign(ctx.get(), nullptr, &len, digest.data(), digest.size());
  Bytes der(len);
  EVP_PKEY_sign(ctx.get(), der.data(), &len, digest.data(), digest.size());
  der.resize(len);
  return from_der(der, half);
}

}  // namespace quillon::sig::testing

#endif  // QUILLON_SIG_ECDSA_OPENSSL_TEST_UTIL_H
