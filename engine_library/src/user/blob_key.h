// The pieces of blob handling that login, blob writing and key material share: the PBKDF2
// password (passphrase followed by user id) and the blob key derivation.
#ifndef QUILLON_USER_BLOB_KEY_H
#define QUILLON_USER_BLOB_KEY_H

#include <cstddef>
#include <cstdint>

#include "core/session.h"
#include "user/user_blob.h"

namespace quillon::user {

// Passphrase bytes followed by user id bytes; wiped on destruction. A passphrase or user id
// longer than 255 bytes gives an empty password (valid() false) and is never read.
class Password {
 public:
  Password(const std::uint8_t* passphrase, std::uint32_t passphrase_length,
           const std::uint8_t* user_id, std::uint32_t user_id_length);
  ~Password();
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  [[nodiscard]] bool valid() const { return length_ != 0; }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_; }
  [[nodiscard]] std::uint32_t size() const { return length_; }

 private:
  std::uint8_t bytes_[2 * 255];
  std::uint32_t length_;
};

// A zeroed block from the callback table for secret working data, wiped when released;
// get() is null when memory ran out.
class SecretBlock {
 public:
  explicit SecretBlock(std::size_t size);
  ~SecretBlock();
  SecretBlock(const SecretBlock&) = delete;
  SecretBlock& operator=(const SecretBlock&) = delete;
  [[nodiscard]] std::uint8_t* get() const { return bytes_; }

 private:
  std::uint8_t* bytes_;
  std::size_t size_;
};

// PBKDF2(password, salt, 1024 iterations, 32 bytes, hash id) into out: QN_OK, or
// QN_BAD_ARGUMENT for an unknown hash id, QN_NO_RESOURCE when memory runs out.
[[nodiscard]] std::int32_t derive_blob_key(const Password& password, const std::uint8_t* salt,
                                           std::size_t salt_length, std::uint8_t hash_id,
                                           std::uint8_t out[kBlobKeyLength]);

}  // namespace quillon::user

#endif  // QUILLON_USER_BLOB_KEY_H
