// BM_DocImport_1000Files: a folder import of 1,000 files of 4 KB end to end, over an engine
// client logged in to the in-process test server: DocImport::ImportDirectory (the wizard's
// seam answering Finish with the proposed choices), then every queued action run through the
// engine as the request maker sends it and every answer handed to the area's handler
// (bench_documents.h QueueRunner), one file at a time: its create, its first version's upload,
// and the upload's handler whose continuation queues the next file. The shell's file access is
// the program's (SessionFolders: the lease test of each file). Against the engine client alone
// creating the same documents (same names, folders, classes and share list, under another top
// folder) and uploading the same files from disk, one after the other, in the same run.
// Counter vs_engine: the engine's time divided by ours (the target is 0.5 or more).
//
// The time of ours split (per run, ms): create_ms and upload_ms from each request to its answer,
// store_ms the documents state stored to the local database (stores: how many), queue_ms the
// rest: the import's steps, the create and upload handlers, the queue.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/create/doc_import.h"
#include "app/documents/create/doc_import_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_responses.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/records/file_iterator.h"
#include "app/shell/central/session_folders.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_import.h"
#include "app/testing/recording_wipe_queue.h"
#include "app/testing/session_file_access.h"
#include "bench/app/bench_documents.h"
#include "engine/client/object_request_parameters.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/streams/file_constructor_input_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace {

namespace fs = std::filesystem;
using namespace vaulder_app;
using namespace vaulder_app::testing;

using bench_documents::QueueRunner;
using bench_documents::SecondsSince;
using bench_documents::TimedStoreSession;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr size_t kFileSize = 4 * 1024;

// The documents area's import over the session, as the import's server test assembles it.
struct ImportArea {
  ImportArea(LoggedInEngine& session, const fs::path& root)
      : engine(session.engine()),
        central(),
        docs(central, filters, list, engine, session.engine(), session.engine()),
        working(central, session.engine(), queue),
        checker(nullptr, &session.engine()),
        responses(docs, central, files, working, checker, nullptr),
        create(docs, central, actions, working, session.engine(), [] { return std::string(); }),
        import(docs, central, actions, files, session.engine(), session.engine(), host),
        runner(session, actions, responses, &create) {
    vaulder_gui::SetMessageBoxes(&boxes);
    vaulder_gui::PopupRegistry::SetCurrent(&registry);
    central.user = session.user();
    central.root = root.string() + "/";
    central.options.NewDocumentFolder = 0;
    fs::create_directories(central.GetTempFolder());
    fs::create_directories(central.GetWorkingFolder());
    // The program's continuation of a finished upload of an import (ContinueDocumentJob
    // without the backup runs).
    responses.continue_job = [this](uint64_t iterator, uint64_t, uint64_t, const Action& upload) {
      if (iterator != 0) static_cast<void>(import.ImportNextFile(iterator, upload.group_id, false));
    };
    docs.SetActive(true);
    started = docs.Start(DocStartRecord());
  }
  ~ImportArea() {
    docs.Stop();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  TimedStoreSession engine;
  RecordingDocumentsCentral central;
  SetDocumentFilters filters;
  RecordingDocumentList list;
  CDocInterface docs;
  RecordingDocumentActions actions;
  RecordingWipeQueue queue;
  WorkingFiles working;
  SessionFolderFileAccess files;
  ChecksumDialogChecker checker;
  DocResponses responses;
  DocCreate create;
  RecordingImportHost host;
  DocImport import;
  QueueRunner runner;
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::PopupRegistry registry;
  bool started = false;
};

// The engine alone: each file of `root` created as a document under the top folder `top` (the
// import's names, folders, document classes and share list) and its first version uploaded
// from disk, one after the other; seconds, or a negative on failure.
double EngineImport(LoggedInEngine& session, const std::string& root, const std::string& top,
                    int& made) {
  EnginePort& port = session.engine();
  const auto start = Clock::now();
  std::unique_ptr<vaulder_user_info> users;
  if (!port.get_user_info(users) || users == nullptr) return -1;
  const VaulderFileIterator listing(root, true, {top});
  made = 0;
  for (int32_t index = 0; index < listing.GetFileCount(); ++index) {
    std::vector<std::string> folders;
    std::string name;
    listing.GetFileVaulderPath(index, folders, name);
    const std::string& path = listing.files[static_cast<size_t>(index)];
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(name);
    header->SetPathFolders(folders);
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    metadata->SetHeader(header.get());
    auto version = std::make_unique<VaulderDocumentVersionMetadata>();
    version->FileSize = static_cast<int64_t>(fs::file_size(path));
    auto entries = std::make_shared<std::vector<vaulder_client_create_object_parameters>>(1);
    vaulder_client_create_object_parameters& p = entries->front();
    if (!port.make_object_unique_id(key, p.unique_id)) return -1;
    p.last_known_user_timestamp = users->get_newest_timestamp();
    p.object_type = kDocumentObject;
    p.first_version = true;
    p.share_list.set_permissions(session.user(), vaulder_object_share_list::kManager);
    p.version_count = 1;
    p.first_version_metadata = std::move(version);
    p.header = std::move(header);
    p.metadata = std::move(metadata);
    const std::vector<uint64_t> ids = bench_documents::CreateObjects(session, port, entries);
    if (ids.size() != 1) return -1;
    vaulder::stream_identity identity;
    identity.object_id = ids[0];
    identity.version_id = 1;
    auto source = std::make_unique<FileConstructorInputStream>(
        256 * 1024, identity, std::make_unique<OutputStreamArray>(), path, -1, false);
    int32_t request = 0;
    if (!port.request_upload_object_version(ids[0], false, 1, false, std::move(source), request) ||
        !session.recorder().wait_for_event(vaulder::kEventUploadFinished, request, 600)) {
      return -1;
    }
    ++made;
  }
  return SecondsSince(start);
}

void BM_DocImport_1000Files(benchmark::State& state) {
  LoggedInEngineOptions options = bench_documents::DocumentClassOptions("vaulder_doc_import_bench");
  auto session = std::make_unique<LoggedInEngine>(options);
  if (!session->failure().empty()) {
    state.SkipWithError(session->failure().c_str());
    return;
  }
  const fs::path root = session->directory() / "bench";
  ImportArea area(*session, root);
  if (!area.started) {
    state.SkipWithError("start");
    return;
  }
  // The files: ten folders of 100, renamed before each run so that every run makes new
  // documents.
  const fs::path source = root / "files";
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file =
        source / ("folder " + std::to_string(i / 100)) / ("file " + std::to_string(i) + ".txt");
    fs::create_directories(file.parent_path());
    vaulder::stream_testing::WriteFile(file.string(),
                                       vaulder::stream_testing::RandomBytes(kFileSize, 700 + i));
  }
  fs::path current = source;
  double ours = 0, peer = 0, create = 0, upload = 0, stores = 0, store_count = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path named = root / ("Import " + std::to_string(run));
    fs::rename(current, named);
    current = named;
    const int creates_before = area.runner.creates;
    const double create_before = area.runner.create_seconds;
    const double upload_before = area.runner.upload_seconds;
    const double store_before = area.engine.store_seconds;
    const int store_count_before = area.engine.stores;
    state.ResumeTiming();

    const auto start = Clock::now();
    if (!area.import.ImportDirectory(named.string(), "") || !area.runner.RunAll()) {
      state.SkipWithError(area.runner.failure.empty() ? "ImportDirectory"
                                                      : area.runner.failure.c_str());
      return;
    }
    ours += SecondsSince(start);
    if (area.runner.creates - creates_before != kFiles) {
      state.SkipWithError("not every file became a document");
      return;
    }
    create += area.runner.create_seconds - create_before;
    upload += area.runner.upload_seconds - upload_before;
    stores += area.engine.store_seconds - store_before;
    store_count += area.engine.stores - store_count_before;

    state.PauseTiming();
    int made = 0;
    const double engine =
        EngineImport(*session, named.string(), "Engine " + std::to_string(run), made);
    if (engine < 0 || made != kFiles) {
      state.SkipWithError("the engine's own import failed");
      return;
    }
    peer += engine;
    ++run;
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["vs_engine"] = ours > 0 ? peer / ours : 0;
  state.counters["create_ms"] = 1000 * create / runs;
  state.counters["upload_ms"] = 1000 * upload / runs;
  state.counters["store_ms"] = 1000 * stores / runs;
  state.counters["queue_ms"] = 1000 * (ours - create - upload - stores) / runs;
  state.counters["stores"] = store_count / runs;
  state.counters["engine_ms"] = 1000 * peer / runs;
}
BENCHMARK(BM_DocImport_1000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
