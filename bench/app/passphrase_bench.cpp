// The passphrase rules as the passphrase dialogs run them on every keystroke: a 32-byte
// candidate, every rule on, 100 earlier passphrases inside the month limit (none matching, so
// every one is visited, every window of each searched) and the program's full dictionary,
// loaded before the timing. A keystroke may take 2 ms; the counter vs_keystroke_budget is those
// 2 ms divided by the thread's CPU time of one check (above 1: within the budget).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/records/passphrase_validity.h"
#include "compare_with_openssl.h"
#include "engine/secure/obfuscated_string.h"
#include "platform/clock.h"
#include "security_tools/spell/spell_checker.h"

namespace {

constexpr double kKeystrokeBudgetSeconds = 0.002;

void BM_Passphrase_Check(benchmark::State& state) {
  SpellChecker checker;
  checker.LoadDictionary();
  COfficeOptions policy;  // every rule on by default; phrases allowed
  policy.PasswordHistoryMonths = 36;
  platform::FakeClock clock(1765000000);  // December 2025
  std::vector<ObfuscatedString> history;
  std::vector<int64_t> dates;
  for (int i = 0; i < 100; ++i) {
    // Oldest first, one a week: all inside the 36 months.
    const std::string earlier = "Earlier#" + std::to_string(1000 + i) + "Pw-x";
    history.emplace_back(earlier.c_str());
    dates.push_back(clock.Now() - 7 * 86400LL * (100 - i));
  }
  // Two long words (fewer than three, so the phrase rule does not let it pass unlooked-up):
  // each is looked up, forwards and reversed.
  const ObfuscatedString candidate("Qzvbnmplkrt7#9!Wqythjkzxcvbtrw%2");
  int bits = 0;
  const auto start = vaulder_bench::thread_cpu_time();
  for (auto _ : state) {
    bits = CheckPassphraseValidity(policy, candidate, "dana.ortiz", "Dana Ortiz",
                                   "Orrinvale Office", "dana.ortiz@example.org", "Head of Sales",
                                   "555 0199", checker, &history, &dates, clock);
    benchmark::DoNotOptimize(bits);
  }
  const double per_call =
      (vaulder_bench::thread_cpu_time() - start).count() / static_cast<double>(state.iterations());
  state.counters["vs_keystroke_budget"] = kKeystrokeBudgetSeconds / per_call;
  // The candidate fails no rule, so none of them stopped early.
  state.counters["failed_rules"] = bits;
}
BENCHMARK(BM_Passphrase_Check)->Unit(benchmark::kMicrosecond);

}  // namespace
