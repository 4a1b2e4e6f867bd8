// Module context and session exports; QN_Initialize, which may run the self test, is in
// selftest/.
#include "core/export_guard.h"
#include "core/module.h"
#include "core/session_check.h"
#include "quillon.h"

extern "C" {

QN_API int32_t QN_GetContext(QN_Module_Context** context, int32_t reset, uint32_t capacity) {
  return quillon::core::guarded(
      [&] { return quillon::core::get_context(context, reset, capacity); });
}

QN_API int32_t QN_Finalize(int32_t session) {
  return quillon::core::guarded([&] {
    auto check = quillon::core::SessionCheck(session).active();
    if (!check) return check.status();
    quillon::core::close_session(session);
    return static_cast<int32_t>(QN_OK);
  });
}

QN_API int32_t QN_Zeroize(void) {
  return quillon::core::guarded([] { return quillon::core::zeroize(); });
}

}  // extern "C"
