// Writing a locally held version to a file, as the documents area does for work, view, edit
// and export.
//
// BM_WriteVersion_20MB: WorkingFiles::WriteVersionToDisk of a 20 MB version (random content,
// uploaded through the in-process test server and so held locally) into a file of a fresh
// folder, behind its reconstruction dialog (hidden for its first second), against the engine's
// reconstruct_version of the same version into a bare file sink (a plain write(2) per chunk),
// in the same run. Counter vs_reconstruct: the engine's time divided by ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/workflows/working_files.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_wipe_queue.h"
#include "bench/app/bench_documents.h"
#include "engine/records/object.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"

namespace {

namespace fs = std::filesystem;

using bench_documents::BareFileSink;
using bench_documents::Upload;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_WriteVersion_20MB(benchmark::State& state) {
  uint64_t id = 0;
  vaulder_app::testing::LoggedInEngineOptions options;
  options.folder = "vaulder_write_version_bench";
  options.office.object_count = 0;
  options.prepare = [&id](vaulder::test_peer::office& office) {
    id = office.create_document(office.user_name(0));
  };
  auto session = std::make_unique<vaulder_app::testing::LoggedInEngine>(options);
  if (!session->failure().empty()) {
    state.SkipWithError(session->failure().c_str());
    return;
  }
  const std::vector<uint8_t> content = vaulder::stream_testing::RandomBytes(20 * 1024 * 1024, 20);
  uint32_t version = 0;
  if (!Upload(*session, id, content, version)) {
    state.SkipWithError("upload");
    return;
  }
  const fs::path folder = session->directory() / "bench";
  fs::create_directories(folder);
  vaulder_app::testing::RecordingDocumentsPort engine;
  vaulder_app::testing::RecordingDocumentsCentral central;
  central.root = folder.string() + "/";
  vaulder_app::testing::RecordingWipeQueue queue;
  vaulder_app::WorkingFiles files(central, session->engine(), queue);
  // The reconstruction dialog registers with the program's popup registry.
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  struct Restore {
    ~Restore() { vaulder_gui::PopupRegistry::SetCurrent(nullptr); }
  } restore;
  const std::string ours_file = (folder / "ours.bin").string();
  const std::string peer_file = (folder / "peer.bin").string();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    fs::remove(ours_file);
    auto start = std::chrono::steady_clock::now();
    const vaulder_app::VersionWriteResult result =
        files.WriteVersionToDisk(nullptr, id, version, ours_file, false, true, false);
    ours += Seconds(start);
    if (!result.success) {
      state.SkipWithError("WriteVersionToDisk");
      return;
    }
    fs::remove(peer_file);
    start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<OutputStream>> sinks;
    sinks.push_back(std::make_unique<BareFileSink>(peer_file));
    bool missing = false;
    const bool rebuilt = session->engine().reconstruct_version(id, version, true, std::move(sinks),
                                                               nullptr, nullptr, nullptr, missing);
    peer += Seconds(start);
    if (!rebuilt) {
      state.SkipWithError("reconstruct_version");
      return;
    }
  }
  state.counters["vs_reconstruct"] = ours > 0 ? peer / ours : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 20 * 1024 * 1024);
}
BENCHMARK(BM_WriteVersion_20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
