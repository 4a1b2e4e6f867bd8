/*
 * Joins passphrase and user id into one PBKDF2 password, derives the blob key from it, and ties
 * secret buffers to object lifetime so that early returns clean up too.
 */
#include "user/blob_key.h"

#include <cstring>

#include "core/callbacks.h"
#include "quillon.h"
#include "user/login.h"

namespace quillon::user {

Password::Password(const std::uint8_t* passphrase, std::uint32_t passphrase_length,
                   const std::uint8_t* user_id, std::uint32_t user_id_length)
    : length_(0) {
  // Leaves length_ at 0, which valid() reports; two empty inputs end the same way. The limit also
  // keeps both copies within the 510 bytes.
  if (passphrase_length > 255 || user_id_length > 255) return;
  length_ = passphrase_length + user_id_length;
  // memcpy must not get a null pointer even for zero bytes, hence the length tests.
  if (passphrase_length != 0) std::memcpy(bytes_, passphrase, passphrase_length);
  if (user_id_length != 0) std::memcpy(bytes_ + passphrase_length, user_id, user_id_length);
}

// explicit_bzero is used because a plain memset before destruction may be optimised away.
Password::~Password() { explicit_bzero(bytes_, sizeof bytes_); }

SecretBlock::SecretBlock(std::size_t size)
    : bytes_(static_cast<std::uint8_t*>(core::allocate_zeroed(size))), size_(size) {}

SecretBlock::~SecretBlock() { core::release(bytes_, size_); }

std::int32_t derive_blob_key(const Password& password, const std::uint8_t* salt,
                             std::size_t salt_length, std::uint8_t hash_id,
                             std::uint8_t out[kBlobKeyLength]) {
  return QN_pbkdf2(password.data(), password.size(), salt_length != 0 ? salt : nullptr,
                   static_cast<std::uint32_t>(salt_length), kBlobIterations, kBlobKeyLength,
                   hash_id, &core::library_table(), out);
}

}  // namespace quillon::user
