// The random generator exports: host seed material in, random bytes out.
#include "core/export_guard.h"
#include "core/session_check.h"
#include "pk/session_random.h"
#include "quillon.h"

using quillon::core::guarded;
using quillon::core::SessionCheck;

extern "C" {

QN_API int32_t QN_Seed_Random(int32_t session, const void* seed, uint32_t length) {
  return guarded([&] {
    auto check = SessionCheck(session)
                     .active()
                     .require(length >= 8, QN_BAD_ARGUMENT)
                     .logged_in()
                     .not_null(seed);
    if (!check) return check.status();
    return quillon::pk::session_seed(check.session(), static_cast<const uint8_t*>(seed), length);
  });
}

QN_API int32_t QN_Generate_Random(int32_t session, uint32_t bits, uint8_t* out, uint32_t* length) {
  return guarded([&] {
    if (bits < 8) return static_cast<int32_t>(QN_BAD_ARGUMENT);
    // bits / 8 rounded up, without the 32-bit wrap of (bits + 7) / 8 near UINT32_MAX.
    const uint32_t needed = bits / 8 + (bits % 8 != 0 ? 1 : 0);
    auto check = SessionCheck(session)
                     .active()
                     .logged_in()
                     .role(QN_ROLE_USER)
                     .output_room(length, needed)
                     .not_null(out);
    if (!check) return check.status();
    uint32_t count = 0;
    int32_t status = quillon::pk::session_random_bits(check.session(), bits, out, &count);
    // After a failed continuous test the module is gone; the count is still the caller's.
    if (status == QN_OK) *length = count;
    return status;
  });
}

}  // extern "C"
