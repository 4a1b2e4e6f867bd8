// Domain parameters of the fifteen FIPS 186-2 curves (SEC 2 names in parentheses below),
// kept as hexadecimal text and read into a curve when a public-key method is set up.
//
// Prime curves: field is the prime p, a is "-3" (reduced modulo p by the reader).
// Binary curves: field is the reduction polynomial as a bit string (bit i = coefficient of
// x^i), and poly_exponents are its middle exponents in descending order, k3 > k2 > k1 for a
// pentanomial x^m + x^k3 + x^k2 + x^k1 + 1, or {k, 0, 0} for a trinomial x^m + x^k + 1.
#ifndef QUILLON_EC_CURVE_PARAMS_H
#define QUILLON_EC_CURVE_PARAMS_H

#include <cstdint>
#include <span>

namespace quillon::ec {

enum class FieldKind { kPrime, kBinary };

struct CurveParams {
  uint32_t method_id;    // public-key method id: x00 Koblitz, x01 random binary, x05 prime
  const char* name;      // FIPS 186-2 name, e.g. "K-283"
  const char* sec_name;  // SEC 2 name, e.g. "sect283k1"
  FieldKind kind;
  uint32_t field_bits;  // m for GF(2^m), bit length of p for GF(p)
  uint32_t poly_exponents[3];
  const char* field;
  const char* a;
  const char* b;
  const char* gx;
  const char* gy;
  const char* order;  // n, the prime order of G
  uint32_t cofactor;
};

// The fifteen curves in ascending method id order.
std::span<const CurveParams> all_curve_params() noexcept;

// The curve of a method id, or nullptr when the id names no curve.
const CurveParams* find_curve_params(uint32_t method_id) noexcept;

}  // namespace quillon::ec

#endif  // QUILLON_EC_CURVE_PARAMS_H
