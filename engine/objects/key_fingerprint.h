// Key-set fingerprints as people compare them: the 20 bytes of SHA-1 over a key-set digest,
// written as hexadecimal groups and as words.
#ifndef ENGINE_OBJECTS_KEY_FINGERPRINT_H
#define ENGINE_OBJECTS_KEY_FINGERPRINT_H

#include <cstdint>
#include <string>

namespace vaulder {

inline constexpr uint32_t kKeyFingerprintSize = 20;

// The word of a byte value in the fingerprint word table (256 words; the table's order is
// part of the format: both ends of a comparison must name a byte by the same word).
const char* KeyFingerprintWord(uint8_t byte);

// Hex text: every byte as two upper-case hexadecimal digits, one space before each byte whose
// index is a non-zero multiple of 4 (five groups of eight digits, 44 characters).
std::string KeyFingerprintHexText(const uint8_t (&fingerprint)[kKeyFingerprintSize]);
// Word text: the word of every byte, separated by single spaces (20 words).
std::string KeyFingerprintWordText(const uint8_t (&fingerprint)[kKeyFingerprintSize]);

}  // namespace vaulder

#endif  // ENGINE_OBJECTS_KEY_FINGERPRINT_H
