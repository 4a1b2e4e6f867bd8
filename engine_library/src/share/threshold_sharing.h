// Shamir threshold sharing of a byte string over a prime field.
//
// Share layout (the bytes of one share key slot):
//   offset 0          u8   secret type: low byte of the split key's type, 0xFF for the blob key
//   offset 1          u8   x, the share's evaluation point, 1 to n
//   offset 2          u8   k, the threshold
//   offset 3          u8   pLen, the length of the prime in bytes
//   offset 4          pLen the prime p, big-endian
//   offset 4 + pLen   pLen x c   one y value per chunk, big-endian, left-padded to pLen bytes
//
// The secret is cut into c chunks of B = floor(bits(p) / 8) - 1 bytes, the last one shorter;
// each chunk, read as a big-endian number, is the constant term of its own random polynomial
// of degree k - 1, and share x holds the polynomials' values at x. The format carries no
// secret length: recovery takes the length from the secret type where the type fixes it.
#ifndef QUILLON_SHARE_THRESHOLD_SHARING_H
#define QUILLON_SHARE_THRESHOLD_SHARING_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "math/bigint.h"
#include "random/draw_source.h"

namespace quillon::share {

inline constexpr size_t kShareHeaderLength = 4;
inline constexpr uint32_t kMaxShares = 255;
// Type byte of a share of the logged-in user's 32-byte blob key.
inline constexpr uint8_t kBlobKeyType = 0xFF;
inline constexpr size_t kBlobKeyLength = 32;

// The longest share a split of a secret of `secret_length` bytes can give, over every prime
// the split may draw (16 to 256 bits, so chunks of B = 1 to 31 bytes and pLen of B + 1 or
// B + 2 bytes).
[[nodiscard]] constexpr size_t largest_share_length(size_t secret_length) {
  size_t longest = 0;
  for (size_t b = 1; b <= 31; ++b) {
    const size_t prime_length = b == 31 ? 32 : b + 2;
    const size_t chunks = (secret_length + b - 1) / b;
    const size_t length = kShareHeaderLength + prime_length * (chunks + 1);
    if (length > longest) longest = length;
  }
  return longest;
}

// The field of one split.
struct SplitLayout {
  math::BigInt p;
  size_t prime_length = 0;  // pLen
  size_t chunk_length = 0;  // B
  size_t chunks = 0;        // c
  size_t share_length = 0;  // 4 + pLen * (c + 1)
};

// Draws p below 2^256 until it is a probable prime and lays out the split of a secret of
// `secret_length` bytes (at least 1). Returns 0 or the draw source's status.
[[nodiscard]] int32_t plan_split(random::DrawSource& rng, size_t secret_length,
                                 SplitLayout& layout) noexcept;

// Writes shares x = 1 .. shares.size() of `secret` under `layout` with threshold k; every
// share buffer holds layout.share_length bytes. Coefficients are drawn per chunk. Returns 0,
// QN_BAD_ARGUMENT for k or n of 0, k above n or n above 255, or the draw source's status
// (the shares' contents are wiped then).
[[nodiscard]] int32_t write_shares(std::span<const uint8_t> secret, uint8_t type,
                                   const SplitLayout& layout, uint32_t k,
                                   std::span<const std::span<uint8_t>> shares,
                                   random::DrawSource& rng) noexcept;

// What a set of shares holds, after every consistency check passed.
struct RecoveryPlan {
  uint8_t type = 0;
  size_t capacity = 0;  // c * B: the most the secret can hold
};

// Checks shares that other users may have built: at least one share; each share long enough
// for its header, its prime and at least one chunk, with no partial chunk; pLen not 0 and the
// prime's first byte not 0; p a probable prime of at least 16 bits; k at least 1 and at most
// the number of shares; x between 1 and 255 and different in every share; the same type, k,
// pLen, p and length in every share. QN_BAD_ARGUMENT at the first failure, else 0.
[[nodiscard]] int32_t plan_recovery(std::span<const std::span<const uint8_t>> shares,
                                    RecoveryPlan& plan) noexcept;

// Lagrange interpolation at 0, chunk by chunk, into `out` (at least plan.capacity bytes).
// The length is the one the secret had when it was split when the type fixes it (symmetric
// key types, the blob key, ECC private keys, RSA private key forms); for other types the
// last chunk is taken without its leading zero bytes. QN_BAD_ARGUMENT when the shares are
// not those of one polynomial per chunk (a chunk value that does not fit its chunk), or when
// plan_recovery refuses them; the output is wiped then.
[[nodiscard]] int32_t recover_secret(std::span<const std::span<const uint8_t>> shares,
                                     std::span<uint8_t> out, size_t* length) noexcept;

}  // namespace quillon::share

#endif  // QUILLON_SHARE_THRESHOLD_SHARING_H
