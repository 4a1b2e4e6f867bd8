/*
 * Writes session fields directly, bypassing login, so tests can start from a chosen state. Each
 * setter looks the session up by index and leaves everything alone when it is not in use.
 */
#include "core/session_testing.h"

#include "core/session.h"

namespace quillon::core::testing {

bool set_role(std::int32_t session, std::uint8_t role) {
  QN_Session* s = find_session(session);
  if (s == nullptr) return false;
  s->role = role;
  return true;
}

bool set_logged_in(std::int32_t session, bool logged_in) {
  QN_Session* s = find_session(session);
  if (s == nullptr) return false;
  // Stored as exactly 1 or 0, the values SessionCheck compares with.
  s->logged_in = logged_in ? 1 : 0;
  return true;
}

bool set_active(std::int32_t session, bool active) {
  QN_Session* s = find_session(session);
  if (s == nullptr) return false;
  s->active = active ? 1 : 0;
  return true;
}

std::int32_t put_key(std::int32_t session, const std::uint8_t* key, std::uint32_t length,
                     std::uint32_t type, std::uint32_t* slot) {
  QN_Session* s = find_session(session);
  if (s == nullptr) return QN_NOT_IN_USE;
  return s->keys.store(key, length, type, slot);
}

std::int32_t open_user_session(std::uint32_t* session) {
  // Drops sessions left by an earlier test, so the default capacities apply to a new module.
  static_cast<void>(zeroize());
  const std::int32_t status = open_session(nullptr, 0, session);
  if (status != QN_OK) return status;
  const auto index = static_cast<std::int32_t>(*session);
  // The result can be ignored because the index was opened just above.
  static_cast<void>(set_role(index, QN_ROLE_USER));
  static_cast<void>(set_logged_in(index, true));
  return QN_OK;
}

}  // namespace quillon::core::testing
