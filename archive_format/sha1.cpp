#include "archive_format/sha1.h"

#include <cstring>

#include "archive_format/archive_bytes.h"

namespace vaulder::archive {
namespace {

inline uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

constexpr uint32_t kInitialState[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// FIPS 180-1 section 7: the 80 steps over a 16-word schedule kept as a ring.
#define VAULDER_SHA1_W(t) \
  (w[(t)&15] = rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define VAULDER_SHA1_STEP(f, k, wt)                          \
  do {                                                       \
    const uint32_t temp = rotl(a, 5) + (f) + e + (k) + (wt); \
    e = d;                                                   \
    d = c;                                                   \
    c = rotl(b, 30);                                         \
    b = a;                                                   \
    a = temp;                                                \
  } while (0)

void compress(uint32_t state[5], const uint8_t block[64]) {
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

}  // namespace

void sha1_init(sha1_context* context) {
  std::memcpy(context->state, kInitialState, sizeof context->state);
  context->bit_count = 0;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void sha1_update(sha1_context* context, const uint8_t* data, std::size_t size) {
  std::size_t used = static_cast<std::size_t>(context->bit_count / 8 % 64);
  context->bit_count += static_cast<uint64_t>(size) * 8;
  if (used > 0) {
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
