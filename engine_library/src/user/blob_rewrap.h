// Re-wrapping a user blob under a new passphrase with a blob key recovered from shares: the
// account-recovery path, where nobody knows the old passphrase any more.
//
// The old blob's wrapped part is unwrapped with the recovered key; the same inner record is
// wrapped again under PBKDF2(new passphrase | user id, new salt, 1024 iterations, 32 bytes,
// the blob's hash id), with a fresh salt of the old salt's length. Header byte, salt length
// and blob length stay those of the old blob (layout in user/user_blob.h).
#ifndef QUILLON_USER_BLOB_REWRAP_H
#define QUILLON_USER_BLOB_REWRAP_H

#include <cstddef>
#include <cstdint>

#include "core/session.h"

namespace quillon::user {

struct RewrapRequest {
  const std::uint8_t* blob;
  std::size_t blob_length;
  const std::uint8_t* user_id;
  std::size_t user_id_length;
  const std::uint8_t* passphrase;
  std::size_t passphrase_length;
};

// Writes blob_length bytes to out (which must not overlap the inputs) using the session's
// recovered blob key and generator. QN_OK; QN_BAD_ARGUMENT for a blob whose header, salt
// length or wrapped part do not fit its length, an unknown hash id, or a passphrase or user
// id longer than 255 bytes; QN_UNWRAP_INTEGRITY_MISMATCH when the recovered key does not open the
// blob; QN_NO_RESOURCE when memory runs out; QN_RNG_TEST_FAILED means the module is wiped.
[[nodiscard]] std::int32_t rewrap_with_recovered_key(QN_Session& session,
                                                     const RewrapRequest& request,
                                                     std::uint8_t* out);

}  // namespace quillon::user

#endif  // QUILLON_USER_BLOB_REWRAP_H
