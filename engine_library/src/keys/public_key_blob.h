// The public key blob: the one form in which public keys enter and leave the library.
//
//   offset 0   u8   method id
//   offset 1   P    key part; P is fixed by the method id:
//                     ECC methods: x then y of the public point, each L bytes, big-endian,
//                                  left-padded with zeros (P = 2L);
//                     RSA methods: u32 LE public exponent, u16 LE modulus length (P - 6),
//                                  modulus big-endian (P = modulus bytes + 6).
// Nothing else (no length field, no check value) belongs to the blob.
#ifndef QUILLON_KEYS_PUBLIC_KEY_BLOB_H
#define QUILLON_KEYS_PUBLIC_KEY_BLOB_H

#include <cstddef>
#include <cstdint>

namespace quillon::keys {

// Offsets inside the RSA key part.
inline constexpr std::size_t kRsaExponentOffset = 0;
inline constexpr std::size_t kRsaModulusLengthOffset = 4;
inline constexpr std::size_t kRsaModulusOffset = 6;

struct PublicKeyBlob {
  std::uint32_t method_id;
  const std::uint8_t* key_part;
  std::uint32_t key_part_length;  // P
};

// Reads a blob of `length` bytes, checking every field against that length before it is
// read. QN_OK; QN_BAD_ARGUMENT when the blob is empty, its method byte has no sizes, it is
// shorter than 1 + P, or (RSA) its modulus length field is not P - 6. Bytes after the key
// part are not part of the blob and are ignored.
[[nodiscard]] std::int32_t parse_public_key_blob(const std::uint8_t* blob, std::size_t length,
                                                 PublicKeyBlob* out);

}  // namespace quillon::keys

#endif  // QUILLON_KEYS_PUBLIC_KEY_BLOB_H
