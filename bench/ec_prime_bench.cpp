// Prime-curve k*P and 2048-bit modular exponentiation against OpenSSL. Each iteration runs
// our operation and OpenSSL's on the same inputs; the counter speed_vs_openssl is OpenSSL's
// time over ours (above 1: we are faster).
#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_GROUP_precompute_mult
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "ec/curve_params.h"
#include "ec/prime_curve.h"
#include "math/bigint.h"
#include "math/number_theory.h"

namespace {

using quillon::math::BigInt;
using Clock = std::chrono::steady_clock;

// Each benchmark draws its operands from a generator with a fixed seed, copies them into BIGNUMs
// with to_bn and gives compare one lambda per library. compare alternates the two and measures
// wall-clock time itself, so each registration below needs UseManualTime. The curve lambdas go as
// far as the affine x coordinate, so both libraries pay for leaving their internal point form.
// OpenSSL objects are held as raw pointers and released by hand at the end of each benchmark.
BigInt random_bits(std::mt19937_64& rng, size_t bits) {
  std::vector<uint64_t> l((bits + 63) / 64);
  for (auto& x : l) x = rng();
  // Trims the top limb so that the value stays below 2^bits. For 521 bits there are 9 limbs and
  // 521 % 64 = 9, so the last keeps 9 bits: 8 * 64 + 9 = 521. Multiples of 64 skip this, since
  // their mask would be 0 and clear the limb.
  if (bits % 64) l.back() &= (uint64_t{1} << (bits % 64)) - 1;
  return BigInt::from_limbs(l);
}

// The caller owns the returned BIGNUM and must pass it to BN_free.
BIGNUM* to_bn(const BigInt& v) {
  std::vector<uint8_t> b(v.byte_length() + 1);
  size_t n = v.to_bytes(b);
  return BN_bin2bn(b.data(), static_cast<int>(n), nullptr);
}

// Runs ours() and theirs() once per iteration, reports our time as the iteration time.
template <typename Ours, typename Theirs>
void compare(benchmark::State& state, Ours ours, Theirs theirs) {
  double our_seconds = 0, their_seconds = 0;
  for (auto _ : state) {
    // Running the two back to back in each iteration spreads changes in machine load over both. t1
    // ends our interval and starts theirs, so nothing falls between them.
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    theirs();
    auto t2 = Clock::now();
    double mine = std::chrono::duration<double>(t1 - t0).count();
    our_seconds += mine;
    their_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
  }
  // This is a ratio of total times, not a mean of ratios: 0.002 s of ours against 0.003 s of
  // theirs gives 1.5. Over 10 iterations, openssl_us would then be 0.003 * 1e6 / 10 = 300.
  state.counters["speed_vs_openssl"] = their_seconds / our_seconds;
  state.counters["openssl_us"] = their_seconds * 1e6 / static_cast<double>(state.iterations());
}

// method_id and nid must name the same curve, or the two sides would time different work.
void BM_PrimeCurveMultiply(benchmark::State& state, uint32_t method_id, int nid) {
  auto curve = quillon::ec::make_prime_curve(*quillon::ec::find_curve_params(method_id));
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  BN_CTX* ctx = BN_CTX_new();
  std::mt19937_64 rng(method_id);
  const size_t bits = curve->order().bit_length();
  // The draw is as long as the order, so it is less than twice the order and the reduction takes
  // off the order at most once.
  BigInt k = random_bits(rng, bits).mod(curve->order());
  BigInt kp = random_bits(rng, bits).mod(curve->order());
  quillon::ec::Point p, r;
  // Our library makes the point as kp*G and its affine coordinates are copied into OpenSSL's sp,
  // so both multiply the same point by the same k.
  curve->multiply_base(p, kp);
  BigInt px, py;
  (void)curve->get_affine(p, &px, &py);
  EC_POINT* sp = EC_POINT_new(group);
  EC_POINT* sr = EC_POINT_new(group);
  BIGNUM *bx = to_bn(px), *by = to_bn(py), *bk = to_bn(k);
  EC_POINT_set_affine_coordinates(group, sp, bx, by, ctx);
  BigInt x;
  compare(
      state,
      [&] {
        curve->multiply(r, k, p);
        (void)curve->get_affine(r, &x, nullptr);
      },
      [&] {
        EC_POINT_mul(group, sr, nullptr, sp, bk, ctx);
        // Reuses bx for the result and overwrites the input x coordinate. That does no harm, since
        // sp was already set from it.
        EC_POINT_get_affine_coordinates(group, sr, bx, nullptr, ctx);
      });
  BN_free(bx);
  BN_free(by);
  BN_free(bk);
  EC_POINT_free(sp);
  EC_POINT_free(sr);
  BN_CTX_free(ctx);
  EC_GROUP_free(group);
}

void BM_PrimeCurveMultiplyBase(benchmark::State& state, uint32_t method_id, int nid) {
  auto curve = quillon::ec::make_prime_curve(*quillon::ec::find_curve_params(method_id));
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  BN_CTX* ctx = BN_CTX_new();
  // Has OpenSSL prepare its multiples of the generator before the timing starts, so that this work
  // is not counted in its k*G time.
  EC_GROUP_precompute_mult(group, ctx);
  std::mt19937_64 rng(method_id + 1);
  BigInt k = random_bits(rng, curve->order().bit_length()).mod(curve->order());
  quillon::ec::Point r;
  EC_POINT* sr = EC_POINT_new(group);
  BIGNUM* bk = to_bn(k);
  BIGNUM* bx = BN_new();
  BigInt x;
  compare(
      state,
      [&] {
        curve->multiply_base(r, k);
        (void)curve->get_affine(r, &x, nullptr);
      },
      [&] {
        EC_POINT_mul(group, sr, bk, nullptr, nullptr, ctx);
        EC_POINT_get_affine_coordinates(group, sr, bx, nullptr, ctx);
      });
  BN_free(bk);
  BN_free(bx);
  EC_POINT_free(sr);
  BN_CTX_free(ctx);
  EC_GROUP_free(group);
}

void BM_ModExp2048(benchmark::State& state) {
  std::mt19937_64 rng(2048);
  BigInt n = random_bits(rng, 2048);
  // Bit 2047 makes the modulus exactly 2048 bits long, and bit 0 makes it odd, which Montgomery
  // reduction requires.
  n.set_bit(2047);
  n.set_bit(0);
  // With at most 2047 bits, a is below 2^2047 and so below n; the base is already reduced.
  BigInt a = random_bits(rng, 2047), e = random_bits(rng, 2048);
  BIGNUM *bn = to_bn(n), *ba = to_bn(a), *be = to_bn(e), *br = BN_new();
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  // The Montgomery context is built once, outside the timed lambda, so OpenSSL's time covers the
  // exponentiation alone.
  BN_MONT_CTX_set(mont, bn, ctx);
  BigInt r;
  compare(
      state, [&] { r = quillon::math::pow_mod(a, e, n); },
      [&] { BN_mod_exp_mont(br, ba, be, bn, ctx, mont); });
  BN_free(bn);
  BN_free(ba);
  BN_free(be);
  BN_free(br);
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}

// Without UseManualTime the library would ignore SetIterationTime and report both libraries' work
// together as the iteration time.
BENCHMARK_CAPTURE(BM_PrimeCurveMultiply, P192, 105, NID_X9_62_prime192v1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PrimeCurveMultiply, P224, 115, NID_secp224r1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PrimeCurveMultiply, P256, 125, NID_X9_62_prime256v1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PrimeCurveMultiply, P384, 135, NID_secp384r1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PrimeCurveMultiply, P521, 145, NID_secp521r1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PrimeCurveMultiplyBase, P256, 125, NID_X9_62_prime256v1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PrimeCurveMultiplyBase, P384, 135, NID_secp384r1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PrimeCurveMultiplyBase, P521, 145, NID_secp521r1)->UseManualTime();
BENCHMARK(BM_ModExp2048)->UseManualTime();

}  // namespace
