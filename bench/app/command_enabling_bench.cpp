// BM_CommandEnabling_All: the enable state of all 99 internal command numbers, as the update
// handler asks them for the items of an open menu (one snapshot of the session's state, then
// each number), with the session online for an office security officer and each area
// answering its own numbers. The peer is a lookup table of the same 99 answers, asked through
// the same kind of call an area's test is (what a cached copy of the states would cost).
// Counter vs_table: the table's time divided by ours. Counter allocations: heap allocations
// per pass of the 99 numbers (none expected).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "allocation_count.h"
#include "app/shell/commands/command_enabling.h"

namespace {

using vaulder_app::CommandAreaTests;
using vaulder_app::CommandTest;
using vaulder_app::SessionFacts;

constexpr int32_t kNumbers = vaulder_app::kNumberCount;

// Answers from a table; an area's test and the peer alike.
class TableTest final : public CommandTest {
 public:
  bool IsCommandEnabled(int32_t number) override { return answers[static_cast<size_t>(number)]; }
  std::array<bool, kNumbers> answers{};
};

struct Setup {
  Setup() {
    facts.central_exists = true;
    facts.connection = vaulder_app::kOnline;
    facts.officer_level = 0;
    facts.history_position = 1;
    facts.history_count = 3;
    facts.password_reset_mode = 1;
    facts.account_recovery_mode = 2;
    facts.active_type = 1;
    // The areas enable every other number of theirs.
    for (int32_t n = 15; n < kNumbers; ++n) area.answers[static_cast<size_t>(n)] = n % 2 == 0;
    areas = {&area, &area, &area, &area, &area};
    for (int32_t n = 0; n < kNumbers; ++n) {
      table.answers[static_cast<size_t>(n)] = vaulder_app::IsCommandEnabled(n, facts, areas);
    }
  }
  SessionFacts facts;
  TableTest area;
  CommandAreaTests areas;
  TableTest table;
};

// Seconds for `passes` runs of `pass`, each asking the 99 numbers.
template <class Pass>
double TimePasses(int passes, Pass pass) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; ++i) {
    pass();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CommandEnabling_All(benchmark::State& state) {
  Setup setup;
  CommandTest* peer = &setup.table;
  // The peer is asked through the interface, as an area's test is: neither type is known.
  benchmark::DoNotOptimize(peer);
  benchmark::DoNotOptimize(setup.areas);
  const auto ours = [&setup] {
    const vaulder_app::CommandStates states(setup.facts, setup.areas);
    for (int32_t n = 0; n < kNumbers; ++n) benchmark::DoNotOptimize(states.IsEnabled(n));
  };
  const auto table = [peer] {
    for (int32_t n = 0; n < kNumbers; ++n) benchmark::DoNotOptimize(peer->IsCommandEnabled(n));
  };
  {
    const vaulder_app::CommandStates states(setup.facts, setup.areas);
    for (int32_t n = 0; n < kNumbers; ++n) {
      if (states.IsEnabled(n) != peer->IsCommandEnabled(n)) {
        state.SkipWithError("the table does not hold the same answers");
      }
    }
  }
  double our_time = 0, table_time = 0;
  int64_t passes = 0;
  const int64_t allocations_before = vaulder_bench::AllocationCount();
  for (auto _ : state) {
    our_time += TimePasses(1000, ours);
    table_time += TimePasses(1000, table);
    passes += 1000;
  }
  const int64_t allocations = vaulder_bench::AllocationCount() - allocations_before;
  state.counters["vs_table"] = our_time > 0 ? table_time / our_time : 0;
  state.counters["allocations"] = passes > 0 ? static_cast<double>(allocations) / passes : 0;
  state.counters["ns_per_pass"] = passes > 0 ? our_time * 1e9 / passes : 0;
}
BENCHMARK(BM_CommandEnabling_All)->Unit(benchmark::kMicrosecond);

}  // namespace
