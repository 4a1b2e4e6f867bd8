// Viewing and exporting documents held locally, over an engine client logged in to the
// in-process test server (documents filed as the documents office files them).
//
// BM_ViewDocument_20MB: DocViewEdit::ViewDocument of a 20 MB document from the command to the
// launch (recorded, nothing started): the checks, the copy written into the working folder
// behind its reconstruction dialog, made read-only and recorded; the work entry and the file
// are removed between runs. Against WorkingFiles::WriteVersionToDisk of the same version into
// a fresh file in the same run (what BM_WriteVersion_20MB measures). Counter
// vs_write_version: the write's time divided by the view's (1/1.1 = 0.91 or more is within
// 1.1x).
//
// BM_Export_1000x10KB: DocExport::ExportDocuments of 1,000 documents of 10 KB into a folder,
// against the engine's reconstruct_version of the same versions into plain files (a write(2)
// per chunk), same run. Counter vs_reconstruct: the engine's time divided by ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/workflows/doc_view_edit.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/work_files_area.h"
#include "bench/app/bench_documents.h"
#include "engine/records/object.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "engine/transport/client.h"
#include "gui_components/testing/recording_process_launcher.h"
#include "gui_components/utilities/process_launcher.h"
#include "testing/server/client_records.h"

namespace {

namespace fs = std::filesystem;
using namespace vaulder_app;
using namespace vaulder_app::testing;

using bench_documents::BareFileSink;
using bench_documents::Upload;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class NoFileAccess final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string& path) override { return fs::exists(path); }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const auto& file : files) fs::remove(file);
  }
};

// The documents area over the session, as the program assembles it, with the desktop's doubles
// (the launcher records, nothing is started).
struct Area {
  explicit Area(LoggedInEngine& session, const fs::path& root)
      : launch(root / "desktop"),
        area(session.engine(), files, root.string() + "/", session.user(),
             DocViewEdit::TrustHost{}) {
    // The session's folders, which the program makes at the session's start: the view's copy
    // goes into the working folder.
    std::filesystem::create_directories(area.central.GetWorkingFolder());
  }

  NoFileAccess files;
  LaunchDoubles launch;
  WorkFilesArea area;
  CDocInterface& docs = area.docs;
  WorkingFiles& working = area.working;
  DocExport& exporter = area.exporter;
  DocViewEdit& view = area.view;
  vaulder_gui::RecordingProcessLauncher& launcher = launch.launcher;
  const bool& started = area.started;
};

std::unique_ptr<LoggedInEngine> Office(const char* folder, int documents) {
  LoggedInEngineOptions options;
  options.folder = folder;
  options.office.object_count = 0;
  vaulder::test_server::use_client_document_office(options.office.makers, 0);
  options.callbacks = [](vaulder_client_callbacks& callbacks) {
    vaulder::test_server::use_client_records(callbacks);
  };
  options.prepare = [documents](vaulder::test_peer::office& office) {
    for (int i = 0; i < documents; ++i) office.create_document(office.user_name(0));
  };
  // The exports and reconstructions of a run exchange nothing with the server, which sends no
  // keep-alives: at the default 30 seconds the session ended inside the run (the reconstruction
  // then failed). The longest interval the client accepts keeps it for the run.
  options.server.connection.keep_alive_seconds = client::kMaximumKeepAliveSeconds;
  return std::make_unique<LoggedInEngine>(options);
}

void BM_ViewDocument_20MB(benchmark::State& state) {
  auto session = Office("vaulder_view_bench", 1);
  if (!session->failure().empty()) {
    state.SkipWithError(session->failure().c_str());
    return;
  }
  constexpr uint64_t kId = 1;  // in Office\Shared\Plans, "document 1.txt"
  const std::vector<uint8_t> content = vaulder::stream_testing::RandomBytes(20 * 1024 * 1024, 21);
  uint32_t version = 0;
  if (!Upload(*session, kId, content, version)) {
    state.SkipWithError("upload");
    return;
  }
  const fs::path root = session->directory() / "bench";
  Area area(*session, root);
  if (!area.started) {
    state.SkipWithError("start");
    return;
  }
  const std::string peer_file = (root / "peer.bin").string();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    std::string file;
    if (area.docs.GetStateObject().GetWorkFilename(kId, file)) {
      area.docs.GetStateObject().RemoveWork(kId);
      fs::remove(file);
    }
    const size_t launched = area.launcher.launched.size();
    auto start = std::chrono::steady_clock::now();
    static_cast<void>(area.view.ViewDocument(kId, false, false));
    ours += Seconds(start);
    if (area.launcher.launched.size() != launched + 1) {
      state.SkipWithError("ViewDocument did not launch");
      return;
    }
    fs::remove(peer_file);
    start = std::chrono::steady_clock::now();
    const VersionWriteResult written =
        area.working.WriteVersionToDisk(nullptr, kId, version, peer_file, false, true, false);
    peer += Seconds(start);
    if (!written.success) {
      state.SkipWithError("WriteVersionToDisk");
      return;
    }
  }
  state.counters["vs_write_version"] = ours > 0 ? peer / ours : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 20 * 1024 * 1024);
}
BENCHMARK(BM_ViewDocument_20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Export_1000x10KB(benchmark::State& state) {
  constexpr int kCount = 1000;
  auto session = Office("vaulder_export_bench", kCount);
  if (!session->failure().empty()) {
    state.SkipWithError(session->failure().c_str());
    return;
  }
  std::vector<uint64_t> ids;
  std::vector<uint32_t> versions;
  for (int i = 0; i < kCount; ++i) {
    const uint64_t id = static_cast<uint64_t>(i) + 1;
    uint32_t version = 0;
    if (!Upload(*session, id, vaulder::stream_testing::RandomBytes(10 * 1024, 1000 + i), version)) {
      state.SkipWithError("upload");
      return;
    }
    ids.push_back(id);
    versions.push_back(version);
  }
  const fs::path root = session->directory() / "bench";
  Area area(*session, root);
  if (!area.started) {
    state.SkipWithError("start");
    return;
  }
  const fs::path ours_folder = root / "export";
  const fs::path peer_folder = root / "peer";
  double ours = 0, peer = 0;
  for (auto _ : state) {
    fs::remove_all(ours_folder);
    fs::create_directories(ours_folder);
    bool written = false;
    auto start = std::chrono::steady_clock::now();
    static_cast<void>(area.exporter.ExportDocuments(ids, nullptr, ours_folder.string() + "/",
                                                    &written, ExportMode::kExport));
    ours += Seconds(start);
    if (!written) {
      state.SkipWithError("ExportDocuments");
      return;
    }
    fs::remove_all(peer_folder);
    fs::create_directories(peer_folder);
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < ids.size(); ++i) {
      std::vector<std::unique_ptr<OutputStream>> sinks;
      sinks.push_back(std::make_unique<BareFileSink>(
          (peer_folder / ("document " + std::to_string(ids[i]) + ".txt")).string()));
      bool missing = false;
      if (!session->engine().reconstruct_version(ids[i], versions[i], true, std::move(sinks),
                                                 nullptr, nullptr, nullptr, missing)) {
        state.SkipWithError("reconstruct_version");
        return;
      }
    }
    peer += Seconds(start);
  }
  state.counters["vs_reconstruct"] = ours > 0 ? peer / ours : 0;
}
BENCHMARK(BM_Export_1000x10KB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
