/*
 * Implements the chained checks that need no inlining. The constructor resolves the session, and
 * each later check records a status only while the chain is still good.
 */
#include "core/session_check.h"

namespace quillon::core {

SessionCheck::SessionCheck(std::int32_t session) {
  if (get_context(nullptr, 0, 0) != QN_OK) {
    status_ = QN_NO_RESOURCE;
    return;
  }
  session_ = find_session(session);
  fail_unless(session_ != nullptr, QN_NOT_IN_USE);
}

SessionCheck SessionCheck::in_use_only(std::int32_t session) {
  SessionCheck check;
  check.session_ = find_session(session);
  check.fail_unless(check.session_ != nullptr, QN_NOT_IN_USE);
  return check;
}

SessionCheck& SessionCheck::role_in(std::string_view allowed) {
  // The guard must come before the role is read, because session_ is null when the session lookup
  // failed.
  if (status_ != QN_OK) return *this;
  return fail_unless(allowed.find(static_cast<char>(session_->role)) != std::string_view::npos,
                     QN_WRONG_ROLE);
}

SessionCheck& SessionCheck::role_not(std::uint8_t refused) {
  if (status_ != QN_OK) return *this;
  return fail_unless(session_->role != refused, QN_WRONG_ROLE);
}

SessionCheck& SessionCheck::logged_in() {
  if (status_ != QN_OK) return *this;
  // Compares with exactly 1, as not_logged_in does with 0, so any other value would fail both.
  return fail_unless(session_->logged_in == 1, QN_NOT_LOGGED_IN);
}

SessionCheck& SessionCheck::not_logged_in() {
  if (status_ != QN_OK) return *this;
  return fail_unless(session_->logged_in == 0, QN_ALREADY_LOGGED_IN);
}

// With *length 16 and needed 32, the caller gets 32 back. On success *length stays as it was, so
// the export has to set the final length itself.
SessionCheck& SessionCheck::output_room(std::uint32_t* length, std::uint32_t needed) {
  if (status_ != QN_OK) return *this;
  if (length == nullptr) return fail_unless(false, QN_NULL_POINTER);
  if (*length < needed) {
    *length = needed;
    status_ = QN_BUFFER_TOO_SMALL;
  }
  return *this;
}

}  // namespace quillon::core
