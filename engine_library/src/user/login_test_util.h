// Real logins for tests: inner records of ECC and RSA users built with OpenSSL (the public
// point d·G, the RSA key and its serialised forms), wrapped into user blobs by the OpenSSL-only
// blob oracle, and a session logged in with QN_Login.
#ifndef QUILLON_USER_LOGIN_TEST_UTIL_H
#define QUILLON_USER_LOGIN_TEST_UTIL_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/session.h"
#include "ec/curve_params.h"
#include "math/bigint.h"
#include "pk/method_context.h"
#include "pk/session_random.h"
#include "quillon.h"
#include "testing/support/hex.h"
#include "user/blob_test_util.h"

namespace quillon::user::testing {

inline const std::string kUserId = "alice@example.org";
inline const std::string kPassphrase = "correct horse battery";

// Private key length L of an ECC method.
inline std::size_t ecc_length(std::uint8_t method) {
  return (quillon::ec::find_curve_params(method)->field_bits + 7) / 8;
}

// x | y of d·G on the method's curve, each coordinate left-padded to L bytes, by OpenSSL.
inline Bytes openssl_public_point(std::uint8_t method, const Bytes& d) {
  const std::size_t l = ecc_length(method);
  EC_GROUP* group =
      EC_GROUP_new_by_curve_name(EC_curve_nist2nid(quillon::ec::find_curve_params(method)->name));
  BIGNUM* k = BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr);
  EC_POINT* q = EC_POINT_new(group);
  BIGNUM* x = BN_new();
  BIGNUM* y = BN_new();
  EC_POINT_mul(group, q, k, nullptr, nullptr, nullptr);
  EC_POINT_get_affine_coordinates(group, q, x, y, nullptr);
  Bytes out(2 * l);
  BN_bn2binpad(x, out.data(), static_cast<int>(l));
  BN_bn2binpad(y, out.data() + l, static_cast<int>(l));
  BN_free(x);
  BN_free(y);
  EC_POINT_free(q);
  BN_clear_free(k);
  EC_GROUP_free(group);
  return out;
}

// A private scalar below every order of its size: 0x0c, 0x2a, ... (L bytes, top byte small).
inline Bytes test_scalar(std::uint8_t method) {
  Bytes d(ecc_length(method));
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(0x3b + 29 * i);
  d[0] = 0;
  d[1] = 0x0c;
  return d;
}

inline void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// method | role | d (L bytes) | x | y | N | seed.
inline Bytes ecc_inner(std::uint8_t method, std::uint8_t role, const Bytes& seed) {
  const Bytes d = test_scalar(method);
  Bytes inner = {method, role};
  append(inner, d);
  append(inner, openssl_public_point(method, d));
  inner.push_back(static_cast<std::uint8_t>(seed.size()));
  append(inner, seed);
  return inner;
}

inline Bytes le(std::uint32_t v, int bytes) {
  Bytes out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

inline Bytes rsa_param(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* b = nullptr;
  EVP_PKEY_get_bn_param(pkey, name, &b);
  Bytes out(static_cast<std::size_t>(BN_num_bytes(b)));
  BN_bn2bin(b, out.data());
  BN_clear_free(b);
  return out;
}

// The RSA public serialised form: u32 LE e, u16 LE modulus length, modulus big-endian.
inline Bytes rsa_public_form(const EVP_PKEY* pkey) {
  const Bytes n = rsa_param(pkey, OSSL_PKEY_PARAM_RSA_N);
  Bytes out = le(65537, 4);
  append(out, le(static_cast<std::uint32_t>(n.size()), 2));
  append(out, n);
  return out;
}

// The RSA private serialised form: u32 LE e, then n, d, p, q, dP, dQ, qInv, each a u16 LE
// length and the number big-endian in its minimal length.
inline Bytes rsa_private_form(const EVP_PKEY* pkey) {
  Bytes out = le(65537, 4);
  for (const char* name :
       {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1,
        OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
        OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
    const Bytes v = rsa_param(pkey, name);
    append(out, le(static_cast<std::uint32_t>(v.size()), 2));
    append(out, v);
  }
  return out;
}

// method | role | u16 L1 | private form | u16 L2 | public form | N | seed.
inline Bytes rsa_inner(std::uint8_t method, std::uint8_t role, const EVP_PKEY* pkey,
                       const Bytes& seed) {
  const Bytes priv = rsa_private_form(pkey);
  const Bytes pub = rsa_public_form(pkey);
  Bytes inner = {method, role};
  append(inner, le(static_cast<std::uint32_t>(priv.size()), 2));
  append(inner, priv);
  append(inner, le(static_cast<std::uint32_t>(pub.size()), 2));
  append(inner, pub);
  inner.push_back(static_cast<std::uint8_t>(seed.size()));
  append(inner, seed);
  return inner;
}

inline Bytes counting(std::size_t n, std::uint8_t start) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + 11 * i);
  return b;
}

// The client's usual blob: AES-256 wrap, SHA-256 derivation, 32-byte salt.
inline Bytes user_blob(const Bytes& inner, const std::string& passphrase = kPassphrase) {
  return compose_blob(passphrase, kUserId, 0x80, 4, counting(32, 1), inner);
}

inline std::int32_t login_with(std::int32_t session, const Bytes& blob,
                               const std::string& passphrase = kPassphrase,
                               const std::string& user_id = kUserId) {
  return QN_Login(session, reinterpret_cast<const std::uint8_t*>(user_id.data()),
                  static_cast<std::uint32_t>(user_id.size()),
                  reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                  static_cast<std::uint32_t>(passphrase.size()), blob.data(),
                  static_cast<std::uint32_t>(blob.size()));
}

// Wipes the module, opens session 0 (which runs the self test) and a second session, and
// returns the second; -1 when an opening failed.
inline std::int32_t open_second_session() {
  static_cast<void>(QN_Zeroize());
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  if (QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &first) != QN_OK ||
      QN_Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &second) != QN_OK) {
    return -1;
  }
  return static_cast<std::int32_t>(second);
}

// A second session with the user of `inner` logged in through QN_Login; -1 on failure.
inline std::int32_t open_logged_in_session(const Bytes& inner) {
  const std::int32_t session = open_second_session();
  if (session < 0 || login_with(session, user_blob(inner)) != QN_OK) return -1;
  return session;
}

// Makes the session's next bounded draw below `bound` repeat: draws it once here, then puts
// XKEY and XSEED back, so that the caller's own draw gives the same value and the generator's
// continuous test fails. False when the session has no method context.
inline bool repeat_next_draw(QN_Session& session, const quillon::math::BigInt& bound) {
  quillon::pk::MethodContext* context = quillon::pk::method_context(session);
  if (context == nullptr) return false;
  const quillon::random::GeneratorState saved = context->generator;
  quillon::math::BigInt x;
  if (quillon::pk::session_bounded_draw(session, bound, x) != QN_OK) return false;
  std::memcpy(context->generator.xkey, saved.xkey, sizeof saved.xkey);
  std::memcpy(context->generator.xseed, saved.xseed, sizeof saved.xseed);
  return true;
}

}  // namespace quillon::user::testing

#endif  // QUILLON_USER_LOGIN_TEST_UTIL_H
