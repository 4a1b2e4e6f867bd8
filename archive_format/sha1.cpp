/*
 * Computes SHA-1 over data fed in pieces, HMAC-SHA-1 on top of it, and a one-block re-hash of a
 * 20-byte digest for long iteration counts. They hand 64-byte blocks to one compression function,
 * which picks the processor's SHA instructions or plain C++ by a flag shared by the whole process.
 * A context has to be initialised, updated as often as needed and finalised once; finalising wipes
 * it, so it needs a new init before further use.
 */
#include "archive_format/sha1.h"

#include <cpuid.h>
#include <immintrin.h>

#include <atomic>
#include <cstring>

#include "archive_format/archive_bytes.h"

namespace vaulder::archive {
namespace {

inline uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

constexpr uint32_t kInitialState[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// FIPS 180-1 section 7: the 80 steps over a 16-word schedule kept as a ring.
#define VAULDER_SHA1_W(t) \
  (w[(t)&15] = rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
// `wt` may assign into the schedule, so it must expand exactly once per step.
#define VAULDER_SHA1_STEP(f, k, wt)                          \
  do {                                                       \
    const uint32_t temp = rotl(a, 5) + (f) + e + (k) + (wt); \
    e = d;                                                   \
    d = c;                                                   \
    c = rotl(b, 30);                                         \
    b = a;                                                   \
    a = temp;                                                \
  } while (0)

void compress_portable(uint32_t state[5], const uint8_t block[64]) {
  // Sixteen words are enough because each new word replaces the one 16 steps back, the oldest it
  // needs. For t = 16 the macro mixes slots 13, 8, 2 and 0 and stores into slot 0.
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = load_be32(block + 4 * t);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 16; ++t) VAULDER_SHA1_STEP((b & c) | (~b & d), 0x5a827999u, w[t]);
  for (int t = 16; t < 20; ++t)
    VAULDER_SHA1_STEP((b & c) | (~b & d), 0x5a827999u, VAULDER_SHA1_W(t));
  for (int t = 20; t < 40; ++t) VAULDER_SHA1_STEP(b ^ c ^ d, 0x6ed9eba1u, VAULDER_SHA1_W(t));
  for (int t = 40; t < 60; ++t)
    VAULDER_SHA1_STEP((b & c) | (b & d) | (c & d), 0x8f1bbcdcu, VAULDER_SHA1_W(t));
  for (int t = 60; t < 80; ++t) VAULDER_SHA1_STEP(b ^ c ^ d, 0xca62c1d6u, VAULDER_SHA1_W(t));
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  wipe(w, sizeof w);
}

#undef VAULDER_SHA1_STEP
#undef VAULDER_SHA1_W

// The same compression with the SHA extensions (Intel SHA-NI): four rounds per sha1rnds4, the
// message schedule by sha1msg1, sha1msg2 and an exclusive or, as in Intel's "New
// Instructions Supporting the Secure Hash Algorithm on Intel Architecture Processors"
// (2013). Group g of four rounds uses message vector g % 4; groups 1 to 16 start the schedule
// of g + 3, 2 to 17 add into g + 2's, 3 to 18 finish g + 1's.
#define VAULDER_SHA1_NI_GROUP(g, e_this, e_other)                                                 \
  e_this = _mm_sha1nexte_epu32(e_this, m[(g) % 4]);                                               \
  e_other = abcd;                                                                                 \
  if ((g) >= 3 && (g) <= 18) m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]); \
  abcd = _mm_sha1rnds4_epu32(abcd, e_this, (g) / 5);                                              \
  if ((g) >= 1 && (g) <= 16) m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]); \
  if ((g) >= 2 && (g) <= 17) m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4])

// The attribute lets this one function use the SHA instructions in a build that doesn't enable
// them elsewhere. Running it on a processor without them faults, so compress() reads the flag
// first.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_ni(uint32_t state[5],
                                                                 const uint8_t block[64]) {
  // Reverses all 16 bytes: each word is read big-endian and the first one lands in the top lane,
  // where the SHA instructions expect it.
  const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  const __m128i abcd_before = abcd;
  const __m128i e_before = e0;
  __m128i m[4];
  for (int i = 0; i < 4; ++i) {
    m[i] =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), order);
  }
  __m128i e1;
  // Group 0 adds the starting e itself; later groups get theirs by sha1nexte from the a of four
  // rounds before, kept in e1 or e0 in turn.
  e0 = _mm_add_epi32(e0, m[0]);
  e1 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  VAULDER_SHA1_NI_GROUP(1, e1, e0);
  VAULDER_SHA1_NI_GROUP(2, e0, e1);
  VAULDER_SHA1_NI_GROUP(3, e1, e0);
  VAULDER_SHA1_NI_GROUP(4, e0, e1);
  VAULDER_SHA1_NI_GROUP(5, e1, e0);
  VAULDER_SHA1_NI_GROUP(6, e0, e1);
  VAULDER_SHA1_NI_GROUP(7, e1, e0);
  VAULDER_SHA1_NI_GROUP(8, e0, e1);
  VAULDER_SHA1_NI_GROUP(9, e1, e0);
  VAULDER_SHA1_NI_GROUP(10, e0, e1);
  VAULDER_SHA1_NI_GROUP(11, e1, e0);
  VAULDER_SHA1_NI_GROUP(12, e0, e1);
  VAULDER_SHA1_NI_GROUP(13, e1, e0);
  VAULDER_SHA1_NI_GROUP(14, e0, e1);
  VAULDER_SHA1_NI_GROUP(15, e1, e0);
  VAULDER_SHA1_NI_GROUP(16, e0, e1);
  VAULDER_SHA1_NI_GROUP(17, e1, e0);
  VAULDER_SHA1_NI_GROUP(18, e0, e1);
  VAULDER_SHA1_NI_GROUP(19, e1, e0);
  // e0 holds abcd from before group 19; sha1nexte rotates its a into the final e and adds the
  // starting e in one step.
  e0 = _mm_sha1nexte_epu32(e0, e_before);
  abcd = _mm_add_epi32(abcd, abcd_before);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef VAULDER_SHA1_NI_GROUP

bool cpu_has_sha_extensions() {
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  // Taken now because the next query overwrites `c`. Bits 9 and 19 report SSSE3 and SSE4.1, which
  // the byte shuffle and the lane extraction need besides SHA.
  const bool ssse3_sse41 = (c & (1u << 9)) != 0 && (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3_sse41 && (b & (1u << 29)) != 0;
}

std::atomic<bool>& use_sha_extensions() {
  static std::atomic<bool> use{cpu_has_sha_extensions()};
  return use;
}

void compress(uint32_t state[5], const uint8_t block[64]) {
  // Relaxed is enough: both paths give the same digest, so seeing a change late does no harm.
  if (use_sha_extensions().load(std::memory_order_relaxed)) {
    compress_sha_ni(state, block);
  } else {
    compress_portable(state, block);
  }
}

}  // namespace

bool sha1_cpu_instructions_available() { return cpu_has_sha_extensions(); }

bool sha1_use_cpu_instructions(bool use) {
  const bool possible = use && cpu_has_sha_extensions();
  use_sha_extensions().store(possible);
  return possible;
}

void sha1_init(sha1_context* context) {
  std::memcpy(context->state, kInitialState, sizeof context->state);
  context->bit_count = 0;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void sha1_update(sha1_context* context, const uint8_t* data, std::size_t size) {
  std::size_t used = static_cast<std::size_t>(context->bit_count / 8 % 64);
  context->bit_count += static_cast<uint64_t>(size) * 8;
  if (used > 0) {
    // With 60 bytes waiting and 10 arriving, 4 complete the block and 6 end up at the start of the
    // buffer. If the block stays short, nothing is compressed yet.
    const std::size_t take = size < 64 - used ? size : 64 - used;
    std::memcpy(context->buffer + used, data, take);
    data += take;
    size -= take;
    used += take;
    if (used < 64) return;
    compress(context->state, context->buffer);
  }
  for (; size >= 64; data += 64, size -= 64) compress(context->state, data);
  if (size > 0) std::memcpy(context->buffer, data, size);
}

void sha1_final(sha1_context* context, uint8_t digest[20]) {
  const uint64_t bits = context->bit_count;
  std::size_t used = static_cast<std::size_t>(bits / 8 % 64);
  context->buffer[used++] = 0x80;
  // The last 8 bytes of the final block hold the length. 55 message bytes leave just room for it
  // after 0x80; 56 bring `used` to 57 and need one more block.
  if (used > 56) {
    std::memset(context->buffer + used, 0, 64 - used);
    compress(context->state, context->buffer);
    used = 0;
  }
  std::memset(context->buffer + used, 0, 56 - used);
  for (int i = 0; i < 8; ++i) context->buffer[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  compress(context->state, context->buffer);
  for (int i = 0; i < 5; ++i) store_be32(digest + 4 * i, context->state[i]);
  wipe(context, sizeof *context);
}

// 20 bytes, the 0x80 mark and the length fit one block, so a single compression gives the same as
// init, update and final. The digest is replaced in place.
void sha1_rehash(uint8_t digest[20]) {
  uint8_t block[64] = {};
  std::memcpy(block, digest, 20);
  block[20] = 0x80;
  block[63] = 160;  // the message length in bits
  uint32_t state[5];
  std::memcpy(state, kInitialState, sizeof state);
  compress(state, block);
  for (int i = 0; i < 5; ++i) store_be32(digest + 4 * i, state[i]);
  wipe(block, sizeof block);
  wipe(state, sizeof state);
}

void hmac_sha1_init(hmac_sha1_context* context, const uint8_t* key, std::size_t key_size) {
  uint8_t pad[64] = {};
  // A key over 64 bytes is replaced by its 20-byte digest; shorter ones are filled up with the
  // zeros already in `pad`.
  if (key_size > 64) {
    sha1_context hashed;
    sha1_init(&hashed);
    sha1_update(&hashed, key, key_size);
    sha1_final(&hashed, pad);
  } else if (key_size > 0) {
    std::memcpy(pad, key, key_size);
  }
  for (uint8_t& b : pad) b ^= 0x36;
  sha1_init(&context->inner);
  sha1_update(&context->inner, pad, 64);
  // Undoes the 0x36 and applies 0x5c in one pass: a key byte 0x01 was 0x37 and becomes 0x5d.
  for (uint8_t& b : pad) b ^= 0x36 ^ 0x5c;
  sha1_init(&context->outer);
  sha1_update(&context->outer, pad, 64);
  wipe(pad, sizeof pad);
}

void hmac_sha1_update(hmac_sha1_context* context, const uint8_t* data, std::size_t size) {
  sha1_update(&context->inner, data, size);
}

void hmac_sha1_final(hmac_sha1_context* context, uint8_t mac[20]) {
  uint8_t inner[20];
  sha1_final(&context->inner, inner);
  sha1_update(&context->outer, inner, sizeof inner);
  sha1_final(&context->outer, mac);
  wipe(inner, sizeof inner);
  wipe(context, sizeof *context);
}

}  // namespace vaulder::archive
