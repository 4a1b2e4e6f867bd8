/*
 * Connects a session to the random generator stored in its method context. Draws pass the
 * generator's status through one helper, which wipes the module when the continuous test fails; a
 * session without a context gives QN_MATH_ERROR.
 */
#include "pk/session_random.h"

#include "core/module.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "random/fips186_generator.h"

namespace quillon::pk {

namespace {

int32_t wipe_module_on_failure(int32_t status) noexcept {
  // The zeroize result is dropped so that the caller still sees QN_RNG_TEST_FAILED.
  if (status == QN_RNG_TEST_FAILED) static_cast<void>(quillon::core::zeroize());
  return status;
}

}  // namespace

int32_t session_bounded_draw(QN_Session& session, const math::BigInt& q, math::BigInt& x) noexcept {
  MethodContext* context = method_context(session);
  if (context == nullptr) return QN_MATH_ERROR;
  return wipe_module_on_failure(random::bounded_draw(context->generator, q, x));
}

int32_t session_random_bits(QN_Session& session, uint32_t k, uint8_t* out,
                            uint32_t* count) noexcept {
  MethodContext* context = method_context(session);
  if (context == nullptr) return QN_MATH_ERROR;
  return wipe_module_on_failure(
      random::random_bits(context->generator, context->precision_words, k, out, count));
}

int32_t session_random_bytes(QN_Session& session, uint8_t* out, size_t n) noexcept {
  // Without this return, zero bytes would ask for a bound of 2^0 = 1, which bounded_draw refuses
  // with QN_BAD_ARGUMENT.
  if (n == 0) return QN_OK;
  for (;;) {
    uint32_t count = 0;
    const int32_t status = session_random_bits(session, static_cast<uint32_t>(8 * n), out, &count);
    if (status != QN_OK) return status;
    // A short count means a leading zero byte in a drawn value; the next pass overwrites out from
    // the start.
    if (count == n) return QN_OK;
  }
}

int32_t session_seed(QN_Session& session, const uint8_t* seed, size_t length) noexcept {
  MethodContext* context = method_context(session);
  if (context == nullptr) return QN_MATH_ERROR;
  random::seed_generator(context->generator, seed, length);
  return QN_OK;
}

}  // namespace quillon::pk
