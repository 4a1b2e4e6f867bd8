// Key generation exports: random symmetric keys and key pairs of the session's method.
#include "core/export_guard.h"
#include "core/method_tables.h"
#include "core/session_check.h"
#include "keys/key_pair.h"
#include "quillon.h"

using quillon::core::guarded;
using quillon::core::SessionCheck;

extern "C" {

// Check order: session (33), active (-20), role 'U' (-10), slot pointer (4097); then a free
// slot (-6) and the key type (7).
QN_API int32_t QN_Generate_Key(int32_t session, int32_t key_type, uint32_t* key_slot) {
  return guarded([&] {
    auto check = SessionCheck(session).active().role(QN_ROLE_USER).not_null(key_slot);
    if (!check) return check.status();
    return quillon::keys::generate_symmetric_key(check.session(), key_type, key_slot);
  });
}

// Check order: session (33), active (-20), user logged in (-13), length pointer (4097),
// method family (769), room for 1 + P bytes (-21), blob and slot pointers (4097); then a
// free slot (-6). No role check; roles 'D' and 'S' run the consistency test.
QN_API int32_t QN_Generate_Key_Pair(int32_t session, uint32_t* key_slot, uint8_t* public_key_blob,
                                    uint32_t* length) {
  return guarded([&] {
    auto check = SessionCheck(session).active().logged_in().not_null(length);
    if (!check) return check.status();
    const uint32_t method = check.session().method_id;
    check.require(quillon::core::method_family(method) != QN_UNKNOWN_METHOD, QN_UNKNOWN_METHOD)
        .output_room(length, 1 + quillon::core::public_key_part_length(method))
        .not_null(public_key_blob)
        .not_null(key_slot);
    if (!check) return check.status();
    const int32_t status =
        quillon::keys::generate_key_pair(check.session(), public_key_blob, key_slot);
    if (status == QN_OK) *length = 1 + quillon::core::public_key_part_length(method);
    return status;
  });
}

}  // extern "C"
