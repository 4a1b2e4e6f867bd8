// The user blob: a user's public-key method, role, key pair and generator seed, wrapped
// under a key derived from the passphrase and the user id.
//
//   offset 0       u8   high nibble: wrap size code (0x10 TDES, 0x20 / 0x40 / 0x80 AES with
//                       a 16- / 24- / 32-byte key); low nibble: PBKDF2 hash id
//   offset 1       u8   salt length S
//   offset 2       S    salt
//   offset 2 + S   W    the inner record padded to a multiple of 8 (at least one byte
//                       added) and key-wrapped with the default integrity value;
//                       W = padded length + 8
//
// Inner record:
//   u8 method id, u8 role letter,
//   ECC methods:  private scalar (L bytes, big-endian, zero-padded),
//                 public point x | y (2L bytes, the public key blob without its method byte)
//   RSA methods:  u16 LE L1, the serialised RSA private key (L1 bytes),
//                 u16 LE L2, the public key blob without its method byte (L2 bytes)
//   u8 seed length N, N seed bytes.
//
// Every reader here checks each length field against the bytes it was given before it reads
// what the field describes.
#ifndef QUILLON_USER_USER_BLOB_H
#define QUILLON_USER_USER_BLOB_H

#include <cstddef>
#include <cstdint>

namespace quillon::user {

inline constexpr std::size_t kBlobHeaderLength = 2;
inline constexpr std::size_t kMaxSaltLength = 255;
inline constexpr std::size_t kMaxSeedLength = 255;
inline constexpr std::size_t kBlobKeyLength = 32;

struct BlobHeader {
  std::uint8_t size_code;
  std::uint8_t hash_id;
  const std::uint8_t* salt;
  std::uint32_t salt_length;
  const std::uint8_t* wrapped;
  std::uint32_t wrapped_length;
};

// Splits a blob of `length` bytes. QN_BAD_ARGUMENT for an unknown size code, a blob shorter
// than its header and salt, or a wrapped part that is not a whole number of 8-byte blocks,
// at least two of them.
[[nodiscard]] std::int32_t parse_blob_header(const std::uint8_t* blob, std::size_t length,
                                             BlobHeader* out);

// The fields of an inner record; after parsing, every pointer points into the parsed bytes.
struct InnerRecord {
  std::uint8_t method_id;
  std::uint8_t role;
  std::int32_t family;              // core::kFamilyEcc or core::kFamilyRsa
  const std::uint8_t* private_key;  // ECC: L bytes; RSA: the serialised key (no u16)
  std::uint32_t private_length;
  const std::uint8_t* public_field;  // as stored: ECC 2L bytes; RSA u16 L2 and L2 bytes
  std::uint32_t public_field_length;
  const std::uint8_t* seed;
  std::uint32_t seed_length;
};

// QN_UNKNOWN_METHOD for a method id of no family; QN_BAD_ARGUMENT when a field runs past
// `length`, an RSA public part has not the method's size, or bytes follow the seed.
[[nodiscard]] std::int32_t parse_inner_record(const std::uint8_t* data, std::size_t length,
                                              InnerRecord* out);

// Writing takes the fields of an InnerRecord: for RSA the private field is the serialised
// key (the u16 is added here) and the public field is written as given (its u16 included).
[[nodiscard]] std::size_t inner_record_length(const InnerRecord& fields);
// Writes inner_record_length(fields) bytes.
void write_inner_record(const InnerRecord& fields, std::uint8_t* out);

// Whole blob length for a salt of `salt_length` bytes and an inner record of
// `inner_length` bytes.
[[nodiscard]] std::size_t blob_length(std::size_t salt_length, std::size_t inner_length);

// Writes a blob of blob_length(salt_length, inner_length) bytes: the header byte from size
// code and hash id, the salt, and the inner record padded and wrapped with the first
// core::key_length(size_code) bytes of `blob_key`. `out` must not overlap the inputs.
// QN_BAD_ARGUMENT for an unknown size code or a salt longer than 255 bytes.
[[nodiscard]] std::int32_t seal_blob(std::uint8_t size_code, std::uint8_t hash_id,
                                     const std::uint8_t* salt, std::size_t salt_length,
                                     const std::uint8_t* blob_key, const std::uint8_t* inner,
                                     std::size_t inner_length, std::uint8_t* out);

// Unwraps the wrapped part of a parsed header with the first core::key_length(size code) bytes of
// `blob_key` and removes the padding. `work` must hold header.wrapped_length bytes; the
// inner record is left at its start and its length in *inner_length. Statuses of
// keys::unwrap_and_unpad (QN_UNWRAP_INTEGRITY_MISMATCH for a wrong key).
[[nodiscard]] std::int32_t open_blob(const BlobHeader& header, const std::uint8_t* blob_key,
                                     std::uint8_t* work, std::size_t* inner_length);

}  // namespace quillon::user

#endif  // QUILLON_USER_USER_BLOB_H
