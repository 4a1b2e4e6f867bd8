// Public-key method set-up (it runs at every login): building the method context with its
// curve and fixed-base precomputation, against OpenSSL building the named group with its
// precomputed multiples of G. speed_vs_openssl is OpenSSL's time over ours.
#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_GROUP_precompute_mult
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <chrono>

#include "pk/method_context.h"
#include "quillon.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_MethodSetUp(benchmark::State& state, uint32_t method_id, int nid) {
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    quillon::pk::MethodContext* context = nullptr;
    if (quillon::pk::create_method_context(method_id, &context) != QN_OK) {
      state.SkipWithError("set-up failed");
      break;
    }
    quillon::pk::destroy_method_context(context);
    auto t1 = Clock::now();
    EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
    EC_GROUP_precompute_mult(group, nullptr);
    EC_GROUP_free(group);
    auto t2 = Clock::now();
    double mine = std::chrono::duration<double>(t1 - t0).count();
    ours += mine;
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
  }
  state.counters["speed_vs_openssl"] = ours > 0 ? theirs / ours : 0;
  state.counters["ms"] =
      state.iterations() ? ours * 1e3 / static_cast<double>(state.iterations()) : 0;
}

BENCHMARK_CAPTURE(BM_MethodSetUp, K283, 120, NID_sect283k1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MethodSetUp, K409, 130, NID_sect409k1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MethodSetUp, K571, 140, NID_sect571k1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MethodSetUp, P256, 125, NID_X9_62_prime256v1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MethodSetUp, P521, 145, NID_secp521r1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
