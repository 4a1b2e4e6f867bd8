// A user blob for another user, made from a private key held in a key slot of the calling
// session: the key material an administrator hands to a new user.
//
// The blob takes the calling session's method id and wrap size code, the given role letter
// and hash id, a salt and a seed of the same length drawn from the session's generator, and
// as public key either the blob given by the caller (role 'D') or the session's own (role
// 'S').
#ifndef QUILLON_USER_KEY_MATERIAL_H
#define QUILLON_USER_KEY_MATERIAL_H

#include <cstdint>

#include "core/session.h"

namespace quillon::user {

inline constexpr std::uint32_t kMinMaterialSalt = 16;
// The blob stores the salt and seed lengths in one byte each.
inline constexpr std::uint32_t kMaxMaterialSalt = 255;

struct KeyMaterialRequest {
  std::int32_t private_slot;
  std::uint8_t role;
  std::uint8_t hash_id;
  const std::uint8_t* public_key_blob;  // role 'D' only; null otherwise
  std::uint32_t public_key_blob_length;
  const std::uint8_t* user_id;
  std::uint32_t user_id_length;
  const std::uint8_t* passphrase;
  std::uint32_t passphrase_length;
  std::uint32_t salt_length;
};

// Size of the blob for the request on the session: QN_OK with *needed; QN_UNKNOWN_METHOD
// when the session's method has no family; QN_BAD_ARGUMENT when an ECC slot's key is not L
// bytes.
[[nodiscard]] std::int32_t key_material_length(const QN_Session& session,
                                               const KeyMaterialRequest& request,
                                               std::uint32_t* needed);

// Writes the blob (key_material_length bytes). QN_BAD_ARGUMENT for a public key that has not
// the method's size or does not read, or an unknown hash id; QN_MATH_ERROR for an unknown
// wrap size code; QN_NO_RESOURCE when memory runs out; QN_RNG_TEST_FAILED means the module
// is wiped.
[[nodiscard]] std::int32_t write_key_material(QN_Session& session,
                                              const KeyMaterialRequest& request, std::uint8_t* out);

}  // namespace quillon::user

#endif  // QUILLON_USER_KEY_MATERIAL_H
