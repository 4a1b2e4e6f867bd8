// The lock workflow's costs: checking in a large document, and the change check of many work
// files that every check-in runs first.
//
// BM_CheckIn_20MB: DocLockWorkflow::CheckIn of a checked-out 20 MB document whose work file
// was rewritten with new random bytes (so the version goes whole, as the delta test finds no
// use in a delta), over an engine client logged in to the in-process test server, from the
// command to its upload's finish, where the program shows "Document check-in complete": the
// change check behind its dialog, the delta test, the create-version and upload actions run
// through the engine as the request maker sends them (bench_documents.h QueueRunner), and the
// area's handlers of their answers. The lock and the checked-out copy are made untimed before
// each run. Against the engine client alone creating a version of another locked document and
// uploading the same file from disk, in the same run. Counter vs_engine_upload: the engine's
// time divided by ours (0.8 or more is the target). command_ms: the command itself (change
// check, delta test, queueing); create_ms, upload_ms: the requests to their answers.
//
// BM_ChangeCheck_1GB: CDocState::IsWorkFilesChanged over 100 unchanged work files of 10 MB
// (1 GB), as Check In runs it through the checksum dialog (its worker reads each file in
// 256 KiB blocks and compares the running adler32 taken after every MiB with the stored
// values), against reading the same files in 256 KiB blocks with zlib's adler32 over each, in
// the same run, every file in the page cache for both. Counter vs_adler32: zlib's time divided
// by ours (1/1.2 = 0.83 or more is within 1.2x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_command_host.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_responses.h"
#include "app/documents/lock/doc_lock_workflow.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "bench/app/bench_documents.h"
#include "engine/records/object.h"
#include "engine/records/object_version.h"
#include "engine/streams/file_constructor_input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "security_tools/checksum/file_checksum.h"

namespace {

namespace fs = std::filesystem;
using namespace vaulder_app;
using namespace vaulder_app::testing;

using bench_documents::QueueRunner;
using bench_documents::SecondsSince;
using bench_documents::TimedStoreSession;
using Clock = std::chrono::steady_clock;

constexpr size_t kCheckInSize = 20 * 1024 * 1024;

class PlainFileAccess final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string& path) override { return fs::exists(path); }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const auto& file : files) fs::remove(file);
  }
};

// The shell's side of the commands: no Shift, no lockout, no options dialog, no e-mail.
class QuietCommandHost final : public DocCommandHost {
 public:
  bool IsShiftHeld() override { return false; }
  bool IsLockedOut() override { return false; }
  int ShowCheckInOptions(const CheckInOptionsRequest&, CheckInOptions&) override { return 0; }
  bool ChooseResumeFile(const std::string&, const std::string&, std::string&) override {
    return false;
  }
  void UpdateUserOptions(const COptions&) override {}
  int SendEmailNotification(const std::vector<uint64_t>&, bool) override { return 0; }
  int RunEmailNotificationWizard(const EMAIL_NOTIFICATION_PARAMS&) override { return 0; }
};

// The documents area's lock workflow over the session, as the lock workflow's server test
// assembles it.
struct LockArea {
  LockArea(LoggedInEngine& session, const fs::path& root)
      : engine(session.engine()),
        central(),
        docs(central, filters, list, engine, session.engine(), session.engine()),
        working(central, session.engine(), queue),
        checker(nullptr, &session.engine()),
        responses(docs, central, files, working, checker, nullptr),
        flow(docs, central, filters, list, actions, files, responses, checker, session.engine(),
             session.engine(), host, nullptr),
        runner(session, actions, responses, nullptr) {
    vaulder_gui::PopupRegistry::SetCurrent(&registry);
    vaulder_gui::SetMessageBoxes(&boxes);
    central.root = root.string() + "/";
    central.user = session.user();
    central.options.ShowCheckInOptions = false;
    docs.SetActive(true);
    started = docs.Start(DocStartRecord());
  }
  ~LockArea() {
    docs.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  TimedStoreSession engine;
  RecordingDocumentsCentral central;
  SetDocumentFilters filters;
  RecordingDocumentList list;
  CDocInterface docs;
  RecordingWipeQueue queue;
  WorkingFiles working;
  PlainFileAccess files;
  ChecksumDialogChecker checker;
  DocResponses responses;
  RecordingDocumentActions actions;
  QuietCommandHost host;
  DocLockWorkflow flow;
  QueueRunner runner;
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::ScriptedMessageBoxes boxes;
  bool started = false;
};

bool Lock(LoggedInEngine& session, uint64_t id) {
  int32_t request = 0;
  return session.engine().request_lock_objects({id}, request) &&
         session.recorder().completion(request, 300) == vaulder::kEventRequestSucceeded;
}

uint32_t NewestVersion(LoggedInEngine& session, uint64_t id) {
  const std::unique_ptr<vaulder_object> stored = session.office().object_copy(id);
  return stored == nullptr || stored->get_versions().empty()
             ? 0
             : stored->get_versions().back()->get_version_id();
}

// The engine alone: a new version of the locked document `id`, then the upload of `path` into
// it from disk, each to its answer; seconds, or a negative on failure.
double EngineCheckIn(LoggedInEngine& session, uint64_t id, const std::string& path) {
  EnginePort& port = session.engine();
  const auto start = Clock::now();
  VaulderDocumentVersionMetadata metadata;
  metadata.FileSize = static_cast<int64_t>(fs::file_size(path));
  int32_t request = 0;
  uint32_t version = 0;
  if (!port.request_create_object_version(id, true, 1, 0, &metadata, nullptr, request, &version) ||
      version == 0 ||
      session.recorder().completion(request, 300) != vaulder::kEventRequestSucceeded) {
    return -1;
  }
  vaulder::stream_identity identity;
  identity.object_id = id;
  identity.version_id = version;
  auto source = std::make_unique<FileConstructorInputStream>(
      256 * 1024, identity, std::make_unique<OutputStreamArray>(), path, -1, false);
  if (!port.request_upload_object_version(id, false, version, false, std::move(source), request) ||
      !session.recorder().wait_for_event(vaulder::kEventUploadFinished, request, 600)) {
    return -1;
  }
  return SecondsSince(start);
}

void BM_CheckIn_20MB(benchmark::State& state) {
  uint64_t ours_id = 0;
  uint64_t peer_id = 0;
  // The application's document classes: the check-in reads the version metadata's file size.
  LoggedInEngineOptions options = bench_documents::DocumentClassOptions("vaulder_check_in_bench");
  options.prepare = [&](vaulder::test_peer::office& office) {
    ours_id = office.create_document(office.user_name(0));
    peer_id = office.create_document(office.user_name(0));
  };
  auto session = std::make_unique<LoggedInEngine>(options);
  if (!session->failure().empty()) {
    state.SkipWithError(session->failure().c_str());
    return;
  }
  uint32_t first = 0;
  if (!bench_documents::Upload(*session, ours_id,
                               vaulder::stream_testing::RandomBytes(kCheckInSize, 50), first)) {
    state.SkipWithError("first version");
    return;
  }
  const fs::path root = session->directory() / "bench";
  LockArea area(*session, root);
  if (!area.started) {
    state.SkipWithError("start");
    return;
  }
  const std::string path = area.central.GetWorkingFolder() + "checked out.bin";
  fs::create_directories(fs::path(path).parent_path());
  double ours = 0, peer = 0, command = 0, create = 0, upload = 0;
  uint64_t seed = 51;
  for (auto _ : state) {
    // Checked out: locked, the current version written as the work file, then edited whole.
    state.PauseTiming();
    const uint32_t current = NewestVersion(*session, ours_id);
    fs::remove(path);
    const VersionWriteResult written =
        area.working.WriteVersionToDisk(nullptr, ours_id, current, path, false, false, true);
    if (!Lock(*session, ours_id) || !written.success || written.checksums.size() != 1) {
      state.SkipWithError("check-out");
      return;
    }
    area.docs.GetStateObject().SetWorkInfo(ours_id, static_cast<int32_t>(current), true, path,
                                           written.checksums[0]);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    vaulder::stream_testing::WriteFile(path,
                                       vaulder::stream_testing::RandomBytes(kCheckInSize, seed++));
    const double create_before = area.runner.create_seconds;
    const double upload_before = area.runner.upload_seconds;
    state.ResumeTiming();

    auto start = Clock::now();
    if (!area.flow.CheckIn({ours_id}, false, 0)) {
      state.SkipWithError("CheckIn queued nothing");
      return;
    }
    command += SecondsSince(start);
    if (!area.runner.RunAll()) {
      state.SkipWithError(area.runner.failure.c_str());
      return;
    }
    const double seconds = SecondsSince(start);
    ours += seconds;
    create += area.runner.create_seconds - create_before;
    upload += area.runner.upload_seconds - upload_before;
    if (NewestVersion(*session, ours_id) == current) {
      state.SkipWithError("no new version");
      return;
    }

    state.PauseTiming();
    if (!Lock(*session, peer_id)) {
      state.SkipWithError("peer lock");
      return;
    }
    const double engine = EngineCheckIn(*session, peer_id, path);
    if (engine < 0) {
      state.SkipWithError("the engine's own upload failed");
      return;
    }
    peer += engine;
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["vs_engine_upload"] = ours > 0 ? peer / ours : 0;
  state.counters["command_ms"] = 1000 * command / runs;
  state.counters["create_ms"] = 1000 * create / runs;
  state.counters["upload_ms"] = 1000 * upload / runs;
  state.counters["engine_ms"] = 1000 * peer / runs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCheckInSize));
}
BENCHMARK(BM_CheckIn_20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- The change check ------------------------------------------------------------------------

constexpr int kCheckFiles = 100;
constexpr size_t kCheckFileSize = 10 * 1000 * 1000;

// The 100 work files, written once per program run and removed at its end.
struct CheckFiles {
  CheckFiles()
      : folder(fs::temp_directory_path() /
               ("vaulder_change_check_bench_" + std::to_string(getpid()))) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < kCheckFiles; ++i) {
      paths.push_back((folder / ("work " + std::to_string(i) + ".bin")).string());
      vaulder::stream_testing::WriteFile(
          paths.back(), vaulder::stream_testing::RandomBytes(kCheckFileSize, 500 + i));
    }
  }
  ~CheckFiles() { fs::remove_all(folder); }
  fs::path folder;
  std::vector<std::string> paths;
};

// Reads the file in 256 KiB blocks with adler32 over each; false on a read error.
bool Adler32File(const std::string& path, std::vector<uint8_t>& buffer, uLong& adler) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  adler = adler32(0, nullptr, 0);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    adler = adler32_z(adler, buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

void BM_ChangeCheck_1GB(benchmark::State& state) {
  static CheckFiles files;
  CDocState doc_state;
  std::vector<uint64_t> ids;
  for (int i = 0; i < kCheckFiles; ++i) {
    const int fd = ::open(files.paths[i].c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint32_t> checksum;
    bool ignored = false;
    const bool computed =
        fd >= 0 && vaulder::file_checksum(fd, &checksum, false, nullptr, nullptr, &ignored);
    if (fd >= 0) ::close(fd);
    if (!computed) {
      state.SkipWithError("checksum");
      return;
    }
    ids.push_back(static_cast<uint64_t>(i) + 1);
    doc_state.SetWorkInfo(ids.back(), 1, true, files.paths[i], checksum);
  }
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  ChecksumDialogChecker checker(nullptr, nullptr);
  std::vector<uint8_t> buffer(vaulder::kChecksumBlockSize);
  double ours = 0, peer = 0;
  uLong sink = 0;
  for (auto _ : state) {
    std::vector<bool> changed;
    bool cancelled = false;
    auto start = Clock::now();
    doc_state.IsWorkFilesChanged(ids, checker, changed, cancelled, nullptr);
    ours += SecondsSince(start);
    if (cancelled || changed.size() != ids.size() ||
        std::find(changed.begin(), changed.end(), true) != changed.end()) {
      state.SkipWithError("the change check found a change");
      break;
    }
    start = Clock::now();
    for (const std::string& path : files.paths) {
      uLong adler = 0;
      if (!Adler32File(path, buffer, adler)) {
        state.SkipWithError("read");
        break;
      }
      sink ^= adler;
    }
    peer += SecondsSince(start);
  }
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  benchmark::DoNotOptimize(sink);
  state.counters["vs_adler32"] = ours > 0 ? peer / ours : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCheckFiles * kCheckFileSize));
}
BENCHMARK(BM_ChangeCheck_1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
