// The method change export: a session with role 'D' switches its public-key method.
#include "core/export_guard.h"
#include "core/method_tables.h"
#include "core/session_check.h"
#include "pk/method_context.h"
#include "quillon.h"

using quillon::core::guarded;
using quillon::core::SessionCheck;

extern "C" {

QN_API int32_t QN_Set_Public_Key_Method(int32_t session, int32_t method_id) {
  return guarded([&] {
    const auto id = static_cast<uint32_t>(method_id);
    auto check =
        SessionCheck(session)
            .active()
            .role(QN_ROLE_DOMAIN)
            .require(method_id >= 0 && quillon::core::method_has_setup(id), QN_UNKNOWN_METHOD);
    if (!check) return check.status();
    return quillon::pk::set_up_method(check.session(), id);
  });
}

}  // extern "C"
