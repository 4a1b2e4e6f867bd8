/*
 * Splits a byte string into threshold shares over a random prime field and rebuilds it from enough
 * of them. Splitting takes two calls: plan_split draws the prime and gives the share size, the
 * caller provides buffers of that size, and write_shares fills them. Recovery has the same shape:
 * plan_recovery checks the shares and reports the room needed, and recover_secret repeats that
 * check before it interpolates. No state is kept between calls; the layout and the shares carry
 * everything.
 */
#include "share/threshold_sharing.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/method_tables.h"
#include "math/number_theory.h"
#include "math/primes.h"
#include "quillon.h"

namespace quillon::share {
namespace {

constexpr size_t kPrimeBits = 256;
constexpr unsigned kPrimalityRounds = 32;
// The smallest prime that leaves a chunk of at least one byte.
constexpr size_t kMinPrimeBits = 16;

// One byte less than the whole bytes of p, so that every chunk value is below p: 256 bits give 31,
// 255 give 30 and 16 give 1. A prime of 15 bits would give 0, and plan_split divides by this
// result.
size_t chunk_length_for(const math::BigInt& p) { return p.bit_length() / 8 - 1; }

// explicit_bzero is used because a plain memset of memory that is not read again may be optimized
// away.
void wipe(std::span<uint8_t> bytes) {
  if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

// An RSA private key form: u32 e, then seven u16-length-prefixed numbers. True when the form
// ends exactly at the end of `form`.
bool is_whole_rsa_private_form(std::span<const uint8_t> form) {
  // Starts behind the four bytes of e. Each round steps over a little-endian length and its data,
  // so 03 00 moves pos by 5. A length that runs past the end fails the next bounds check or the
  // final comparison.
  size_t pos = 4;
  for (int field = 0; field < 7; ++field) {
    if (pos + 2 > form.size()) return false;
    pos += 2 + (form[pos] | static_cast<size_t>(form[pos + 1]) << 8);
  }
  return pos == form.size();
}

// The length a secret of this type always has; 0 when the type does not fix it.
size_t fixed_length_of_type(uint8_t type) {
  if (const uint32_t symmetric = quillon::core::key_length(type); symmetric != 0) return symmetric;
  if (type == kBlobKeyType) return kBlobKeyLength;
  uint32_t private_length = 0;
  uint32_t public_length = 0;
  if (quillon::core::ecc_key_lengths(type, &private_length, &public_length) == QN_OK) {
    return private_length;
  }
  return 0;
}

// Chooses the length of the last chunk `value`, which needs `minimal` bytes, given the full
// chunks already written to out[0 .. prefix), and writes it there.
size_t write_last_chunk(uint8_t type, const math::BigInt& value, std::span<uint8_t> out,
                        size_t prefix, size_t chunk_length) {
  const size_t minimal = value.byte_length();
  size_t length = minimal;
  // Restores leading zeros that the number lost. For a 32-byte key in 30-byte chunks the prefix is
  // 30, so a last chunk of 00 07 has minimal 1 but gets length 2. Testing fixed > prefix first
  // keeps the subtraction from wrapping; the other limits ensure that the length fits a chunk and
  // can hold the value.
  if (const size_t fixed = fixed_length_of_type(type);
      fixed > prefix && fixed - prefix <= chunk_length && fixed - prefix >= minimal) {
    length = fixed - prefix;
  } else if (quillon::core::method_family(type) == quillon::core::kFamilyRsa) {
    // Leading zero bytes of the chunk are bytes of the form: keep the first length that
    // closes the form exactly.
    for (size_t candidate = std::max<size_t>(minimal, 1); candidate <= chunk_length; ++candidate) {
      // Each candidate shifts the value by one more leading zero, so the tail is written again
      // before the form is parsed.
      static_cast<void>(value.to_bytes_padded(out.subspan(prefix, candidate)));
      if (is_whole_rsa_private_form(out.first(prefix + candidate))) {
        length = candidate;
        break;
      }
    }
  }
  // Rejected candidates may have left bytes beyond the chosen length, so the rest of the output is
  // cleared before the final write. If no candidate closed the form, the length is still the
  // minimal one.
  wipe(out.subspan(prefix));
  static_cast<void>(value.to_bytes_padded(out.subspan(prefix, length)));
  return length;
}

}  // namespace

int32_t plan_split(random::DrawSource& rng, size_t secret_length, SplitLayout& layout) noexcept {
  if (secret_length == 0) return QN_BAD_ARGUMENT;
  const math::BigInt bound = math::BigInt::power_of_two(kPrimeBits);
  do {
    // A failed draw is the only way out of this loop without a prime.
    if (const int32_t s = rng.draw(bound, layout.p); s != QN_OK) return s;
  } while (layout.p.bit_length() < kMinPrimeBits ||
           !math::is_probable_prime(layout.p, kPrimalityRounds));
  layout.prime_length = layout.p.byte_length();
  layout.chunk_length = chunk_length_for(layout.p);
  // Rounds up: 32 bytes in chunks of 31 give (32 + 30) / 31 = 2 chunks, and the share is then 4 +
  // 32 * 3 = 100 bytes.
  layout.chunks = (secret_length + layout.chunk_length - 1) / layout.chunk_length;
  layout.share_length = kShareHeaderLength + layout.prime_length * (layout.chunks + 1);
  return QN_OK;
}

// The layout must come from plan_split for a secret of exactly this length, since chunk offsets
// and share sizes are taken from it unchecked.
int32_t write_shares(std::span<const uint8_t> secret, uint8_t type, const SplitLayout& layout,
                     uint32_t k, std::span<const std::span<uint8_t>> shares,
                     random::DrawSource& rng) noexcept {
  const size_t n = shares.size();
  if (k == 0 || n == 0 || k > n || n > kMaxShares) return QN_BAD_ARGUMENT;
  const size_t plen = layout.prime_length;
  for (size_t i = 0; i < n; ++i) {
    const std::span<uint8_t> share = shares[i];
    share[0] = type;
    // Points start at 1 because the polynomial's value at 0 is the secret chunk itself. One byte
    // holds x, hence the limit of 255 shares.
    share[1] = static_cast<uint8_t>(i + 1);
    share[2] = static_cast<uint8_t>(k);
    share[3] = static_cast<uint8_t>(plen);
    static_cast<void>(layout.p.to_bytes_padded(share.subspan(kShareHeaderLength, plen)));
  }
  math::BigInt coefficients[kMaxShares];
  for (size_t j = 0; j < layout.chunks; ++j) {
    const size_t start = j * layout.chunk_length;
    const size_t length = std::min(layout.chunk_length, secret.size() - start);
    if (!coefficients[0].set_bytes(secret.subspan(start, length))) return QN_BAD_ARGUMENT;
    for (uint32_t i = 1; i < k; ++i) {
      if (const int32_t s = rng.draw(layout.p, coefficients[i]); s != QN_OK) {
        // Earlier chunks may already be in the shares, so all of them are cleared, headers
        // included.
        for (const std::span<uint8_t> share : shares) wipe(share);
        return s;
      }
    }
    for (size_t x = 1; x <= n; ++x) {
      // Horner's rule: y = (...((a(k-1)) x + a(k-2)) x + ... + a1) x + a0 mod p.
      const math::BigInt bx = math::BigInt::from_u64(x);
      math::BigInt y;
      // With k = 3, x = 2 and coefficients 5, 3, 1 for a0 to a2, y goes 2, then (2 + 3) * 2 = 10,
      // and the next line makes it 15. For k = 1 the loop does not run and every share holds the
      // chunk itself.
      for (uint32_t i = k - 1; i >= 1; --i) y = ((y + coefficients[i]) * bx).mod(layout.p);
      y = (y + coefficients[0]).mod(layout.p);
      static_cast<void>(
          y.to_bytes_padded(shares[x - 1].subspan(kShareHeaderLength + plen * (j + 1), plen)));
    }
  }
  return QN_OK;
}

int32_t plan_recovery(std::span<const std::span<const uint8_t>> shares,
                      RecoveryPlan& plan) noexcept {
  if (shares.empty()) return QN_BAD_ARGUMENT;
  const std::span<const uint8_t> first = shares[0];
  if (first.size() < kShareHeaderLength) return QN_BAD_ARGUMENT;
  const size_t plen = first[3];
  const uint32_t k = first[2];
  if (plen == 0 || k == 0 || k > shares.size()) return QN_BAD_ARGUMENT;
  // The body counts the prime as well as the y values, so it must hold at least two units of pLen.
  // A 68-byte share with pLen 32 has 64 / 32 = 2, which is one chunk.
  const size_t body = first.size() - kShareHeaderLength;
  if (body % plen != 0 || body / plen < 2) return QN_BAD_ARGUMENT;
  // Distinct nonzero one-byte points also cap the number of shares at 255, which is what
  // recover_secret sizes its coefficient array for.
  bool seen[256] = {};
  for (const std::span<const uint8_t> share : shares) {
    // The size is compared first, so the header and prime reads that follow stay inside the share.
    if (share.size() != first.size() || share[0] != first[0] || share[2] != first[2] ||
        share[3] != first[3] ||
        !std::equal(share.begin() + kShareHeaderLength,
                    share.begin() + static_cast<std::ptrdiff_t>(kShareHeaderLength + plen),
                    first.begin() + kShareHeaderLength)) {
      return QN_BAD_ARGUMENT;
    }
    const uint8_t x = share[1];
    if (x == 0 || seen[x]) return QN_BAD_ARGUMENT;
    seen[x] = true;
  }
  math::BigInt p;
  // One test is enough, as every share was found to carry the same prime bytes. Refusing a leading
  // zero makes pLen the true byte length of p.
  if (first[kShareHeaderLength] == 0 || !p.set_bytes(first.subspan(kShareHeaderLength, plen)) ||
      p.bit_length() < kMinPrimeBits || !math::is_probable_prime(p, kPrimalityRounds)) {
    return QN_BAD_ARGUMENT;
  }
  plan.type = first[0];
  plan.capacity = (body / plen - 1) * chunk_length_for(p);
  return QN_OK;
}

int32_t recover_secret(std::span<const std::span<const uint8_t>> shares, std::span<uint8_t> out,
                       size_t* length) noexcept {
  RecoveryPlan plan;
  if (const int32_t s = plan_recovery(shares, plan); s != QN_OK) return s;
  if (out.size() < plan.capacity) return QN_BAD_ARGUMENT;
  const std::span<const uint8_t> first = shares[0];
  const size_t plen = first[3];
  math::BigInt p;
  static_cast<void>(p.set_bytes(first.subspan(kShareHeaderLength, plen)));
  const size_t chunk_length = chunk_length_for(p);
  const size_t chunks = plan.capacity / chunk_length;
  // All given shares are used, not just k of them. Extra points of the same polynomial leave its
  // value at 0 unchanged.
  const size_t count = shares.size();

  // Lagrange coefficient of share i at 0: prod(x_m) / prod(x_m - x_i) over m != i, mod p.
  math::BigInt coefficient[kMaxShares];
  // For points 1 and 2 the coefficients are 2 / (2 - 1) = 2 and 1 / (1 - 2) = -1 mod p. Shares 8
  // and 11 of the polynomial 5 + 3x then give 16 - 11 = 5.
  for (size_t i = 0; i < count; ++i) {
    math::BigInt numerator = math::BigInt::from_u64(1);
    math::BigInt denominator = math::BigInt::from_u64(1);
    const math::BigInt xi = math::BigInt::from_u64(shares[i][1]);
    for (size_t m = 0; m < count; ++m) {
      if (m == i) continue;
      const math::BigInt xm = math::BigInt::from_u64(shares[m][1]);
      numerator = (numerator * xm).mod(p);
      denominator = (denominator * (xm - xi)).mod(p);
    }
    math::BigInt inverse;
    // The points differ and lie below 256, while p has at least 16 bits, so no factor of the
    // denominator is 0 mod p.
    if (math::inverse_mod(denominator, p, &inverse) != math::BigInt::from_u64(1)) {
      return QN_BAD_ARGUMENT;
    }
    coefficient[i] = (numerator * inverse).mod(p);
  }

  size_t written = 0;
  for (size_t j = 0; j < chunks; ++j) {
    math::BigInt value;
    for (size_t i = 0; i < count; ++i) {
      math::BigInt y;
      static_cast<void>(y.set_bytes(shares[i].subspan(kShareHeaderLength + plen * (j + 1), plen)));
      value = math::mul_add_mod(y, coefficient[i], value, p);
    }
    // A chunk was below 2^(8B); a larger value means shares of different polynomials.
    const size_t minimal = value.byte_length();
    if (minimal > chunk_length) {
      // Chunks recovered in earlier rounds are already in the output.
      wipe(out);
      return QN_BAD_ARGUMENT;
    }
    if (j + 1 < chunks) {
      // Full chunks have a known length, so padding restores their leading zeros; only the last
      // one needs its length worked out.
      static_cast<void>(value.to_bytes_padded(out.subspan(written, chunk_length)));
      written += chunk_length;
    } else {
      written += write_last_chunk(plan.type, value, out, written, chunk_length);
    }
  }
  *length = written;
  return QN_OK;
}

}  // namespace quillon::share
