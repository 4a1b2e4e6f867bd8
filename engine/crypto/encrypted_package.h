// The encrypted package: a byte string sealed under one symmetric key.
//
// Layout (integers little-endian; M = the MAC size of the key's security level):
//   0       4  u32 total length, these 4 bytes included
//   4       1  format byte: bits 0-5 security level, 0x40 salted, 0x80 compressed
//   5      16  IV (random, never all zero)
//   21      M  HMAC over the encrypted part followed by the u64 sequence number
//   21+M    E  encrypted part (AES-CBC, E a multiple of 16), which holds in the clear:
//              [16 salt bytes when salted] u8 P, P random pad bytes, u32 data length
//              (before compression), then the data (a zlib stream when compressed).
// P = -(s + 5 + n) mod 16, with s = 16 when salted (else 0) and n the stored data length.
//
// Level | cipher  | MAC         | M
//   0   | AES-128 | HMAC-SHA256 | 32
//   1   | AES-192 | HMAC-SHA384 | 48
//   2   | AES-256 | HMAC-SHA512 | 64
// The length field, the format byte and the IV are not covered by the MAC.
#ifndef ENGINE_CRYPTO_ENCRYPTED_PACKAGE_H
#define ENGINE_CRYPTO_ENCRYPTED_PACKAGE_H

#include <cstdint>

#include "engine/secure/clear_buffer.h"

namespace vaulder {

inline constexpr uint32_t kPackageIvSize = 16;
inline constexpr uint32_t kPackageSaltSize = 16;
inline constexpr uint32_t kPackageHeaderSize = 4 + 1 + kPackageIvSize;
inline constexpr uint8_t kPackageSalted = 0x40;
inline constexpr uint8_t kPackageCompressed = 0x80;
inline constexpr uint8_t kPackageLevelMask = 0x3F;
// Data of this many bytes or fewer is never compressed.
inline constexpr uint32_t kPackageCompressionThreshold = 128;

// The MAC size of security level 0, 1 or 2; 0 for any other level.
[[nodiscard]] uint32_t PackageMacSize(uint32_t level);

// What a package needs of its key. The crypto manager supplies an implementation over the
// engine library's key slot; every failure inside it is a broken invariant, so none of these
// report one.
class package_key {
 public:
  virtual ~package_key() = default;
  // The security level of the key (0, 1 or 2).
  virtual uint32_t level() const = 0;
  // AES-CBC under the key with `iv`, in place over `length` bytes (a multiple of 16).
  virtual void encrypt(const uint8_t* iv, uint8_t* data, uint32_t length) = 0;
  virtual void decrypt(const uint8_t* iv, uint8_t* data, uint32_t length) = 0;
  // The HMAC of the key's level under the key over `data` then the 8 `sequence` bytes;
  // writes PackageMacSize(level()) bytes to `mac`.
  virtual void mac(const uint8_t* data, uint32_t length, const uint8_t* sequence, uint8_t* mac) = 0;
  // Exactly `length` random bytes; with `non_zero` never all zero. A draw that cannot give
  // all the bytes asked for ends the process; it never returns fewer.
  virtual void random(uint8_t* out, uint32_t length, bool non_zero) = 0;
};

// Seals `length` bytes of `data` into `package` (which is replaced). Compresses only when
// asked and the data is longer than kPackageCompressionThreshold. `sequence` is 0 for every
// caller but the transport. Every failure is a broken invariant (fatal stop).
void WrapPackage(package_key& key, bool compress, bool salted, uint64_t sequence,
                 const uint8_t* data, uint32_t length, ClearBuffer& package);

// Opens a package sealed with `sequence`. True with the data in `data`; false, after one log
// line naming the first failed check, when the package is malformed or does not
// authenticate (then `data` is empty). The MAC is checked, in constant time, before any
// byte is decrypted; no clear byte survives a failure. Packages come from other members
// too, so nothing in one reaches a fatal stop: an empty encrypted part is never handed to
// the key's decryption, and a claimed data length sizes no allocation (compressed data is
// inflated into a buffer that grows with the output).
[[nodiscard]] bool UnwrapPackage(package_key& key, uint64_t sequence, const uint8_t* package,
                                 uint32_t length, ClearBuffer& data);

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_ENCRYPTED_PACKAGE_H
