// OpenSSL as the oracle of the agreement and hybrid tests: public key blobs of d*G and the
// ECDH primitive (x of d*Q, no cofactor) on the curve of a method id, prime or binary; test
// sessions holding a logged-in user's key.
#ifndef QUILLON_AGREE_EC_ORACLE_TEST_H
#define QUILLON_AGREE_EC_ORACLE_TEST_H

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/module.h"
#include "core/session.h"
#include "ec/curve_params.h"
#include "math/bn_oracle_test.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "sig/session_keys.h"

namespace quillon::agree::testing {

using Bytes = std::vector<std::uint8_t>;
using quillon::math::BigInt;
using quillon::math::oracle::Bn;
using quillon::math::oracle::from_bn;
using quillon::math::oracle::to_bn;

// OpenSSL's curve of a method id, by its FIPS 186 name; NID_undef for an id without a curve.
inline int curve_nid(std::uint32_t method) {
  const quillon::ec::CurveParams* params = quillon::ec::find_curve_params(method);
  return params == nullptr ? NID_undef : EC_curve_nist2nid(params->name);
}

class EcOracle {
 public:
  explicit EcOracle(std::uint32_t method)
      : method_(method), group_(EC_GROUP_new_by_curve_name(curve_nid(method))), ctx_(BN_CTX_new()) {
    const quillon::ec::CurveParams* params = quillon::ec::find_curve_params(method);
    length_ = (params->field_bits + 7) / 8;
  }
  ~EcOracle() {
    EC_GROUP_free(group_);
    BN_CTX_free(ctx_);
  }
  EcOracle(const EcOracle&) = delete;
  EcOracle& operator=(const EcOracle&) = delete;

  std::size_t length() const { return length_; }
  BigInt order() const { return from_bn(EC_GROUP_get0_order(group_)); }
  bool binary() const {
    return quillon::ec::find_curve_params(method_)->kind == quillon::ec::FieldKind::kBinary;
  }
  // The field sum of two x-coordinates: exclusive or in GF(2^m), addition modulo p in GF(p).
  BigInt field_sum(const BigInt& a, const BigInt& b) const {
    Bn p(BN_new());
    EC_GROUP_get_curve(group_, p.get(), nullptr, nullptr, ctx_);
    if (!binary()) return (a + b).mod(from_bn(p.get()));
    Bytes x(length_), y(length_);
    EXPECT_TRUE(a.to_bytes_padded(x));
    EXPECT_TRUE(b.to_bytes_padded(y));
    for (std::size_t i = 0; i < length_; ++i) x[i] ^= y[i];
    BigInt sum;
    EXPECT_TRUE(sum.set_bytes(x));
    return sum;
  }
  // A scalar from 1 to n - 1.
  BigInt random_scalar(std::mt19937_64& rng) const {
    const BigInt n = order();
    BigInt d = quillon::math::oracle::random_below_bits(rng, n.bit_length() - 1);
    return d.is_zero() ? BigInt::from_u64(1) : d;
  }

  // method | x | y of d*G, each coordinate L bytes.
  Bytes blob(const BigInt& d) const {
    EC_POINT* p = EC_POINT_new(group_);
    Bn k = to_bn(d);
    EC_POINT_mul(group_, p, k.get(), nullptr, nullptr, ctx_);
    Bytes out = encode(p);
    EC_POINT_free(p);
    return out;
  }
  // x(d * Q) for the point of a blob: the ECDH primitive.
  BigInt shared_x(const BigInt& d, const Bytes& blob) const {
    EC_POINT* q = decode(blob);
    EC_POINT* s = EC_POINT_new(group_);
    Bn k = to_bn(d);
    EC_POINT_mul(group_, s, nullptr, q, k.get(), ctx_);
    Bn x(BN_new());
    EC_POINT_get_affine_coordinates(group_, s, x.get(), nullptr, ctx_);
    EC_POINT_free(q);
    EC_POINT_free(s);
    return from_bn(x.get());
  }

 private:
  Bytes encode(const EC_POINT* p) const {
    Bn x(BN_new()), y(BN_new());
    EC_POINT_get_affine_coordinates(group_, p, x.get(), y.get(), ctx_);
    Bytes out(1 + 2 * length_);
    out[0] = static_cast<std::uint8_t>(method_);
    BN_bn2binpad(x.get(), out.data() + 1, static_cast<int>(length_));
    BN_bn2binpad(y.get(), out.data() + 1 + length_, static_cast<int>(length_));
    return out;
  }
  EC_POINT* decode(const Bytes& blob) const {
    Bn x(BN_bin2bn(blob.data() + 1, static_cast<int>(length_), nullptr));
    Bn y(BN_bin2bn(blob.data() + 1 + length_, static_cast<int>(length_), nullptr));
    EC_POINT* p = EC_POINT_new(group_);
    EC_POINT_set_affine_coordinates(group_, p, x.get(), y.get(), ctx_);
    return p;
  }

  std::uint32_t method_;
  EC_GROUP* group_;
  BN_CTX* ctx_;
  std::size_t length_;
};

// The minimal big-endian bytes of x.
inline Bytes minimal_bytes(const BigInt& x) {
  Bytes out(x.byte_length());
  x.to_bytes(out);
  return out;
}

// Sets the session's method and makes d the logged-in user's private scalar (L bytes).
inline void give_user_key(std::int32_t session, std::uint32_t method, const BigInt& d,
                          std::size_t length) {
  QN_Session* s = core::find_session(session);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(quillon::pk::set_up_method(*s, method), QN_OK);
  Bytes scalar(length);
  ASSERT_TRUE(d.to_bytes_padded(scalar));
  ASSERT_EQ(quillon::sig::set_user_ecc_private_key(*s, scalar), QN_OK);
}

}  // namespace quillon::agree::testing

#endif  // QUILLON_AGREE_EC_ORACLE_TEST_H
