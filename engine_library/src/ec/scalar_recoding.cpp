#include "ec/scalar_recoding.h"

namespace quillon::ec {

void wnaf_recode(const math::BigInt& k, unsigned w, Wnaf& out) noexcept {
  constexpr size_t kWords = Wnaf::kMaxDigits / 64 + 1;
  uint64_t v[kWords] = {};
  for (size_t i = 0; i < kWords; ++i) v[i] = k.limb(i);
  const int window = 1 << w;
  const int half = window >> 1;
  out.length = 0;
  for (;;) {
    uint64_t any = 0;
    for (uint64_t x : v) any |= x;
    if (any == 0 || out.length == Wnaf::kMaxDigits) break;
    int d = 0;
    if (v[0] & 1) {
      d = static_cast<int>(v[0] & static_cast<uint64_t>(window - 1));
      if (d >= half) d -= window;
      // v -= d: the low w bits of v equal d's, so only the sign decides whether a borrow or
      // carry runs upward.
      if (d > 0) {
        v[0] -= static_cast<uint64_t>(d);
      } else {
        uint64_t add = static_cast<uint64_t>(-d);
        for (size_t i = 0; i < kWords && add != 0; ++i) {
          v[i] += add;
          add = v[i] < add ? 1 : 0;
        }
      }
    }
    out.digit[out.length++] = static_cast<int8_t>(d);
    for (size_t i = 0; i + 1 < kWords; ++i) v[i] = (v[i] >> 1) | (v[i + 1] << 63);
    v[kWords - 1] >>= 1;
  }
  explicit_bzero(v, sizeof v);
}

}  // namespace quillon::ec
