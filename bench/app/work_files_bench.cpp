// The work files at the end of a connection and at the next start.
//
// BM_WorkFiles_Store500: the documents' disconnect work (DocSessionEnd::OnClientDisconnect) with
// 500 work files of 400 KiB (200 MB: half random bytes, half text) in the working folder, the
// state and the files stored through the engine client's local persistent state (kind 1, side
// stream) of a session on the in-process test server; against `tar -czf` of the same folder in
// the same run. BM_WorkFiles_Restore500: the state read back with its files into an empty user
// root (the start's "Restore Work Files"), against `tar -xzf` of that archive. Counter vs_tar:
// tar's time divided by ours.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/documents/session/doc_session_end.h"
#include "app/records/doc_state.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/streams/compound_file_output_stream.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "testing/server/client_records.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 500;
constexpr size_t kFileSize = 400 * 1024;

std::unique_ptr<vaulder_serialized_object> BuildWithDocState(uint32_t class_tag) {
  if (class_tag == CDocState::kClassTag) return CDocState::build();
  return vaulder::test_server::client_records_builder(class_tag);
}

// Runs a program without a shell; true when it exited with 0.
bool Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class FreeFiles final : public vaulder_app::DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string&) override { return true; }
  void SecureDeleteFiles(const std::vector<std::string>&, bool) override {}
};

// One session for both measures; the files written once per store.
struct WorkFilesBench {
  WorkFilesBench() {
    vaulder_app::testing::LoggedInEngineOptions options;
    options.folder = "vaulder_work_files_bench";
    options.office.object_count = 0;
    // The store and the writes between the measures leave the session silent for longer
    // than the greeting's keep-alive time: the server keeps it up.
    options.server.send_keep_alives = true;
    vaulder_app::testing::UseDocumentClasses(options);
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
      callbacks.object_builder = BuildWithDocState;
      // Kind 1 is the document state.
      callbacks.persistent_state_object_class = [](int32_t) -> uint32_t {
        return CDocState::kClassTag;
      };
    };
    session = std::make_unique<vaulder_app::testing::LoggedInEngine>(options);
    root = (session->directory() / "root").string() + "/";
    text = std::string(kFileSize / 2, ' ');
    for (size_t i = 0; i < text.size(); ++i) text[i] = "work file text of a document\n"[i % 29];
  }
  void WriteFiles() {
    fs::remove_all(root);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path =
          root + "work/Folder " + std::to_string(i % 10) + "/file " + std::to_string(i) + ".doc";
      fs::create_directories(fs::path(path).parent_path());
      const std::vector<uint8_t> random =
          vaulder::stream_testing::RandomBytes(kFileSize / 2, static_cast<uint32_t>(i));
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(random.data()),
                static_cast<std::streamsize>(random.size()));
      out << text;
    }
  }
  // The disconnect's store of the state with the work files; false on failure.
  bool Store() {
    vaulder_app::EnginePort& engine = session->engine();
    vaulder_app::testing::RecordingDocumentsCentral central;
    central.root = root;
    central.user = session->user();
    central.store_hook = [this](CDocState& state, std::unique_ptr<ConstructorInputStream> files) {
      vaulder_app::WorkFileStore result;
      bool not_stored = false;
      std::string error;
      result.completed = session->engine().set_local_persistent_state(
          1, &state, true, std::move(files), nullptr, nullptr, nullptr, not_stored, error);
      result.files_stored = result.completed && !not_stored;
      return result;
    };
    vaulder_app::testing::SetDocumentFilters filters;
    vaulder_app::testing::RecordingDocumentList list;
    vaulder_app::CDocInterface docs(central, filters, list, engine, engine, engine);
    if (!docs.Start(vaulder_app::DocStartRecord())) return false;
    FreeFiles files;
    vaulder_app::DocSessionEnd end(docs, central, files, engine, nullptr);
    end.OnClientDisconnect(false);
    const bool stored = docs.FilesToSecureDelete().size() == static_cast<size_t>(kFiles);
    docs.FilesToSecureDelete().clear();
    docs.Stop();
    return stored;
  }
  bool Restore() {
    fs::remove_all(root);
    fs::create_directories(root);
    vaulder_app::testing::RecordingWipeQueue queue;
    auto sink =
        std::make_unique<CompoundFileOutputStream>(true, queue, std::vector<uint32_t>(), root);
    std::unique_ptr<vaulder_serialized_object> state;
    std::string error;
    return session->engine().get_local_persistent_state(1, state, std::move(sink), nullptr, nullptr,
                                                        error) &&
           state != nullptr;
  }
  std::string Archive() const { return (session->directory() / "work.tgz").string(); }

  std::unique_ptr<vaulder_app::testing::LoggedInEngine> session;
  std::string root;
  std::string text;
};

WorkFilesBench& Bench() {
  static WorkFilesBench bench;
  return bench;
}

void BM_WorkFiles_Store500(benchmark::State& state) {
  WorkFilesBench& bench = Bench();
  if (!bench.session->failure().empty()) {
    state.SkipWithError(bench.session->failure().c_str());
    return;
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.WriteFiles();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const bool stored = bench.Store();
    ours += Seconds(start);
    if (!stored) {
      state.SkipWithError("store");
      return;
    }
    state.PauseTiming();
    bench.WriteFiles();
    fs::remove(bench.Archive());
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    const bool tarred = Run({"tar", "-czf", bench.Archive(), "-C", bench.root, "work"});
    peer += Seconds(start);
    if (!tarred) {
      state.SkipWithError("tar -czf");
      return;
    }
  }
  state.counters["vs_tar"] = ours > 0 ? peer / ours : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_WorkFiles_Store500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WorkFiles_Restore500(benchmark::State& state) {
  WorkFilesBench& bench = Bench();
  if (!bench.session->failure().empty()) {
    state.SkipWithError(bench.session->failure().c_str());
    return;
  }
  bench.WriteFiles();
  if (!bench.Store() || !Run({"tar", "-czf", bench.Archive(), "-C", bench.root, "work"})) {
    state.SkipWithError("store");
    return;
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const bool restored = bench.Restore();
    ours += Seconds(start);
    if (!restored) {
      state.SkipWithError("restore");
      return;
    }
    state.PauseTiming();
    fs::remove_all(bench.root);
    fs::create_directories(bench.root);
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    const bool untarred = Run({"tar", "-xzf", bench.Archive(), "-C", bench.root});
    peer += Seconds(start);
    if (!untarred) {
      state.SkipWithError("tar -xzf");
      return;
    }
  }
  state.counters["vs_tar"] = ours > 0 ? peer / ours : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_WorkFiles_Restore500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
