// User exports: login, logout, passphrase change, and the role and method queries.
#include "core/export_guard.h"
#include "core/method_tables.h"
#include "core/session_check.h"
#include "quillon.h"
#include "user/key_material.h"
#include "user/login.h"

using quillon::core::guarded;
using quillon::core::SessionCheck;

namespace {

// Both ends are inclusive. Login and key material apply it to the one passphrase they get, the
// passphrase change only to the replacement.
bool passphrase_length_ok(std::uint32_t length) {
  return length >= quillon::user::kMinPassphrase && length <= quillon::user::kMaxPassphrase;
}

}  // namespace

extern "C" {

// The first failed check decides the status, so a passphrase of bad length is reported before a
// null pointer. The length of the user id is not looked at here but passed on with the blob to
// user::login.
QN_API int32_t QN_Login(int32_t session, const uint8_t* user_id, uint32_t user_id_length,
                        const uint8_t* passphrase, uint32_t passphrase_length, const uint8_t* blob,
                        uint32_t blob_length) {
  return guarded([&] {
    auto check = SessionCheck(session)
                     .active()
                     .not_logged_in()
                     .require(passphrase_length_ok(passphrase_length), QN_BAD_PASSPHRASE)
                     .not_null(user_id)
                     .not_null(passphrase)
                     .not_null(blob);
    if (!check) return check.status();
    return quillon::user::login(session, check.session(), user_id, user_id_length, passphrase,
                                passphrase_length, blob, blob_length);
  });
}

// Runs in two rounds of checks, because the size of the blob depends on the logged-in user and can
// be computed only once the first round has passed.
QN_API int32_t QN_Logout(int32_t session, uint8_t* blob, uint32_t* length) {
  return guarded([&] {
    auto check = SessionCheck(session).active().logged_in().not_null(length);
    if (!check) return check.status();
    QN_Session& s = check.session();
    std::uint32_t needed = 0;
    const int32_t sizing = quillon::user::blob_length_for(s, &needed);
    // Room is checked before the blob pointer, which makes a size query possible: with a null blob
    // and *length = 0 the caller gets QN_BUFFER_TOO_SMALL and the needed size in *length. With
    // enough room stated, a null blob is QN_NULL_POINTER.
    check.require(sizing == QN_OK, sizing).output_room(length, needed).not_null(blob);
    if (!check) return check.status();
    // The blob must be written while the user's keys and blob_key are still in the session. A
    // failure returns before end_login, so the caller does not lose the login for want of a blob.
    const int32_t status = quillon::user::write_blob(s, s.blob_key, blob);
    if (status != QN_OK) return status;
    *length = needed;
    // Comes last because it clears what write_blob reads: keys, blob key and role.
    quillon::user::end_login(s);
    return static_cast<int32_t>(QN_OK);
  });
}

// The role is checked before the login, so a role 'D' user gets QN_WRONG_ROLE whatever else is
// wrong. The length of the current passphrase is not checked here; change_passphrase gets it as
// given. The user stays logged in afterwards.
QN_API int32_t QN_Set_User_Passphrase(int32_t session, const uint8_t* user_id,
                                      uint32_t user_id_length, const uint8_t* current,
                                      uint32_t current_length, const uint8_t* replacement,
                                      uint32_t replacement_length, uint8_t* blob,
                                      uint32_t* length) {
  return guarded([&] {
    auto check = SessionCheck(session)
                     .active()
                     .role_not(QN_ROLE_DOMAIN)
                     .logged_in()
                     .require(passphrase_length_ok(replacement_length), QN_BAD_PASSPHRASE)
                     .not_null(user_id)
                     .not_null(current)
                     .not_null(replacement)
                     .not_null(length);
    if (!check) return check.status();
    QN_Session& s = check.session();
    std::uint32_t needed = 0;
    const int32_t sizing = quillon::user::blob_length_for(s, &needed);
    // Same size query as in QN_Logout. It is answered before the current passphrase is looked at,
    // so a call with too little room says nothing about that passphrase.
    check.require(sizing == QN_OK, sizing).output_room(length, needed).not_null(blob);
    if (!check) return check.status();
    const int32_t status = quillon::user::change_passphrase(
        s, user_id, user_id_length, current, current_length, replacement, replacement_length, blob);
    // Set on success only; after a wrong current passphrase *length still holds what the caller
    // passed.
    if (status == QN_OK) *length = needed;
    return status;
  });
}

// Needs a login, since a session without a user still has a value in its role field, 'Z' after a
// logout.
QN_API int32_t QN_Get_Role(int32_t session, uint8_t* role) {
  return guarded([&] {
    auto check = SessionCheck(session).active().logged_in().not_null(role);
    if (!check) return check.status();
    *role = check.session().role;
    return static_cast<int32_t>(QN_OK);
  });
}

QN_API int32_t QN_Get_Public_Key_Method(int32_t session, uint32_t* method_id) {
  return guarded([&] {
    auto check = SessionCheck(session).active().logged_in().not_null(method_id);
    if (!check) return check.status();
    *method_id = check.session().method_id;
    return static_cast<int32_t>(QN_OK);
  });
}

// The slot is checked before the session's active state, so an unused slot on an inactive session
// gives QN_NOT_IN_USE. The role check below also turns away a session whose user has logged out,
// as its role is then neither of the two allowed.
QN_API int32_t QN_Generate_Key_Material(int32_t session, uint32_t private_slot, uint8_t role,
                                        uint8_t hash_id, const uint8_t* public_key_blob,
                                        uint32_t public_key_blob_length, const uint8_t* user_id,
                                        uint32_t user_id_length, const uint8_t* passphrase,
                                        uint32_t passphrase_length, uint32_t salt_length,
                                        uint8_t* blob, uint32_t* length) {
  return guarded([&] {
    const auto slot = static_cast<int32_t>(private_slot);
    auto check = SessionCheck(session).key_slot(slot).active();
    if (!check) return check.status();
    QN_Session& s = check.session();
    const bool domain = s.role == QN_ROLE_DOMAIN;
    // Role 'D' must supply the public key that goes into the blob; for the signer role the
    // argument may be null.
    check.require(domain || s.role == QN_ROLE_SIGNER, QN_WRONG_ROLE)
        .require(!domain || public_key_blob != nullptr, QN_BAD_ARGUMENT)
        .require(passphrase_length_ok(passphrase_length), QN_BAD_PASSPHRASE)
        .not_null(user_id)
        .not_null(passphrase)
        .require(salt_length >= quillon::user::kMinMaterialSalt &&
                     salt_length <= quillon::user::kMaxMaterialSalt,
                 QN_BAD_ARGUMENT)
        // A blob for a user id that no login accepts could never be opened.
        .require(user_id_length >= 1 && user_id_length <= quillon::user::kMaxUserId,
                 QN_BAD_ARGUMENT)
        .not_null(length);
    if (!check) return check.status();
    // A signer's public_key_blob is replaced by null even if one was passed, so the blob carries
    // the session's own public key.
    const quillon::user::KeyMaterialRequest request{slot,
                                                    role,
                                                    hash_id,
                                                    domain ? public_key_blob : nullptr,
                                                    public_key_blob_length,
                                                    user_id,
                                                    user_id_length,
                                                    passphrase,
                                                    passphrase_length,
                                                    salt_length};
    std::uint32_t needed = 0;
    // Sizing also examines the request: a public key blob that is one byte short already fails
    // here, before room or the output pointer are considered.
    const int32_t sizing = quillon::user::key_material_length(s, request, &needed);
    check.require(sizing == QN_OK, sizing).output_room(length, needed).not_null(blob);
    if (!check) return check.status();
    const int32_t status = quillon::user::write_key_material(s, request, blob);
    if (status == QN_OK) *length = needed;
    return status;
  });
}

}  // extern "C"
