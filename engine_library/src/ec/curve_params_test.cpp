/*
 * Checks the curve parameter table against the groups OpenSSL builds for the same curves. kNamed
 * ties a method id to an OpenSSL curve number and a SEC 2 name, and drives the lookups through
 * find_curve_params. Field, coefficients, generator, order and cofactor are then compared as
 * integers, so leading zeros and letter case in the hexadecimal text do not matter. For binary
 * curves the reduction polynomial is also rebuilt from its exponents, which ties the two stored
 * forms of the field together.
 */
#include "ec/curve_params.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <iterator>
#include <memory>

#include "math/bn_oracle_test.h"

namespace quillon::ec {
namespace {
namespace VAULDER_UNITY_ID {

using math::BigInt;
using math::oracle::Bn;
using math::oracle::from_bn;

BigInt hex(const char* text) {
  BigInt v;
  EXPECT_TRUE(v.set_hex(text)) << text;
  return v;
}

struct GroupDeleter {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};

struct Named {
  uint32_t method_id;
  int nid;
  const char* sec_name;
};

constexpr Named kNamed[] = {
    {100, NID_sect163k1, "sect163k1"},        {101, NID_sect163r2, "sect163r2"},
    {105, NID_X9_62_prime192v1, "secp192r1"}, {110, NID_sect233k1, "sect233k1"},
    {111, NID_sect233r1, "sect233r1"},        {115, NID_secp224r1, "secp224r1"},
    {120, NID_sect283k1, "sect283k1"},        {121, NID_sect283r1, "sect283r1"},
    {125, NID_X9_62_prime256v1, "secp256r1"}, {130, NID_sect409k1, "sect409k1"},
    {131, NID_sect409r1, "sect409r1"},        {135, NID_secp384r1, "secp384r1"},
    {140, NID_sect571k1, "sect571k1"},        {141, NID_sect571r1, "sect571r1"},
    {145, NID_secp521r1, "secp521r1"},
};

TEST(CurveParamsTest, EveryCurveEqualsOpenSslNamedGroup) {
  // The sizes must match first: the loop below walks kNamed, so a table row with no entry there
  // would otherwise go unchecked.
  ASSERT_EQ(all_curve_params().size(), std::size(kNamed));
  for (const Named& named : kNamed) {
    const CurveParams* found = find_curve_params(named.method_id);
    ASSERT_NE(found, nullptr) << named.method_id;
    const CurveParams& c = *found;
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.sec_name, named.sec_name);
    std::unique_ptr<EC_GROUP, GroupDeleter> g(EC_GROUP_new_by_curve_name(named.nid));
    ASSERT_NE(g, nullptr);
    Bn p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new()), h(BN_new());
    ASSERT_EQ(EC_GROUP_get_curve(g.get(), p.get(), a.get(), b.get(), nullptr), 1);
    ASSERT_EQ(EC_POINT_get_affine_coordinates(g.get(), EC_GROUP_get0_generator(g.get()), x.get(),
                                              y.get(), nullptr),
              1);
    BigInt field = hex(c.field);
    // For a binary curve OpenSSL returns the reduction polynomial in p, as a bit string, so one
    // comparison serves both kinds of field.
    EXPECT_EQ(field, from_bn(p.get()));
    EXPECT_EQ(EC_GROUP_get_degree(g.get()), static_cast<int>(c.field_bits));
    if (c.kind == FieldKind::kPrime) {
      EXPECT_EQ(EC_GROUP_get_field_type(g.get()), NID_X9_62_prime_field);
      // OpenSSL gives a as p - 3, so the table's -3 is brought to its non-negative residue before
      // the comparison.
      EXPECT_EQ(hex(c.a).mod(field), from_bn(a.get()));
      EXPECT_EQ(field.bit_length(), c.field_bits);
    } else {
      EXPECT_EQ(EC_GROUP_get_field_type(g.get()), NID_X9_62_characteristic_two_field);
      EXPECT_EQ(hex(c.a), from_bn(a.get()));
      // The terms are distinct powers of two, so integer addition sets one bit each without
      // carries. Zero exponents are unused slots; adding 2^0 for them would carry out of the
      // constant term.
      BigInt poly = BigInt::power_of_two(c.field_bits) + BigInt::from_u64(1);
      for (uint32_t e : c.poly_exponents) {
        if (e != 0) poly = poly + BigInt::power_of_two(e);
      }
      EXPECT_EQ(poly, field);
      if (c.method_id % 10 == 0) {
        EXPECT_EQ(hex(c.b), BigInt::from_u64(1));  // Koblitz: b = 1
      }
    }
    EXPECT_EQ(hex(c.b), from_bn(b.get()));
    EXPECT_EQ(hex(c.gx), from_bn(x.get()));
    EXPECT_EQ(hex(c.gy), from_bn(y.get()));
    EXPECT_EQ(hex(c.order), from_bn(EC_GROUP_get0_order(g.get())));
    EXPECT_EQ(BigInt::from_u64(c.cofactor), from_bn(EC_GROUP_get0_cofactor(g.get())));
  }
  // 102 falls in a gap between 101 and 105, and 200 lies past the last id, 145.
  EXPECT_EQ(find_curve_params(102), nullptr);
  EXPECT_EQ(find_curve_params(200), nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::ec
