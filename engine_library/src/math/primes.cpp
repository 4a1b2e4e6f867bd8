/*
 * Decides primality in two stages: trial division by a table of small primes built at compile
 * time, then Miller-Rabin rounds on the numbers left open. Both public overloads run the same
 * template and differ only in the callable that supplies each round's base. Trial division must
 * come first: it leaves only odd n above 8192^2 for the Montgomery setup and the choice of bases.
 */
#include "math/primes.h"

#include <array>
#include <cstddef>

#include "math/montgomery.h"

namespace quillon::math {

namespace {

constexpr uint32_t kBound = 8192;

constexpr size_t count_primes() {
  std::array<bool, kBound> composite{};
  size_t count = 0;
  for (uint32_t i = 2; i < kBound; ++i) {
    if (composite[i]) continue;
    ++count;
    // Starting at i * i is enough, as smaller multiples have a smaller prime factor; 8191^2 =
    // 67092481 still fits in 32 bits.
    for (uint32_t j = i * i; j < kBound; j += i) composite[j] = true;
  }
  return count;
}

constexpr auto kPrimes = [] {
  std::array<uint16_t, count_primes()> primes{};
  std::array<bool, kBound> composite{};
  size_t count = 0;
  for (uint32_t i = 2; i < kBound; ++i) {
    if (composite[i]) continue;
    primes[count++] = static_cast<uint16_t>(i);
    for (uint32_t j = i * i; j < kBound; j += i) composite[j] = true;
  }
  return primes;
}();

// Answers for the numbers trial division settles: 1 prime, 0 composite, -1 undecided.
int trial_division(const BigInt& n) noexcept {
  if (n.is_negative() || n.bit_length() < 2) return 0;
  for (uint16_t p : kPrimes) {
    // Must precede the remainder test, or a small prime such as 7 would be called composite for
    // being divisible by itself.
    if (n.size() == 1 && n.low_u64() == p) return 1;
    if (n.mod_small(p) == 0) return 0;
  }
  // A composite below 8192^2 = 67108864 has a prime factor below 8192, which the loop would have
  // found.
  if (n.size() == 1 && n.low_u64() < static_cast<uint64_t>(kBound) * kBound) return 1;
  return -1;
}

// One Miller-Rabin round with base a (1 < a < n - 1): n - 1 = d·2^s with d odd.
bool passes_round(const Montgomery& mont, const BigInt& n_minus_1, const BigInt& d, size_t s,
                  const BigInt& a) noexcept {
  BigInt x = mont.pow(a, d);
  BigInt one = BigInt::from_u64(1);
  if (x == one || x == n_minus_1) return true;
  const BigInt n = mont.modulus_value();
  for (size_t i = 1; i < s; ++i) {
    x = (x * x) % n;
    if (x == n_minus_1) return true;
    // Reaching 1 from a value that was neither 1 nor n - 1 exposes a square root of 1 that no
    // prime modulus has, so n is composite.
    if (x == one) return false;
  }
  return false;
}

template <typename NextBase>
bool miller_rabin(const BigInt& n, unsigned rounds, NextBase next_base) noexcept {
  int settled = trial_division(n);
  if (settled >= 0) return settled == 1;
  Montgomery mont;
  if (!mont.set_modulus(n)) return false;
  BigInt n_minus_1 = n - BigInt::from_u64(1);
  size_t s = 0;
  while (!n_minus_1.test_bit(s)) ++s;
  BigInt d = n_minus_1 >> s;
  for (unsigned i = 0; i < rounds; ++i) {
    if (!passes_round(mont, n_minus_1, d, s, next_base(i, n_minus_1))) return false;
  }
  return true;
}

}  // namespace

std::span<const uint16_t> small_primes() noexcept { return kPrimes; }

bool is_probable_prime(const BigInt& n, unsigned rounds) noexcept {
  // n > 8192^2 here, so every small prime is a valid base.
  return miller_rabin(n, rounds, [](unsigned i, const BigInt&) {
    return BigInt::from_u64(kPrimes[i % kPrimes.size()]);
  });
}

bool is_probable_prime(const BigInt& n, unsigned rounds, WitnessSource& source) noexcept {
  return miller_rabin(n, rounds, [&source](unsigned, const BigInt& n_minus_1) {
    // A uniform value below n - 3 by rejection, plus 2.
    const BigInt span = n_minus_1 - BigInt::from_u64(2);
    const size_t bits = span.bit_length();
    const size_t words = (bits + 63) / 64;
    for (;;) {
      uint64_t w[BigInt::kMaxLimbs];
      for (size_t i = 0; i < words; ++i) w[i] = source.next_word();
      // span is n - 3. Cutting the top word to its used bits lets uniform candidates pass at least
      // half of the time; accepted values 0 to n - 4 become bases 2 to n - 2.
      if (bits % 64) w[words - 1] &= (uint64_t{1} << (bits % 64)) - 1;
      BigInt candidate = BigInt::from_limbs({w, words});
      if (candidate < span) return candidate + BigInt::from_u64(2);
    }
  });
}

}  // namespace quillon::math
