// The HMAC context exports and PBKDF2.
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/export_guard.h"
#include "core/session_check.h"
#include "keys/slot_schedules.h"
#include "mac/hmac.h"
#include "mac/pbkdf2.h"
#include "quillon.h"

namespace {

using quillon::core::guarded;
using quillon::core::SessionCheck;
using quillon::mac::Hmac;

bool known_hash_id(std::int32_t id) { return id == 1 || id == 2 || id == 3 || id == 4 || id == 8; }

void yield_to_host(void* table) { QN_yield(static_cast<const QN_Callback_Table*>(table)); }

}  // namespace

extern "C" {

// Check order: session (33), key slot (33), active (-20), role 'U' (-10), key not empty (7),
// hash id (7), out handle (4097); then the context, its handle and what the key slot keeps
// of its key (-6).
QN_API int32_t QN_HMAC_Init(int32_t session, int32_t key_slot, int32_t hash_id, uint32_t* handle) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session).key_slot(key_slot).active().role(QN_ROLE_USER);
    if (!check) return check.status();
    QN_Session& s = check.session();
    const std::uint32_t key_length = s.keys.length(key_slot);
    check.require(key_length != 0, QN_BAD_ARGUMENT)
        .require(known_hash_id(hash_id), QN_BAD_ARGUMENT)
        .not_null(handle);
    if (!check) return check.status();

    Hmac* context = nullptr;
    std::uint32_t h = 0;
    if (const std::int32_t status = s.hmac.open(&h, &context); status != QN_OK) return status;
    // The pad blocks' states are kept with the key slot and computed only once per key.
    const Hmac* kept = nullptr;
    if (const std::int32_t status =
            quillon::keys::slot_hmac(s.keys, key_slot, static_cast<std::uint32_t>(hash_id), &kept);
        status != QN_OK) {
      s.hmac.close(static_cast<std::int32_t>(h));
      return status;
    }
    if (kept != nullptr) {
      *context = *kept;
    } else if (!context->init(static_cast<std::uint32_t>(hash_id), s.keys.bytes(key_slot),
                              key_length)) {
      s.hmac.close(static_cast<std::int32_t>(h));
      return QN_BAD_ARGUMENT;
    }
    *handle = h;
    return QN_OK;
  });
}

QN_API int32_t QN_HMAC_Update(int32_t session, int32_t handle, const void* data, uint32_t length) {
  return guarded([&]() -> std::int32_t {
    auto check = SessionCheck(session)
                     .handle(&QN_Session::hmac, handle)
                     .active()
                     .role(QN_ROLE_USER)
                     .not_null(data);
    if (!check) return check.status();
    Hmac* context = check.session().hmac.get<Hmac>(handle);
    if (context == nullptr) return QN_NOT_IN_USE;
    context->update(data, length);
    return QN_OK;
  });
}

QN_API int32_t QN_HMAC_Finalize(int32_t session, int32_t handle, uint8_t* mac, uint32_t* length) {
  return guarded([&]() -> std::int32_t {
    auto check =
        SessionCheck(session).handle(&QN_Session::hmac, handle).active().role(QN_ROLE_USER);
    if (!check) return check.status();
    Hmac* context = check.session().hmac.get<Hmac>(handle);
    if (context == nullptr) return QN_NOT_IN_USE;
    const auto mac_size = static_cast<std::uint32_t>(context->mac_size());
    check.output_room(length, mac_size).not_null(mac);
    if (!check) return check.status();
    context->finish(mac);
    *length = mac_size;
    check.session().hmac.close(handle);
    return QN_OK;
  });
}

// Checks: iterations 0 (7) or negative (7), output length 0 (-9) or negative (7), a null
// output, or a null password or salt of non-zero length (4097); the salt-and-counter buffer
// from the table (-6); then the hash id (7).
QN_API int32_t QN_pbkdf2(const void* password, uint32_t password_length, const void* salt,
                         uint32_t salt_length, int32_t iterations, int32_t output_length,
                         int32_t hash_id, const QN_Callback_Table* table, uint8_t* out) {
  return guarded([&]() -> std::int32_t {
    if (iterations <= 0) return QN_BAD_ARGUMENT;
    if (output_length == 0) return QN_PBKDF2_ZERO_LENGTH;
    if (output_length < 0) return QN_BAD_ARGUMENT;
    if (out == nullptr || (password == nullptr && password_length != 0) ||
        (salt == nullptr && salt_length != 0)) {
      return QN_NULL_POINTER;
    }
    if (salt_length > std::numeric_limits<std::uint32_t>::max() - 4) return QN_NO_RESOURCE;
    auto* buffer = static_cast<std::uint8_t*>(QN_malloc(salt_length + 4, table));
    if (buffer == nullptr) return QN_NO_RESOURCE;
    if (salt_length != 0) std::memcpy(buffer, salt, salt_length);
    const bool ok =
        known_hash_id(hash_id) &&
        quillon::mac::pbkdf2(static_cast<std::uint32_t>(hash_id),
                             static_cast<const std::uint8_t*>(password), password_length, buffer,
                             salt_length, static_cast<std::uint32_t>(iterations), out,
                             static_cast<std::size_t>(output_length), yield_to_host,
                             const_cast<QN_Callback_Table*>(table));
    // Salt and counter are public, but every block the library hands back is wiped.
    explicit_bzero(buffer, salt_length + 4);
    QN_free(buffer, table);
    return ok ? QN_OK : QN_BAD_ARGUMENT;
  });
}

}  // extern "C"
