// Montgomery multiplication and squaring modulo 1024-, 2048- and 4096-bit odd numbers
// against OpenSSL's BN_mod_mul_montgomery in the same run, on each of our kernels (argument
// 1: the MULX/ADX kernel, 0: portable). The counter "vs_openssl" is OpenSSL's time divided by
// ours.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <random>
#include <vector>

#include "compare_with_openssl.h"
#include "math/bigint.h"
#include "math/montgomery.h"

namespace {

using quillon::math::BigInt;
using quillon::math::Montgomery;

// Builds one odd modulus and two operands, gives them to both libraries and converts them to
// Montgomery form before timing. Each timed call then overwrites its first operand with the
// result, so successive products form a dependent chain and the measurement shows latency. The
// choice of kernel is shared state that run sets first and restores at the end.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};

// Goes through big-endian bytes, the order BN_bin2bn reads. The caller must free the result.
BIGNUM* to_bn(const BigInt& v) {
  std::vector<uint8_t> bytes(v.byte_length());
  v.to_bytes(bytes);
  return BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

// Rounds down to whole limbs: 1023 bits give 15 limbs, or 960 bits. Operands asked for with one
// bit less than the modulus are therefore smaller than it.
BigInt random_bits(std::mt19937_64& rng, size_t bits) {
  std::vector<uint64_t> limbs(bits / 64);
  for (auto& l : limbs) l = rng();
  return BigInt::from_limbs(limbs);
}

void run(benchmark::State& state, bool square) {
  const size_t limbs = static_cast<size_t>(state.range(0));
  const bool mulx = state.range(1) != 0;
  // The setter returns the setting now in force; a different value means the processor lacks the
  // kernel, and the run is skipped before anything is allocated.
  if (quillon::math::montgomery_set_mulx_enabled(mulx) != mulx) {
    state.SkipWithError("MULX/ADX not available");
    return;
  }
  // Seeded by the size, so both kernels get the same numbers.
  std::mt19937_64 rng(limbs);
  BigInt n = random_bits(rng, 64 * limbs);
  // The top bit fixes the modulus at full length, and the low bit makes it odd, which Montgomery
  // reduction requires.
  n.set_bit(64 * limbs - 1);
  n.set_bit(0);
  const BigInt a = random_bits(rng, 64 * limbs - 1);
  const BigInt b = random_bits(rng, 64 * limbs - 1);
  Montgomery mont;
  (void)mont.set_modulus(n);
  uint64_t x[Montgomery::kMaxLimbs];
  uint64_t y[Montgomery::kMaxLimbs];
  mont.to_montgomery(x, a);
  mont.to_montgomery(y, b);

  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* bn_mont = BN_MONT_CTX_new();
  BIGNUM* bn_n = to_bn(n);
  BN_MONT_CTX_set(bn_mont, bn_n, ctx);
  BIGNUM* bx = BN_new();
  BIGNUM* by = BN_new();
  BIGNUM* ba = to_bn(a);
  BIGNUM* bb = to_bn(b);
  BN_to_montgomery(bx, ba, bn_mont, ctx);
  BN_to_montgomery(by, bb, bn_mont, ctx);
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] {
        if (square) {
          mont.sqr(x, x);
        } else {
          mont.mul(x, x, y);
        }
        benchmark::DoNotOptimize(x);
      },
      [&] { BN_mod_mul_montgomery(bx, bx, square ? bx : by, bn_mont, ctx); });
  for (BIGNUM* v : {bx, by, ba, bb, bn_n}) BN_free(v);
  BN_MONT_CTX_free(bn_mont);
  BN_CTX_free(ctx);
  quillon::math::montgomery_set_mulx_enabled(true);
}

void BM_MontgomeryMul(benchmark::State& state) { run(state, false); }
void BM_MontgomerySqr(benchmark::State& state) { run(state, true); }

// 16, 32 and 64 limbs of 64 bits are 1024, 2048 and 4096 bits.
BENCHMARK(BM_MontgomeryMul)->ArgsProduct({{16, 32, 64}, {0, 1}});
BENCHMARK(BM_MontgomerySqr)->ArgsProduct({{16, 32, 64}, {0, 1}});

}  // namespace
