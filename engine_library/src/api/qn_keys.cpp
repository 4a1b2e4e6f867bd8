// Key slot exports: export, import and deletion of keys, and the public key blob helpers.
#include "core/export_guard.h"
#include "core/method_tables.h"
#include "core/session_check.h"
#include "keys/key_slots.h"
#include "quillon.h"

using quillon::core::guarded;
using quillon::core::SessionCheck;

extern "C" {

// Checks the arguments of the key slot calls and passes the work on to the key layer. The calls
// that take a session build a chain of checks in which the first failure sets the status, so
// reordering a chain changes what callers see. Keys stay in the session's key table and leave or
// enter it wrapped under a key from another slot. The two blob helpers need no session: they take
// the length of the public part from the method byte in front, and a null blob has size 0.
QN_API uint32_t QN_Get_Public_Size(const uint8_t* public_key_blob) {
  return quillon::core::guarded_value<uint32_t>(0, [&] {
    return public_key_blob == nullptr ? 0u
                                      : quillon::core::public_key_part_length(public_key_blob[0]);
  });
}

QN_API int32_t QN_Get_Public_Key(const QN_Callback_Table* table, const uint8_t* public_key_blob,
                                 uint8_t* out) {
  return guarded([&] {
    // The copy goes through the table's entry; without one nothing would be copied, and
    // success must not be reported then.
    if (table == nullptr || table->memcpy_fn == nullptr || public_key_blob == nullptr ||
        out == nullptr) {
      return static_cast<int32_t>(QN_NULL_POINTER);
    }
    const uint32_t part = quillon::core::public_key_part_length(public_key_blob[0]);
    // A length of 0 marks an unknown method byte, such as 99; going on would report success with
    // nothing copied.
    if (part == 0) return static_cast<int32_t>(QN_BAD_ARGUMENT);
    // Skips the method byte: for method 120, 72 bytes from offset 1. The caller must provide that
    // much room in out.
    QN_memcpy(out, public_key_blob + 1, part, table);
    return static_cast<int32_t>(QN_OK);
  });
}

QN_API int32_t QN_Delete_Key(int32_t session, int32_t key_slot) {
  return guarded([&] {
    // The slot is checked before the login, so an empty slot is reported as such even when nobody
    // is logged in.
    auto check = SessionCheck(session).key_slot(key_slot).active().logged_in();
    if (!check) return check.status();
    check.session().keys.remove(key_slot);
    return static_cast<int32_t>(QN_OK);
  });
}

QN_API int32_t QN_Export_Key(int32_t session, int32_t wrapping_slot, int32_t key_slot, uint8_t* out,
                             uint32_t* length, uint32_t* key_type) {
  return guarded([&] {
    auto check = SessionCheck(session)
                     .key_slot(wrapping_slot)
                     .key_slot(key_slot)
                     .active()
                     .role(QN_ROLE_USER);
    if (!check) return check.status();
    // Computed only after the slot check, because it reads the length of the stored key; a 24-byte
    // key needs 40 bytes.
    const auto needed = static_cast<uint32_t>(
        quillon::keys::exported_length(check.session().keys.length(key_slot)));
    // Room comes before the out pointer, so a caller can learn the size with a null out and a
    // length that is too small.
    check.output_room(length, needed).not_null(out).not_null(key_type);
    if (!check) return check.status();
    const int32_t status =
        quillon::keys::export_key(check.session().keys, wrapping_slot, key_slot, out);
    // On failure length and key_type keep the caller's values.
    if (status != QN_OK) return status;
    *length = needed;
    *key_type = check.session().keys.type(key_slot);
    return static_cast<int32_t>(QN_OK);
  });
}

QN_API int32_t QN_Import_Key(int32_t session, int32_t wrapping_slot, const uint8_t* wrapped,
                             uint32_t length, uint32_t key_type, uint32_t* key_slot) {
  return guarded([&] {
    auto check = SessionCheck(session)
                     .key_slot(wrapping_slot)
                     .active()
                     .role(QN_ROLE_USER)
                     .not_null(wrapped)
                     .not_null(key_slot);
    if (!check) return check.status();
    // The key type is passed on as the caller gives it, with no comparison to the type the key had
    // at export.
    return quillon::keys::import_key(check.session().keys, wrapping_slot, wrapped, length, key_type,
                                     key_slot);
  });
}

QN_API int32_t QN_Generate_Key_Passphrase(int32_t session, const void* passphrase,
                                          uint32_t passphrase_length, const void* salt,
                                          uint32_t salt_length, int32_t key_type, int32_t hash_id,
                                          uint32_t* key_slot) {
  return guarded([&] {
    // A null passphrase or salt is accepted only with length 0. The key type and hash are left to
    // the derivation.
    auto check = SessionCheck(session)
                     .active()
                     .role(QN_ROLE_USER)
                     .require(passphrase != nullptr || passphrase_length == 0, QN_NULL_POINTER)
                     .require(salt != nullptr || salt_length == 0, QN_NULL_POINTER)
                     .not_null(key_slot);
    if (!check) return check.status();
    return quillon::keys::derive_passphrase_key(
        check.session().keys, static_cast<const uint8_t*>(passphrase), passphrase_length,
        static_cast<const uint8_t*>(salt), salt_length, key_type, hash_id, key_slot);
  });
}

}  // extern "C"
