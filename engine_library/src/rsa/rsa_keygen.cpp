/*
 * Searches for two primes and derives the rest of the key from them, using the caller's record as
 * workspace. q's range depends on p, so p must come first, and a rejected pair is replaced as a
 * whole.
 */
#include "rsa/rsa_keygen.h"

#include "math/number_theory.h"
#include "math/primes.h"
#include "quillon.h"

namespace quillon::rsa {
namespace {

using math::BigInt;

// Moves an odd-made candidate on by 2 until it is a probable prime.
void next_prime(BigInt& x) noexcept {
  if (x.is_even()) x += BigInt::from_u64(1);
  const BigInt two = BigInt::from_u64(2);
  do {
    // The step comes before the test, so the drawn value itself is not tried: 20 becomes 21 and
    // the first candidate is 23.
    x += two;
  } while (!math::is_probable_prime(x, kPrimalityRounds));
}

int32_t draw_p(uint32_t h, random::DrawSource& rng, BigInt& p) noexcept {
  const BigInt bound = BigInt::power_of_two(h);
  do {
    if (int32_t s = rng.draw(bound, p); s != QN_OK) return s;
  } while (p.bit_length() != h);
  next_prime(p);
  return QN_OK;
}

int32_t draw_q(uint32_t bits, const BigInt& p, random::DrawSource& rng, BigInt& q) noexcept {
  const BigInt bound = BigInt::power_of_two(bits) / p;
  // From this q upwards p·q exceeds 2^(bits - 1), while the bound above keeps it below 2^bits.
  const BigInt least = BigInt::power_of_two(bits - 1) / p + BigInt::from_u64(1);
  do {
    if (int32_t s = rng.draw(bound, q); s != QN_OK) return s;
  } while (q < least);
  next_prime(q);
  return QN_OK;
}

// Completes the key from p and q; false when n has the wrong length or e has no inverse.
bool complete(uint32_t bits, PrivateKey& key) noexcept {
  const BigInt one = BigInt::from_u64(1);
  // Equal primes would make n a square, and q would have no inverse modulo p.
  if (key.p == key.q) return false;
  key.n = key.p * key.q;
  // next_prime may have carried q past its bound, so the length is checked again.
  if (key.n.bit_length() != bits) return false;
  const BigInt p1 = key.p - one;
  const BigInt q1 = key.q - one;
  const BigInt lambda = (p1 * q1) / math::gcd(p1, q1);
  key.e = kPublicExponent;
  if (math::inverse_mod(BigInt::from_u64(key.e), lambda, &key.d) != one) return false;
  // p - 1 divides lambda, so this remainder is also the inverse of e modulo p - 1.
  key.dp = key.d.mod(p1);
  key.dq = key.d.mod(q1);
  return math::inverse_mod(key.q, key.p, &key.qinv) == one;
}

}  // namespace

int32_t generate_key(uint32_t bits, random::DrawSource& rng, PrivateKey& key) noexcept {
  key.clear();
  if (bits < 512 || bits > 4096) return QN_BAD_ARGUMENT;
  const uint32_t h = (bits + 1) / 2;
  for (;;) {
    int32_t s = draw_p(h, rng, key.p);
    if (s == QN_OK) s = draw_q(bits, key.p, rng, key.q);
    if (s != QN_OK) {
      key.clear();
      return s;
    }
    if (complete(bits, key)) return QN_OK;
  }
}

}  // namespace quillon::rsa
