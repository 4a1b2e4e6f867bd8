/*
 * Builds, replaces and destroys the public-key context of a session. set_up_method creates the new
 * context completely, copies generator state from the old one and only then swaps, so a failed
 * build leaves the session as it was. The session holds the context as an untyped pointer together
 * with the function that destroys it.
 */
#include "pk/method_context.h"

#include <cstring>
#include <memory>

#include "core/callbacks.h"
#include "core/method_tables.h"
#include "ec/binary_field_curve.h"
#include "ec/curve_params.h"
#include "ec/prime_curve.h"
#include "quillon.h"

namespace quillon::pk {

namespace {

// The curve of an ECC method, with its fixed-base precomputation.
int32_t build_curve(const ec::CurveParams& params, std::unique_ptr<ec::Curve>& out) noexcept {
  if (params.kind == ec::FieldKind::kPrime) {
    out = ec::make_prime_curve(params);
    // A null pointer is the only failure sign here, so it is reported as lack of memory; the
    // binary branch returns its own status.
    return out ? QN_OK : QN_OUT_OF_MEMORY;
  }
  return ec::create_binary_curve(params, out);
}

}  // namespace

int32_t create_method_context(uint32_t method_id, MethodContext** out) noexcept {
  *out = nullptr;
  if (!quillon::core::method_has_setup(method_id)) return QN_UNKNOWN_METHOD;
  // Owns the curve until the context exists, so that a failed allocation below frees it.
  std::unique_ptr<ec::Curve> curve;
  if (const ec::CurveParams* params = ec::find_curve_params(method_id)) {
    int32_t status = build_curve(*params, curve);
    if (status != QN_OK) return status;
  }
  MethodContext* context = quillon::core::create<MethodContext>();
  if (context == nullptr) return QN_OUT_OF_MEMORY;
  context->method_id = method_id;
  context->precision_words = quillon::core::working_precision_words(method_id);
  context->curve = curve.release();
  *out = context;
  return QN_OK;
}

void destroy_method_context(void* object) noexcept {
  if (object == nullptr) return;
  auto* context = static_cast<MethodContext*>(object);
  delete context->curve;
  context->curve = nullptr;
  quillon::core::destroy(context);
}

MethodContext* method_context(QN_Session& session) noexcept {
  return static_cast<MethodContext*>(session.method_context.object);
}

int32_t set_up_method(QN_Session& session, uint32_t method_id) noexcept {
  MethodContext* fresh = nullptr;
  int32_t status = create_method_context(method_id, &fresh);
  if (status != QN_OK) return status;
  // The copy must come before reset(), which releases the old context and its generator state.
  if (MethodContext* old = method_context(session)) {
    std::memcpy(fresh->generator.xkey, old->generator.xkey, sizeof fresh->generator.xkey);
    std::memcpy(fresh->generator.xseed, old->generator.xseed, sizeof fresh->generator.xseed);
  }
  session.method_context.reset();
  session.method_context.object = fresh;
  session.method_context.destroy = destroy_method_context;
  session.method_id = method_id;
  return QN_OK;
}

}  // namespace quillon::pk
