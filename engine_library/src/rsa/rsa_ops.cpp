/*
 * Carries out RSA on numbers and on byte strings. The byte functions parse the input, refuse
 * values not below n, call private_value or public_value and write the result. A private operation
 * prepares the Montgomery contexts once, takes a blinding pair, works modulo p and q separately,
 * then recombines and unblinds. It changes the key's cache, so threads that share one private key
 * must take turns.
 */
#include "rsa/rsa_ops.h"

#include <string.h>

#include "math/amm52.h"
#include "math/montgomery.h"
#include "math/montgomery_product.h"
#include "math/number_theory.h"
#include "quillon.h"

namespace quillon::rsa {
namespace {

using math::BigInt;
using math::Montgomery;

// base^e mod n by left-to-right square and multiply: e is public.
BigInt pow_public(const Montgomery& mont, const BigInt& base, uint32_t e) noexcept {
  uint64_t acc[Montgomery::kMaxLimbs];
  uint64_t b[Montgomery::kMaxLimbs];
  const size_t k = mont.limbs();
  mont.to_montgomery(b, base);
  for (size_t i = 0; i < k; ++i) acc[i] = mont.one()[i];
  // __builtin_clz is undefined for 0, hence e | 1; e = 0 then gives 1. For e = 65537 the loop
  // starts at bit 16 and does 17 squarings and 2 multiplications.
  for (int bit = 31 - __builtin_clz(e | 1); bit >= 0; --bit) {
    mont.sqr(acc, acc);
    if ((e >> bit) & 1) mont.mul(acc, acc, b);
  }
  BigInt r = mont.from_montgomery(acc);
  // refresh_blinding passes the secret r through here, so the buffers are wiped with a call that
  // the compiler may not drop.
  explicit_bzero(acc, sizeof acc);
  explicit_bzero(b, sizeof b);
  return r;
}

BigInt mul_mod(const Montgomery& mont, const BigInt& a, const BigInt& b) noexcept {
  return math::montgomery_product(mont, a, b);
}

bool prepare(PrivateKey& key) noexcept {
  PrivateKeyCache& c = key.cache;
  // The contexts are not compared with the key's numbers, so code that changes n, p or q must also
  // reset the cache.
  if (c.prepared) return true;
  if (!c.mont_n.set_modulus(key.n) || !c.mont_p.set_modulus(key.p) ||
      !c.mont_q.set_modulus(key.q)) {
    return false;
  }
  c.prepared = true;
  return true;
}

int32_t refresh_blinding(PrivateKey& key, random::DrawSource& rng) noexcept {
  PrivateKeyCache& c = key.cache;
  if (c.blinding_uses != 0 && c.blinding_uses < PrivateKeyCache::kBlindingUses) {
    // Squaring both halves keeps them a pair: vi becomes (r^2)^e and vf becomes r^-2. The count
    // runs from 1 at the draw to 32, so one draw serves 32 operations.
    c.vi = mul_mod(c.mont_n, c.vi, c.vi);
    c.vf = mul_mod(c.mont_n, c.vf, c.vf);
    ++c.blinding_uses;
    return QN_OK;
  }
  const BigInt one = BigInt::from_u64(1);
  BigInt r;
  for (;;) {
    if (int32_t s = rng.draw(key.n, r); s != QN_OK) return s;
    // An r that shares a factor with n has no inverse and is drawn again.
    if (math::inverse_mod(r, key.n, &c.vf) == one) break;
  }
  c.vi = pow_public(c.mont_n, r, key.e);
  // Set last: when a draw fails the count is still 0 or 32, so the next call draws again and uses
  // no half-made pair.
  c.blinding_uses = 1;
  return QN_OK;
}

int32_t read_input(std::span<const uint8_t> in, const BigInt& n, BigInt& value) noexcept {
  if (!value.set_bytes(in)) return QN_MATH_ERROR;
  if (value >= n) return QN_RSA_INPUT_TOO_LARGE;
  return QN_OK;
}

}  // namespace

int32_t private_value(PrivateKey& key, random::DrawSource& rng, const BigInt& c,
                      BigInt& m) noexcept {
  if (c.is_negative() || c >= key.n) return QN_RSA_INPUT_TOO_LARGE;
  if (!prepare(key)) return QN_MATH_ERROR;
  if (int32_t s = refresh_blinding(key, rng); s != QN_OK) return s;
  const PrivateKeyCache& cache = key.cache;
  // Since (c · r^e)^d = c^d · r modulo n, the secret exponents work on a value masked by r.
  const BigInt blinded = mul_mod(cache.mont_n, c, cache.vi);
  BigInt m1;
  BigInt m2;
  // One call raises to both exponents, so both primes must fit; otherwise the two powers are
  // computed in turn.
  if (math::amm52::enabled() && math::amm52::fits(cache.mont_p) &&
      math::amm52::fits(cache.mont_q)) {
    math::amm52::pow_x2(cache.mont_p, blinded, key.dp, m1, cache.mont_q, blinded, key.dq, m2);
  } else {
    m1 = cache.mont_p.pow(blinded, key.dp);
    m2 = cache.mont_q.pow(blinded, key.dq);
  }
  // Garner's recombination. With p = 7, q = 5, qinv = 3, m1 = 2 and m2 = 3, the difference -1
  // becomes 6, h = 18 mod 7 = 4, and m2 + h · q = 23, which is 2 modulo 7 and 3 modulo 5.
  const BigInt h = mul_mod(cache.mont_p, key.qinv, (m1 - m2).mod(key.p));
  // At most (q - 1) + (p - 1) · q = n - 1, so no reduction is needed.
  const BigInt unblinded = m2 + h * key.q;
  // Multiplying by r^-1 takes the mask off again.
  m = mul_mod(cache.mont_n, unblinded, cache.vf);
  return m.overflow() ? QN_MATH_ERROR : QN_OK;
}

namespace {

// The private operation on input bytes; the result padded to the byte length of n, or in its
// minimal length.
int32_t private_bytes(PrivateKey& key, random::DrawSource& rng, std::span<const uint8_t> in,
                      std::span<uint8_t> out, size_t* written, bool pad) noexcept {
  BigInt c;
  if (int32_t s = read_input(in, key.n, c); s != QN_OK) return s;
  BigInt m;
  if (int32_t s = private_value(key, rng, c, m); s != QN_OK) return s;
  const size_t len = pad ? key.n.byte_length() : m.byte_length();
  // The output size is checked only after the operation, so a short buffer still uses up a
  // blinding step; written is then left alone.
  if (out.size() < len || !m.to_bytes_padded(out.first(len))) return QN_BAD_ARGUMENT;
  if (written) *written = len;
  return QN_OK;
}

}  // namespace

int32_t private_crt(PrivateKey& key, random::DrawSource& rng, std::span<const uint8_t> in,
                    std::span<uint8_t> out, size_t* written) noexcept {
  return private_bytes(key, rng, in, out, written, true);
}

// Leading zero bytes are dropped, so the length varies with the value and the caller must read it
// from written.
int32_t private_plain(PrivateKey& key, random::DrawSource& rng, std::span<const uint8_t> in,
                      std::span<uint8_t> out, size_t* written) noexcept {
  return private_bytes(key, rng, in, out, written, false);
}

int32_t public_value(const PublicKey& key, const BigInt& m, BigInt& c) noexcept {
  if (m.is_negative() || m >= key.n) return QN_RSA_INPUT_TOO_LARGE;
  // A public key has no cache, so the context is built anew on each call.
  Montgomery mont;
  if (!mont.set_modulus(key.n)) {
    // An even modulus cannot be a product of two odd primes, but the arithmetic still has an
    // answer for it.
    c = math::pow_mod_small(m, key.e, key.n);
  } else {
    c = pow_public(mont, m, key.e);
  }
  return c.overflow() ? QN_MATH_ERROR : QN_OK;
}

int32_t public_op(const PublicKey& key, std::span<const uint8_t> in, std::span<uint8_t> out,
                  size_t* written) noexcept {
  BigInt m;
  if (int32_t s = read_input(in, key.n, m); s != QN_OK) return s;
  BigInt c;
  if (int32_t s = public_value(key, m, c); s != QN_OK) return s;
  const size_t k = key.n.byte_length();
  // c is below n, so it fits the k bytes and is padded with leading zeros.
  if (out.size() < k || !c.to_bytes_padded(out.first(k))) return QN_BAD_ARGUMENT;
  if (written) *written = k;
  return QN_OK;
}

int32_t public_verify(const PublicKey& key, std::span<const uint8_t> signature,
                      std::span<const uint8_t> expected) noexcept {
  BigInt s;
  // A signature that is not a number below n gives QN_CHECK_FAILED; one that can be processed but
  // yields another value gives QN_RSA_SIGNATURE_MISMATCH.
  if (!s.set_bytes(signature) || s >= key.n) return QN_CHECK_FAILED;
  BigInt m;
  if (public_value(key, s, m) != QN_OK) return QN_CHECK_FAILED;
  BigInt want;
  if (!want.set_bytes(expected)) return QN_RSA_SIGNATURE_MISMATCH;
  // The comparison is between numbers, so leading zero bytes in expected make no difference.
  return m == want ? QN_OK : QN_RSA_SIGNATURE_MISMATCH;
}

}  // namespace quillon::rsa
