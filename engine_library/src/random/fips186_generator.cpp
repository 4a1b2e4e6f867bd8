/*
 * Produces random numbers from the state XKEY and XSEED by SHA-1 compression. generator_round
 * yields 20 bytes and advances XKEY; bounded_draw joins enough rounds to exceed the bound, reduces
 * them into range and compares the result with the previous one; random_bits splits a longer
 * request into such draws. seed_generator changes only XSEED, so seeding takes effect from the
 * next round.
 */
#include "random/fips186_generator.h"

#include <string.h>

#include <cstring>

#include "hash/sha1.h"
#include "quillon.h"

namespace quillon::random {

namespace {

using math::BigInt;

constexpr size_t kB = 20;  // b = 160 bits

// Writes v big-endian without leading zeros at out; returns the length.
uint32_t write_minimal(const BigInt& v, uint8_t* out) noexcept {
  return static_cast<uint32_t>(v.to_bytes({out, v.byte_length()}));
}

}  // namespace

// Runs one bare compression over the 20 bytes, filled up with zeros to a block; without SHA-1's
// padding and length, the result differs from the SHA-1 digest of xval.
void g_function(const uint8_t xval[20], uint8_t out[20]) noexcept {
  uint8_t block[64] = {};
  std::memcpy(block, xval, kB);
  uint32_t h[5];
  std::memcpy(h, quillon::hash::kSha1InitialState, sizeof h);
  quillon::hash::sha1_compress(h, block, 1);
  for (size_t i = 0; i < 5; ++i) {
    out[4 * i] = static_cast<uint8_t>(h[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(h[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(h[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(h[i]);
  }
  explicit_bzero(block, sizeof block);
  explicit_bzero(h, sizeof h);
}

void generator_round(GeneratorState& state, uint8_t x[20]) noexcept {
  uint8_t xval[kB];
  for (size_t i = 0; i < kB; ++i) xval[i] = static_cast<uint8_t>(state.xkey[i] + state.xseed[i]);
  g_function(xval, x);
  // XKEY = (1 + XKEY + x) mod 2^160, big-endian, carrying from the last byte up.
  unsigned carry = 1;
  for (size_t i = kB; i-- > 0;) {
    // The starting carry supplies the + 1. s is at most 255 + 255 + 1 = 511, so the carry stays 0
    // or 1; the one out of byte 0 is dropped, which gives the mod 2^160.
    unsigned s = state.xkey[i] + x[i] + carry;
    state.xkey[i] = static_cast<uint8_t>(s);
    carry = s >> 8;
  }
  explicit_bzero(xval, sizeof xval);
}

int32_t bounded_draw(GeneratorState& state, const BigInt& q, BigInt& x) noexcept {
  if (q.is_negative() || q.bit_length() < 2) return QN_BAD_ARGUMENT;
  // m * 160 exceeds the bit length of q: 256 bits take 2 rounds (320 bits), and 160 bits take 2 as
  // well.
  const size_t m = q.bit_length() / 160 + 1;
  uint8_t w[BigInt::kMaxLimbs * 8];
  if (m * kB > sizeof w) return QN_BAD_ARGUMENT;
  for (size_t j = 0; j < m; ++j) generator_round(state, w + j * kB);
  BigInt big_w;
  (void)big_w.set_bytes({w, m * kB});
  explicit_bzero(w, m * kB);
  x = big_w.mod(q - BigInt::from_u64(1)) + BigInt::from_u64(1);

  uint8_t current[sizeof state.previous];
  uint32_t length = write_minimal(x, current);
  // A zeroed state has length 0 while x >= 1 has at least one byte, so the first draw does not
  // count as a repeat.
  bool repeated =
      length == state.previous_length && std::memcmp(current, state.previous, length) == 0;
  if (repeated) {
    state.status = QN_RNG_TEST_FAILED;
    x.clear();
  } else {
    // Wiped first, since a shorter value would leave the tail of a longer one behind.
    explicit_bzero(state.previous, state.previous_length);
    std::memcpy(state.previous, current, length);
    state.previous_length = length;
  }
  explicit_bzero(current, length);
  return repeated ? QN_RNG_TEST_FAILED : QN_OK;
}

void seed_generator(GeneratorState& state, const uint8_t* seed, size_t length) noexcept {
  uint8_t digests[4 * quillon::hash::Sha1::kDigestSize];
  const size_t quarter = length / 4;
  for (size_t k = 0; k < 4; ++k) {
    quillon::hash::Sha1 sha;
    sha.init();
    if (quarter != 0) sha.update(seed + k * length / 4, quarter);
    sha.finish(digests + k * quillon::hash::Sha1::kDigestSize);
  }
  // XOR combines the digests with XSEED, so earlier seeding still counts.
  for (size_t i = 0; i < sizeof state.xseed; ++i) state.xseed[i] ^= digests[i];
  explicit_bzero(digests, sizeof digests);
}

int32_t random_bits(GeneratorState& state, uint32_t words, uint32_t k, uint8_t* out,
                    uint32_t* count) noexcept {
  const uint32_t chunk_bits = 16 * words;
  const uint32_t chunk_bytes = 2 * words;
  *count = 0;
  BigInt x;
  // Zero chunk_bits is caught here too, because the split below divides by it.
  if (chunk_bits == 0 || k < chunk_bits) {
    int32_t status = bounded_draw(state, BigInt::power_of_two(k), x);
    if (status != QN_OK) return status;
    *count = write_minimal(x, out);
    return QN_OK;
  }
  // With words = 20 a chunk has 320 bits, so k = 1024 gives 3 chunks and a rest of 64 bits.
  const uint32_t chunks = k / chunk_bits;
  const BigInt chunk_bound = BigInt::power_of_two(chunk_bits);
  // Chunks are padded to a fixed width to keep their place in out, while count adds only the bytes
  // without leading zeros; session_random_bytes detects a short draw by that.
  for (uint32_t j = 0; j < chunks; ++j) {
    int32_t status = bounded_draw(state, chunk_bound, x);
    if (status != QN_OK) return status;
    (void)x.to_bytes_padded({out + j * chunk_bytes, chunk_bytes});
    *count += static_cast<uint32_t>(x.byte_length());
  }
  const uint32_t rest = k - chunks * chunk_bits;
  // A rest of 0 needs no draw, and its bound 2^0 = 1 would be refused.
  if (rest > 1) {
    int32_t status = bounded_draw(state, BigInt::power_of_two(rest), x);
    if (status != QN_OK) return status;
    *count += write_minimal(x, out + chunks * chunk_bytes);
  }
  return QN_OK;
}

}  // namespace quillon::random
