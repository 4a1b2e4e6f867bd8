// A seeded, reproducible DrawSource for tests: not a cryptographic generator.
#ifndef QUILLON_RANDOM_SEEDED_DRAW_SOURCE_H
#define QUILLON_RANDOM_SEEDED_DRAW_SOURCE_H

#include <random>
#include <vector>

#include "quillon.h"
#include "random/draw_source.h"

namespace quillon::random {

class SeededDrawSource : public DrawSource {
 public:
  explicit SeededDrawSource(uint64_t seed) : engine_(seed) {}

  int32_t draw(const math::BigInt& bound, math::BigInt& out) noexcept override {
    ++draws_;
    if (fail_) return QN_RNG_TEST_FAILED;
    // 64 bits more than the bound, reduced: the bias is negligible for a test source.
    std::vector<uint64_t> limbs(bound.size() + 1);
    for (uint64_t& l : limbs) l = engine_();
    const math::BigInt one = math::BigInt::from_u64(1);
    out = math::BigInt::from_limbs(limbs).mod(bound - one) + one;
    return QN_OK;
  }

  // Makes every later draw fail as a failed continuous test would.
  void fail_from_now() { fail_ = true; }
  int draws() const { return draws_; }

 private:
  std::mt19937_64 engine_;
  bool fail_ = false;
  int draws_ = 0;
};

}  // namespace quillon::random

#endif  // QUILLON_RANDOM_SEEDED_DRAW_SOURCE_H
