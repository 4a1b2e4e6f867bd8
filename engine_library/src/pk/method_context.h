// The public-key method context of a session: the method id, the working precision that the
// method's size tables give, the curve with its fixed-base precomputation (ECC methods), and
// the session's random generator.
//
// The context lives in the session record's method_context field from login (or a method
// change) until logout or close; the record's owner releases it through the destroy function
// installed with it, which deletes the curve and wipes the generator state.
#ifndef QUILLON_PK_METHOD_CONTEXT_H
#define QUILLON_PK_METHOD_CONTEXT_H

#include <cstdint>

#include "core/session.h"
#include "ec/curve.h"
#include "random/fips186_generator.h"

namespace quillon::pk {

struct MethodContext {
  uint32_t method_id;
  uint32_t precision_words;  // working precision in 32-bit words
  ec::Curve* curve;          // owned; null for RSA methods
  random::GeneratorState generator;
};

// Builds a context for method_id with a zeroed generator. QN_OK; QN_UNKNOWN_METHOD for an id
// without a set-up (unknown ids, 205, 215); QN_OUT_OF_MEMORY when memory runs out;
// QN_BASIS_SETUP_FAILED when the binary field cannot be set up.
[[nodiscard]] int32_t create_method_context(uint32_t method_id, MethodContext** out) noexcept;
// Deletes the curve, wipes and frees the context; null does nothing.
void destroy_method_context(void* context) noexcept;

// The session's context, or null when it has none.
[[nodiscard]] MethodContext* method_context(QN_Session& session) noexcept;

// Sets up method_id for the session (login and method change): builds the new context
// completely, carries XKEY and XSEED of the old context's generator over (the previous value
// of the continuous test starts afresh), then replaces the old context and stores the id as
// the session's method id. On failure the session keeps its old context and method id.
[[nodiscard]] int32_t set_up_method(QN_Session& session, uint32_t method_id) noexcept;

}  // namespace quillon::pk

#endif  // QUILLON_PK_METHOD_CONTEXT_H
