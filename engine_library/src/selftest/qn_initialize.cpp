// The exports that run the known-answer self test: QN_Initialize, which runs it on session
// index 0 once core has opened that session, and QN_Self_Test, which runs it on demand in a
// fresh session. They sit above every other export because the test drives those exports.
#include <cstdint>

#include "core/export_guard.h"
#include "core/module.h"
#include "core/session_check.h"
#include "quillon.h"
#include "selftest/self_test_runner.h"

namespace {

using quillon::core::find_session;

// Opens a session as QN_Initialize does: index 0 is handed out only after the self test
// passed on it (role 'Z' then); a failure clears its active flag and wipes the whole module,
// and the failing step's status is returned.
std::int32_t open_tested_session(const std::uint32_t* capacities, std::uint32_t count,
                                 std::uint32_t* index) {
  if (const std::int32_t s = quillon::core::open_session(capacities, count, index); s != QN_OK) {
    return s;
  }
  if (*index != 0) return QN_OK;
  QN_Session* session = find_session(0);
  const std::int32_t status = quillon::selftest::run_self_test(0);
  if (status != QN_OK) {
    // A failed pair-wise or continuous test inside the self test has wiped the module (and
    // freed this session) already.
    if (find_session(0) == session) session->active = 0;
    static_cast<void>(quillon::core::zeroize());
    return status;
  }
  session->role = QN_ROLE_NONE;
  return QN_OK;
}

}  // namespace

extern "C" {

QN_API int32_t QN_Initialize(const uint32_t* capacities, uint32_t count, void*, void*, uint32_t,
                             uint32_t, void*, uint32_t, uint32_t* session) {
  return quillon::core::guarded([&] {
    // The index is written before the self test of index 0 runs; a caller without a place
    // for it cannot use the session, so nothing is opened.
    if (session == nullptr) return static_cast<int32_t>(QN_NULL_POINTER);
    return open_tested_session(capacities, count, session);
  });
}

// Checks only that the session is in use (33). Runs the test on a new session with default
// capacities (the opening's status when that fails, -6 when every index is taken) and closes
// it again; a failure clears the calling session's active flag, wipes the module and gives
// -19.
QN_API int32_t QN_Self_Test(int32_t session) {
  return quillon::core::guarded([&]() -> std::int32_t {
    auto check = quillon::core::SessionCheck::in_use_only(session);
    if (!check) return check.status();
    std::uint32_t index = 0;
    if (const std::int32_t s = open_tested_session(nullptr, 0, &index); s != QN_OK) return s;
    const auto test_session = static_cast<std::int32_t>(index);
    if (quillon::selftest::run_self_test(test_session) != QN_OK) {
      if (QN_Session* caller = find_session(session)) caller->active = 0;
      static_cast<void>(quillon::core::zeroize());
      return QN_SELF_TEST_FAILED;
    }
    return QN_Finalize(test_session);
  });
}

}  // extern "C"
