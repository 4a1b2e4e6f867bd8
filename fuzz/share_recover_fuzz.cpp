// Share recovery on arbitrary bytes, as shares that other users stored reach it.
//
// Input: byte 0 gives the share count (its value mod 9), then each share as a u8 length
// followed by that many bytes; a share cut short by the end of the input ends the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_target.h"
#include "quillon.h"
#include "share/threshold_sharing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t count = data[0] % 9u;
  std::vector<std::span<const uint8_t>> shares;
  size_t at = 1;
  while (shares.size() < count && at < size) {
    const size_t length = data[at++];
    if (size - at < length) break;
    shares.emplace_back(data + at, length);
    at += length;
  }
  quillon::share::RecoveryPlan plan;
  if (quillon::share::plan_recovery(shares, plan) != QN_OK) return 0;
  std::vector<uint8_t> out(plan.capacity);
  size_t length = 0;
  if (quillon::share::recover_secret(shares, out, &length) == QN_OK && length > out.size()) {
    std::abort();
  }
  return 0;
}
