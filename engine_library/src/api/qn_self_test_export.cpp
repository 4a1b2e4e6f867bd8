// The on-demand known-answer self test.
#include <cstdint>

#include "core/export_guard.h"
#include "core/module.h"
#include "core/self_test_runner.h"
#include "core/session_check.h"
#include "quillon.h"

extern "C" {

// Checks only that the session is in use (33). Runs the test on a new session with default
// capacities (the opening's status when that fails, -6 when every index is taken) and closes
// it again; a failure clears the calling session's active flag, wipes the module and gives
// -19.
QN_API int32_t QN_Self_Test(int32_t session) {
  return qn::core::guarded([&]() -> std::int32_t {
    auto check = qn::core::SessionCheck::in_use_only(session);
    if (!check) return check.status();
    std::uint32_t index = 0;
    if (const std::int32_t s = qn::core::open_session(nullptr, 0, &index); s != QN_OK) return s;
    const auto test_session = static_cast<std::int32_t>(index);
    if (qn::core::run_self_test(test_session) != QN_OK) {
      if (QN_Session* caller = qn::core::find_session(session)) caller->active = 0;
      static_cast<void>(qn::core::zeroize());
      return QN_SELF_TEST_FAILED;
    }
    return QN_Finalize(test_session);
  });
}

}  // extern "C"
