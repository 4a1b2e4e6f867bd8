// BM_Backup_MaintenanceCheck: one minute's maintenance check over 1,000 backup jobs on the GUI
// thread (asked: under 50 ms), with the summaries read from an in-memory store of job objects:
// 950 idle daily jobs whose last run covers today's moment (each read and asked whether it is
// due), 50 running jobs (counted up and their rows refreshed in the list). The peer is the
// reading of the same 1,000 summaries alone, with the parts the check asks for (counter
// vs_summaries = the reads' time / ours: the share of a check that is the store's), and
// counter ms_per_check gives the check's time against its budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "app/backup/backup_interface.h"
#include "app/testing/recording_backup_seams.h"
#include "engine/records/object_info.h"
#include "platform/clock.h"

namespace {

using vaulder_app::CBackupInterface;
using namespace vaulder_app::testing;

constexpr int kJobs = 1000;
constexpr int kRunning = 50;

struct World {
  World() : clock(1765800000) {
    for (int i = 1; i <= kJobs; ++i) {
      FakeBackupJob& job = engine.jobs[static_cast<uint64_t>(i)];
      job.header.Name = "Job " + std::to_string(i);
      job.header.ScheduleKind = RunDaily;
      job.header.RunTime = clock.Now() - 3600;
      job.header.LastRunEndTime = clock.Now() - 60;
      job.header.AbortEnabled = false;
      job.created = clock.Now() - 86400 * 30;
      job.metadata.Files = {"/nowhere/" + job.header.Name};
    }
    backup = std::make_unique<CBackupInterface>(CBackupInterface::Seams{
        central, filters, engine, engine, engine, documents, dialogs, clock});
    backup->SetListView(&list);
    backup->SetActive(true);
    backup->Start();
    for (int i = 1; i <= kRunning; ++i) backup->RunJob(static_cast<uint64_t>(i * 20));
    central.actions.clear();
  }
  platform::FakeClock clock;
  FakeBackupEngine engine;
  RecordingBackupCentral central;
  RecordingBackupFilters filters;
  RecordingBackupDocuments documents;
  RecordingBackupDialogs dialogs;
  RecordingBackupList list;
  std::unique_ptr<CBackupInterface> backup;
};

double SummariesSeconds(World& world) {
  const auto start = std::chrono::steady_clock::now();
  for (const uint64_t id : world.filters.ids) {
    vaulder_object_info info;
    benchmark::DoNotOptimize(world.engine.get_object_info(
        id,
        vaulder_object_info::kHeader | vaulder_object_info::kLock | vaulder_object_info::kCreation,
        info));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Backup_MaintenanceCheck(benchmark::State& state) {
  World world;
  double ours = 0;
  double reads = 0;
  int64_t checks = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    world.backup->MaintenanceCheck();
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    reads += SummariesSeconds(world);
    world.central.debug.clear();
    state.ResumeTiming();
    ++checks;
  }
  if (world.backup->GetStateObject().GetCount() != kRunning) state.SkipWithError("runs lost");
  state.counters["vs_summaries"] = ours > 0 ? reads / ours : 0;
  state.counters["ms_per_check"] = checks > 0 ? ours * 1000.0 / static_cast<double>(checks) : 0;
}
BENCHMARK(BM_Backup_MaintenanceCheck)->Unit(benchmark::kMillisecond);

}  // namespace
