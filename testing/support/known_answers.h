// Published known-answer vectors, kept as data: AES (FIPS 197 appendix C, SP 800-38A
// appendices F.1 and F.2, the variable-text KAT), three-key TDES (SP 800-20, FIPS 46,
// SP 800-67 appendix B), digests (RFC 1321 appendix A.5, FIPS 180-2 appendices A to D) and
// HMAC (RFC 2202, RFC 4231, and case 3 with 64-byte pad blocks for SHA-384 and SHA-512, the
// form the engine library computes). Hex texts may hold spaces.
#ifndef TESTING_SUPPORT_KNOWN_ANSWERS_H
#define TESTING_SUPPORT_KNOWN_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "testing/support/hex.h"

namespace vaulder::test_support {

struct AesKnownAnswer {
  const char* key;
  bool cbc;
  const char* iv;  // empty in ECB
  const char* plain;
  const char* cipher;
};

struct TdesKnownAnswer {
  const char* key;  // three 8-byte DES keys
  const char* plain;
  const char* cipher;
};

// `repeat` copies of `message` give `digest` under the hash id (1 MD5, 2 SHA-1, 3 SHA-512,
// 4 SHA-256, 8 SHA-384).
struct HashKnownAnswer {
  std::uint32_t hash_id;
  std::string message;
  std::size_t repeat;
  const char* digest;
};

struct HmacKnownAnswer {
  std::uint32_t hash_id;
  Bytes key;
  Bytes message;
  const char* mac;
};

[[nodiscard]] std::span<const AesKnownAnswer> aes_known_answers();
[[nodiscard]] std::span<const TdesKnownAnswer> tdes_known_answers();
[[nodiscard]] std::span<const HashKnownAnswer> hash_known_answers();
[[nodiscard]] std::span<const HmacKnownAnswer> hmac_known_answers();

}  // namespace vaulder::test_support

#endif  // TESTING_SUPPORT_KNOWN_ANSWERS_H
