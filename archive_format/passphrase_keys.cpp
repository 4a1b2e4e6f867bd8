/*
 * Turns a secret phrase and a random salt into a 16-byte key by SHA-1, counting the re-hashings
 * when writing and repeating that count when reading. Both directions start from the same first
 * digest and cut the key from the last one, so the salt and the round count are enough to get the
 * same key from the same phrase. The working digest is wiped once the key is copied out.
 */
#include "archive_format/passphrase_keys.h"

#include <time.h>

#include <cstring>

#include "archive_format/archive_bytes.h"
#include "archive_format/sha1.h"

namespace vaulder::archive {
namespace {

// D = SHA-1(phrase || salt), each byte of the phrase in clear only for its own moment.
void first_digest(const phrase_source& phrase, const uint8_t salt[kSaltSize],
                  uint8_t digest[kSha1Size]) {
  sha1_context context;
  sha1_init(&context);
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    uint8_t byte = phrase.byte_at(i);
    sha1_update(&context, &byte, 1);
    wipe(&byte, 1);
  }
  sha1_update(&context, salt, kSaltSize);
  sha1_final(&context, digest);
}

}  // namespace

uint64_t steady_milliseconds() {
  // A monotonic clock doesn't jump when the time of day is set, which could otherwise end the
  // rounds early or prolong them.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

bool derive_passphrase_key_for_writing(const phrase_source& phrase,
                                       const random_bytes_callback& random,
                                       const tick_callback& tick, passphrase_key* out) {
  wipe(out, sizeof *out);
  if (!random || !random(out->salt, kSaltSize)) {
    wipe(out, sizeof *out);
    return false;
  }
  uint8_t digest[kSha1Size];
  first_digest(phrase, out->salt, digest);
  uint32_t rounds = 0;
  if (phrase.size() > 0) {
    const uint64_t start = tick ? tick() : steady_milliseconds();
    for (;;) {
      sha1_rehash(digest);
      ++rounds;
      if (rounds >= kMaximumRounds) break;
      if (rounds >= kMinimumRounds) {
        const uint64_t now = tick ? tick() : steady_milliseconds();
        // The subtraction is unsigned, so a tick that went back would wrap to a huge difference
        // and end the rounds at once. From a start of 5000, 5999 goes on and 6000 stops.
        if (now - start >= kRoundMilliseconds) break;
      }
    }
  }
  std::memcpy(out->key, digest, kArchiveKeySize);
  out->rounds = rounds;
  wipe(digest, sizeof digest);
  return true;
}

void derive_passphrase_key_for_reading(const phrase_source& phrase, const uint8_t salt[kSaltSize],
                                       uint32_t rounds, uint8_t key[kArchiveKeySize]) {
  uint8_t digest[kSha1Size];
  first_digest(phrase, salt, digest);
  for (uint32_t i = 0; i < rounds; ++i) sha1_rehash(digest);
  std::memcpy(key, digest, kArchiveKeySize);
  wipe(digest, sizeof digest);
}

}  // namespace vaulder::archive
