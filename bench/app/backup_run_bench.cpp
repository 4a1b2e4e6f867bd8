// Backup runs through the in-process test server, in the program's frame logged in as user02:
// a Run Now job made through New Backup Job and its wizard runs at once; the timed part runs
// from the command to the run's end (its report uploaded and the job's end time stored).
//
// BM_Backup_Run1000Files backs up a folder of 1,000 files of 10 KB, each a new document below
// the backups folder ("files_per_s"). BM_Backup_Run20MB backs up one file of 20 MB of random
// bytes; its peer, in the same run, is the engine client's own upload of the same bytes as a
// version of a document (the road of BM_ClientTransfer_Upload20MB: lock, create the version,
// upload in chunks of the user's upload chunk size), by user01's session on the same server:
// "vs_upload" = the upload's time / ours, so 0.83 is the backup within 1.2x of the upload.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/backup_job_wiz_dlg.h"
#include "app/core/internal_command.h"
#include "app/records/backup_job.h"
#include "app/records/document_version_metadata.h"
#include "app/shell/backup/backup_area.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_session.h"
#include "bench/app/bench_documents.h"
#include "engine/records/object_info.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "testing/server/client_records.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vaulder_app::testing::LoggedInEngine;

constexpr int kSmallFiles = 1000;
constexpr size_t kSmallFileSize = 10 * 1024;
constexpr size_t kLargeFileSize = 20 * 1000 * 1000;
constexpr int kWaitMs = 1800000;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// user02's program logged in to a server whose office user01's session (the peer) holds.
class World {
 public:
  World()
      : home_(fs::temp_directory_path() /
              ("vaulder_backup_run_bench_" + std::to_string(getpid()))) {
    vaulder_app::testing::InitializeLogOnce();
    vaulder_app::RegisterFrontEndClasses();
    vaulder_app::testing::LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = 0;
    // Documents as the application's classes.
    vaulder::test_server::use_client_records(options.office.makers, options.office.level);
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    options.folder = "vaulder_backup_run_bench_peer";
    // user01's documents for the peer's uploads, made before it logs in (so its
    // synchronisation holds them).
    options.prepare = [this](vaulder::test_peer::office& office) {
      for (int i = 0; i < 4; ++i) documents_.push_back(office.create_document(office.user_name(0)));
    };
    peer_ = std::make_unique<LoggedInEngine>(std::move(options));
    if (!peer_->failure().empty()) return;
    session_ = std::make_unique<vaulder_app::testing::ProgramSession>(home_, *peer_, "user02",
                                                                      home_.root() / "data");
    program_ = &session_->Program();
    ready_ = session_->WaitForLogin(kWaitMs) && program_->Backup() != nullptr &&
             program_->Backup()->Interface().IsStarted();
  }
  ~World() {
    session_.reset();
    peer_.reset();
  }

  bool ready() const { return ready_; }
  const fs::path& root() const { return home_.root(); }
  LoggedInEngine& peer() { return *peer_; }
  // The next unused document; 0 (which no upload accepts) when all are used.
  uint64_t TakeDocument() { return next_ < documents_.size() ? documents_[next_++] : 0; }
  int32_t UploadChunkKB() { return program_->Frame().GetUserOptions().UploadChunkKB; }

  // Makes a Run Now job over `folder` through the wizard and waits for its run's end; the
  // seconds from the command to that end, or a negative when it did not end.
  double RunJob(const fs::path& folder, const std::string& name) {
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* wizard = dynamic_cast<vaulder_app::CBackupJobWizDlg*>(widget);
        if (wizard == nullptr || !wizard->isVisible() || answered) continue;
        answered = true;
        wizard->FilesPage()->Tree()->SetCheckedPaths({QString::fromStdString(folder.string())}, {});
        wizard->next();
        wizard->SchedulePage()->NameEdit()->setText(QString::fromStdString(name));
        wizard->button(QWizard::FinishButton)->click();
      }
    });
    answer.start(5);
    const auto start = Clock::now();
    program_->Frame().Commands()->OnCommand(vaulder_app::kIdNewBackupJob, false);
    answer.stop();
    uint64_t id = 0;
    const bool ended = answered && QTest::qWaitFor(
                                       [&] {
                                         if (id == 0) id = JobNamed(name);
                                         return id != 0 && RunEnded(id);
                                       },
                                       kWaitMs);
    const double seconds = Seconds(start);
    return ended ? seconds : -1;
  }

 private:
  uint64_t JobNamed(const std::string& name) {
    std::vector<uint64_t> ids;
    if (!program_->Frame().Engine().fetch_object_ids(vaulder_app::kBackupObjectType, ids)) return 0;
    for (const uint64_t id : ids) {
      vaulder_object_info info;
      if (!program_->Frame().Engine().get_object_info(id, vaulder_object_info::kHeader, info)) {
        continue;
      }
      const auto* job = dynamic_cast<const VaulderBackupJob*>(info.get_header_object().get());
      if (job != nullptr && job->Name == name) return id;
    }
    return 0;
  }
  bool RunEnded(uint64_t id) {
    vaulder_app::CMainFrame& frame = program_->Frame();
    if (program_->Backup()->Interface().GetStateObject().IsJobRunning(id) ||
        !frame.Central()->Queue().IsEmpty() || frame.IsWaitingForServer()) {
      return false;
    }
    vaulder_object_info info;
    if (!frame.Engine().get_object_info(id, vaulder_object_info::kHeader, info)) return false;
    const auto* job = dynamic_cast<const VaulderBackupJob*>(info.get_header_object().get());
    return job != nullptr && job->LastRunEndTime != 0;
  }

  vaulder_app::testing::FrameTestHome home_;
  std::vector<uint64_t> documents_;
  size_t next_ = 0;
  std::unique_ptr<LoggedInEngine> peer_;
  std::unique_ptr<vaulder_app::testing::ProgramSession> session_;
  vaulder_app::ProgramFrame* program_ = nullptr;
  bool ready_ = false;
};

void BM_Backup_Run1000Files(benchmark::State& state) {
  World world;
  if (!world.ready()) {
    state.SkipWithError("the program did not log in");
    return;
  }
  const fs::path folder = world.root() / "home" / "Small files";
  fs::create_directories(folder);
  const std::vector<uint8_t> bytes = vaulder::stream_testing::RandomBytes(kSmallFileSize, 7);
  for (int i = 0; i < kSmallFiles; ++i) {
    std::ofstream(folder / ("file " + std::to_string(i) + ".dat"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(i % 2 == 0 ? bytes.size() : bytes.size() - 1));
  }
  double total = 0;
  int run = 0;
  for (auto _ : state) {
    const double seconds = world.RunJob(folder, "Small files " + std::to_string(run++));
    if (seconds < 0) {
      state.SkipWithError("the run did not end");
      break;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  if (total > 0) state.counters["files_per_s"] = kSmallFiles * run / total;
}
BENCHMARK(BM_Backup_Run1000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Backup_Run20MB(benchmark::State& state) {
  World world;
  if (!world.ready()) {
    state.SkipWithError("the program did not log in");
    return;
  }
  const fs::path folder = world.root() / "home" / "Large file";
  fs::create_directories(folder);
  const std::vector<uint8_t> bytes = vaulder::stream_testing::RandomBytes(kLargeFileSize, 20);
  std::ofstream(folder / "large.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  double ours = 0;
  double theirs = 0;
  int run = 0;
  for (auto _ : state) {
    const double seconds = world.RunJob(folder, "Large file " + std::to_string(run++));
    if (seconds < 0) {
      state.SkipWithError("the run did not end");
      break;
    }
    state.SetIterationTime(seconds);
    ours += seconds;
    // The peer: the same bytes as a version of one of user01's documents.
    const auto start = Clock::now();
    uint32_t version = 0;
    if (!bench_documents::Upload(world.peer(), world.TakeDocument(), bytes, version,
                                 static_cast<uint32_t>(world.UploadChunkKB()) * 1024u)) {
      state.SkipWithError("the peer's upload failed");
      break;
    }
    theirs += Seconds(start);
  }
  if (ours > 0) {
    state.counters["vs_upload"] = theirs / ours;
    state.counters["MB_per_s"] = static_cast<double>(kLargeFileSize) / 1e6 * run / ours;
  }
}
BENCHMARK(BM_Backup_Run20MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
