// The session's generator as a DrawSource, for the public-key cores. A failed continuous
// test has wiped the module when draw() returns QN_RNG_TEST_FAILED: the caller must return
// that status without touching the session again.
#ifndef QUILLON_PK_SESSION_DRAW_SOURCE_H
#define QUILLON_PK_SESSION_DRAW_SOURCE_H

#include "core/session.h"
#include "pk/session_random.h"
#include "random/draw_source.h"

namespace quillon::pk {

class SessionDrawSource : public random::DrawSource {
 public:
  explicit SessionDrawSource(QN_Session& session) noexcept : session_(session) {}
  int32_t draw(const math::BigInt& bound, math::BigInt& out) noexcept override {
    return session_bounded_draw(session_, bound, out);
  }

 private:
  QN_Session& session_;
};

}  // namespace quillon::pk

#endif  // QUILLON_PK_SESSION_DRAW_SOURCE_H
