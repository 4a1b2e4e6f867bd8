// SHA-1 as published in FIPS 180-1, and HMAC-SHA1 (RFC 2104). The compression runs on the
// processor's SHA extensions where it has them, chosen at run time, else on portable code.
#ifndef ARCHIVE_FORMAT_SHA1_H
#define ARCHIVE_FORMAT_SHA1_H

#include <cstddef>
#include <cstdint>

namespace vaulder::archive {

inline constexpr std::size_t kSha1Size = 20;

struct sha1_context {
  uint32_t state[5];
  uint64_t bit_count;
  uint8_t buffer[64];
};

void sha1_init(sha1_context* context);
void sha1_update(sha1_context* context, const uint8_t* data, std::size_t size);
// Writes the 20-byte digest, then zeroes the context.
void sha1_final(sha1_context* context, uint8_t digest[20]);
// digest = SHA-1(digest): one round of the passphrase key derivation, as one compression of
// the 20 bytes and their fixed padding.
void sha1_rehash(uint8_t digest[20]);

// Whether the processor has the SHA extensions (and SSSE3 and SSE4.1 beside them).
bool sha1_cpu_instructions_available();
// Chooses the SHA extensions (when available) or the portable code for every later
// compression, process-wide; returns whether the extensions are now used. Tests run the
// published vectors both ways.
bool sha1_use_cpu_instructions(bool use);

// HMAC-SHA1; a key longer than the 64-byte block is hashed first (RFC 2104 section 2).
struct hmac_sha1_context {
  sha1_context inner;
  sha1_context outer;
};

void hmac_sha1_init(hmac_sha1_context* context, const uint8_t* key, std::size_t key_size);
void hmac_sha1_update(hmac_sha1_context* context, const uint8_t* data, std::size_t size);
// Writes the 20-byte MAC, then zeroes the context.
void hmac_sha1_final(hmac_sha1_context* context, uint8_t mac[20]);

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_SHA1_H
