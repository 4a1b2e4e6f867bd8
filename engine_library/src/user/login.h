// Logging a user in from a user blob, writing the blob back, and changing its passphrase.
//
// The blob key is PBKDF2(passphrase | user id, salt, 1024 iterations, 32 bytes, the blob's
// hash id); the wrap key is its first 16, 24 or 32 bytes as the blob's size code says (see
// user/user_blob.h for the layout). The library keeps no copy of the user id.
//
// The session keeps, while a user is logged in: the method context (built for the blob's
// method, its generator seeded from the blob's seed), the private key, the public key blob
// (method byte and key part), the size code and hash id, the role, the seed, a salt drawn
// fresh at login and the blob key derived with that salt, which every later blob written for
// the session uses.
#ifndef QUILLON_USER_LOGIN_H
#define QUILLON_USER_LOGIN_H

#include <cstddef>
#include <cstdint>

#include "core/session.h"

namespace quillon::user {

inline constexpr std::uint32_t kBlobIterations = 1024;
inline constexpr std::uint32_t kMinPassphrase = 8;
inline constexpr std::uint32_t kMaxPassphrase = 255;
inline constexpr std::uint32_t kMaxUserId = 255;
// A session that has failed this many logins is closed by the next failure.
inline constexpr std::uint32_t kMaxFailedLogins = 10;

// Logs a user in; the session (index `index`) is in use, active and without a user, and the
// passphrase length is 8 to 255. QN_OK; QN_BAD_ARGUMENT for a user id length outside 1 to
// 255, a blob whose fields do not fit its bytes, an inner record that does not decode, or a
// method that cannot be set up; QN_UNKNOWN_METHOD; QN_UNWRAP_INTEGRITY_MISMATCH (wrong
// passphrase or user id; counted); QN_LOGIN_LOCKED_OUT when that was the eleventh failed
// unwrap (the session is closed); QN_RNG_TEST_FAILED (the module is wiped). On any failure
// the session is as before, its failed-login counter apart.
[[nodiscard]] std::int32_t login(std::int32_t index, QN_Session& session,
                                 const std::uint8_t* user_id, std::uint32_t user_id_length,
                                 const std::uint8_t* passphrase, std::uint32_t passphrase_length,
                                 const std::uint8_t* blob, std::uint32_t blob_length);

// Size of the blob the session's user would be written to: QN_OK with *needed, or
// QN_UNKNOWN_METHOD when the session's method has no family, or QN_BAD_ARGUMENT when the
// session's keys do not fit its method.
[[nodiscard]] std::int32_t blob_length_for(const QN_Session& session, std::uint32_t* needed);

// Writes the logged-in user's blob (blob_length_for bytes) under `blob_key` and the session's
// salt, with a fresh seed from the generator. QN_RNG_TEST_FAILED means the module is wiped.
[[nodiscard]] std::int32_t write_blob(QN_Session& session, const std::uint8_t* blob_key,
                                      std::uint8_t* out);

// Logout after the blob was written: frees every key slot and the user's material, role 'Z'.
void end_login(QN_Session& session);

// Passphrase change after the export's checks: QN_BAD_PASSPHRASE when the current passphrase
// (with the user id) does not give the session's blob key; otherwise the blob is written
// under the new passphrase's key, which becomes the session's blob key.
[[nodiscard]] std::int32_t change_passphrase(QN_Session& session, const std::uint8_t* user_id,
                                             std::uint32_t user_id_length,
                                             const std::uint8_t* current,
                                             std::uint32_t current_length,
                                             const std::uint8_t* replacement,
                                             std::uint32_t replacement_length, std::uint8_t* out);

}  // namespace quillon::user

#endif  // QUILLON_USER_LOGIN_H
