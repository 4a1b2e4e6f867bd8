/*
 * Computes SHA-512 and SHA-384 digests over data that arrives in pieces. An init loads one of two
 * starting states and resets the buffer, update passes the bytes through the buffer, which hands
 * 128-byte blocks to sha512_compress, and finish pads the message, compresses what remains and
 * writes the state out big-endian. Both hashes share the compression function and differ in
 * starting state and digest length. The compression body is written once and built twice, and
 * sha512_compress picks the build at run time.
 */
#include "hash/sha512.h"

#include <bit>
#include <cstring>

#include "core/byte_order.h"
#include "hash/cpu_features.h"

namespace quillon::hash {
namespace {

constexpr std::uint64_t kK[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull};

constexpr std::uint64_t kSha512Initial[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

constexpr std::uint64_t kSha384Initial[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull};

// The rounds of FIPS 180-4 section 6.4.2, fully unrolled so that the eight working
// variables stay in registers. Instantiated twice: for the baseline instruction set and,
// where the CPU has BMI2, with its non-destructive rotate.
__attribute__((always_inline)) inline void compress_blocks(std::uint64_t state[8],
                                                           const std::uint8_t* blocks,
                                                           std::size_t count) {
  using std::rotr;
  for (; count != 0; --count, blocks += 128) {
    std::uint64_t w[80];
    // The message words are big-endian, so each is loaded with an explicit byte order and not by a
    // plain copy.
    for (int t = 0; t < 16; ++t) w[t] = core::load_be64(blocks + 8 * t);
#pragma GCC unroll 64
    for (int t = 16; t < 80; ++t) {
      const std::uint64_t s0 = rotr(w[t - 15], 1) ^ rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
      const std::uint64_t s1 = rotr(w[t - 2], 19) ^ rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
      // Sums wrap modulo 2^64, which unsigned arithmetic gives without masking. For t = 16 this
      // adds w[0], s0 of w[1], w[9] and s1 of w[14], all filled in by the loop above.
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 80
    for (int t = 0; t < 80; ++t) {
      const std::uint64_t s1 = rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41);
      // Picks the bit of f where e is 1 and the bit of g where e is 0, without needing the
      // complement of e.
      const std::uint64_t ch = g ^ (e & (f ^ g));
      const std::uint64_t t1 = h + s1 + ch + kK[t] + w[t];
      const std::uint64_t s0 = rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39);
      // Bitwise majority: b is kept unless it differs from both neighbours, in which case they
      // agree and b is flipped. With a = 1, b = 0, c = 1 this gives (1 & 1) ^ 0 = 1.
      const std::uint64_t maj = ((a ^ b) & (b ^ c)) ^ b;
      // The shift runs from h down to a so that each variable is read before it is overwritten; e
      // needs the old d, and b the old a.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + s0 + maj;
    }
    // Adding the block's result to the state it started from chains the blocks, so they have to be
    // processed in message order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

void compress_baseline(std::uint64_t state[8], const std::uint8_t* blocks, std::size_t count) {
  compress_blocks(state, blocks, count);
}

#if defined(__x86_64__)
// The body is inlined here and so compiled for BMI2. Running it on a CPU without BMI2 would raise
// an illegal instruction, so callers must test bmi2_enabled() first.
__attribute__((target("bmi2"))) void compress_bmi2(std::uint64_t state[8],
                                                   const std::uint8_t* blocks, std::size_t count) {
  compress_blocks(state, blocks, count);
}
#endif

}  // namespace

void sha512_compress(std::uint64_t state[8], const std::uint8_t* blocks, std::size_t count) {
#if defined(__x86_64__)
  if (bmi2_enabled()) {
    compress_bmi2(state, blocks, count);
    return;
  }
#endif
  compress_baseline(state, blocks, count);
}

// The state and the buffer restart together, since bytes left over from an earlier message would
// otherwise enter the new digest.
void Sha512Core::init(const std::uint64_t (&initial)[8]) {
  for (int i = 0; i < 8; ++i) state_[i] = initial[i];
  buffer_.reset();
}

void Sha512Core::update(const void* data, std::size_t length) {
  buffer_.absorb(static_cast<const std::uint8_t*>(data), length,
                 [this](const std::uint8_t* b, std::size_t n) { sha512_compress(state_, b, n); });
}

// Padding compresses the last blocks into state_, so the words may be read only afterwards.
// digest_size must not exceed 64, the size of full; with 48 the last two state words are left out
// of the digest, and the wipe clears them from the stack.
void Sha512Core::finish(std::uint8_t* digest, std::size_t digest_size) {
  buffer_.pad([this](const std::uint8_t* b, std::size_t n) { sha512_compress(state_, b, n); });
  std::uint8_t full[64];
  for (int i = 0; i < 8; ++i) core::store_be64(full + 8 * i, state_[i]);
  std::memcpy(digest, full, digest_size);
  explicit_bzero(full, sizeof(full));
}

// The qualified name is required: this init() hides the base class's one, so an unqualified call
// with an argument would not compile.
void Sha512::init() { Sha512Core::init(kSha512Initial); }

void Sha384::init() { Sha512Core::init(kSha384Initial); }

}  // namespace quillon::hash
