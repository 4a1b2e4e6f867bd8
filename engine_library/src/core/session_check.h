// The argument checks at the top of a session export, stated in the order the export
// defines them. The first failing check decides the status; later checks do nothing:
//
//   auto check = SessionCheck(session)          // module context -6, session in use 33
//                    .handle(&QN_Session::sha1, handle)  // 33
//                    .active()                            // -20
//                    .role(QN_ROLE_USER)                     // -10
//                    .not_null(data);                     // 4097
//   if (!check) return check.status();
//   QN_Session& s = check.session();
#ifndef QUILLON_CORE_SESSION_CHECK_H
#define QUILLON_CORE_SESSION_CHECK_H

#include <cstdint>
#include <string_view>

#include "core/module.h"
#include "quillon.h"

namespace quillon::core {

class SessionCheck {
 public:
  // The module context can be obtained (QN_NO_RESOURCE), the session index is in use
  // (QN_NOT_IN_USE).
  explicit SessionCheck(std::int32_t session);
  // Only the session index is in use (QN_NOT_IN_USE); never builds a module context.
  static SessionCheck in_use_only(std::int32_t session);

  // The checks every context call makes are inline: a digest of a few hundred bytes costs
  // little more than the checks around it.
  SessionCheck& handle(quillon::core::HandleTable QN_Session::*table, std::int32_t handle) {
    if (status_ != QN_OK) return *this;
    return fail_unless((session_->*table).in_use(handle), QN_NOT_IN_USE);
  }
  SessionCheck& key_slot(std::int32_t slot) {
    if (status_ != QN_OK) return *this;
    return fail_unless(session_->keys.in_use(slot), QN_NOT_IN_USE);
  }
  SessionCheck& active() {
    if (status_ != QN_OK) return *this;
    return fail_unless(session_->active == 1, QN_SESSION_NOT_ACTIVE);
  }
  SessionCheck& role(std::uint8_t needed) {
    if (status_ != QN_OK) return *this;
    return fail_unless(session_->role == needed, QN_WRONG_ROLE);
  }
  SessionCheck& role_in(std::string_view allowed);
  SessionCheck& role_not(std::uint8_t refused);
  SessionCheck& logged_in();
  SessionCheck& not_logged_in();
  SessionCheck& not_null(const void* p, std::int32_t status = QN_NULL_POINTER) {
    return fail_unless(p != nullptr, status);
  }
  SessionCheck& require(bool condition, std::int32_t status) {
    return fail_unless(condition, status);
  }
  // Variable-size result: null length pointer QN_NULL_POINTER; *length below `needed`
  // writes `needed` to it and fails with QN_BUFFER_TOO_SMALL.
  SessionCheck& output_room(std::uint32_t* length, std::uint32_t needed);

  [[nodiscard]] explicit operator bool() const { return status_ == QN_OK; }
  [[nodiscard]] std::int32_t status() const { return status_; }
  // Valid once the session checks passed.
  [[nodiscard]] QN_Session& session() const { return *session_; }

 private:
  SessionCheck() = default;
  SessionCheck& fail_unless(bool condition, std::int32_t status) {
    if (status_ == QN_OK && !condition) status_ = status;
    return *this;
  }

  QN_Session* session_ = nullptr;
  std::int32_t status_ = QN_OK;
};

}  // namespace quillon::core

#endif  // QUILLON_CORE_SESSION_CHECK_H
