// A folder import end to end over an engine client logged in to the in-process test server.
//
// BM_DocImport_1000Files: DocImport::ImportDirectory of a folder of 1,000 files of 4 KB, run
// as the program runs it: each step queues one create action, whose request goes to the
// server through the engine port, whose answer queues the first version's upload, whose end
// starts the next file's step. Against the engine client alone creating and uploading the same
// files, one create request and one upload each, in the same run. Counter vs_engine: the
// engine's time divided by ours. The time of ours is split into counters (seconds per run):
// queueing (the import's own steps and the create answers, the state stores they make
// included), create (the create requests), upload (the upload requests until their end) and
// stores (the document state's stores alone, also counted in queueing), with their count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/backup_file_step.h"
#include "app/documents/checksum_dialog.h"
#include "app/documents/doc_create.h"
#include "app/documents/doc_import.h"
#include "app/documents/doc_import_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_responses.h"
#include "app/documents/working_files.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_backup_state.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_import.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/client/client_result_records.h"
#include "engine/client/object_request_parameters.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "engine/streams/file_constructor_input_stream.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_records.h"

namespace {

namespace fs = std::filesystem;
using namespace vaulder_app;
using namespace vaulder_app::testing;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The first object a succeeded create request made (its result record taken from the events
// after `mark`); 0 when there is none.
uint64_t CreatedId(LoggedInEngine& session, size_t mark, int32_t request) {
  const std::vector<vaulder::engine_event> events = session.recorder().events();
  for (size_t i = mark; i < events.size(); ++i) {
    if (events[i].code != vaulder::kEventRequestSucceeded || events[i].parameter != request) {
      continue;
    }
    std::unique_ptr<vaulder_client_request_data> record;
    if (session.engine().pop_request_data(events[i].data_id, record) && record != nullptr &&
        !record->first_ids.empty()) {
      return static_cast<uint64_t>(record->first_ids[0]);
    }
  }
  return 0;
}

// The engine side of the documents area with the document state's stores timed.
class TimedStores final : public DocumentsEngine {
 public:
  explicit TimedStores(EnginePort& port) : inner_(port) {}
  bool is_session_ready() override { return inner_.is_session_ready(); }
  bool is_online_session() override { return inner_.is_online_session(); }
  bool is_offline_session() override { return inner_.is_offline_session(); }
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    return inner_.get_object_info(id, mask, out);
  }
  bool fetch_object_ids(uint32_t type, std::vector<uint64_t>& out) override {
    return inner_.fetch_object_ids(type, out);
  }
  bool current_user_may_lock_object(uint64_t id, bool& out) override {
    return inner_.current_user_may_lock_object(id, out);
  }
  bool current_user_may_override_lock(uint64_t id, bool& out) override {
    return inner_.current_user_may_override_lock(id, out);
  }
  bool current_user_has_share_bit_8(uint64_t id, bool& out) override {
    return inner_.current_user_has_share_bit_8(id, out);
  }
  bool current_user_has_share_bits_64_128_256(uint64_t id, bool& out) override {
    return inner_.current_user_has_share_bits_64_128_256(id, out);
  }
  bool current_user_may_delete_object(uint64_t id, bool& out) override {
    return inner_.current_user_may_delete_object(id, out);
  }
  bool current_user_has_null_key(bool& out) override {
    return inner_.current_user_has_null_key(out);
  }
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override {
    const auto start = Clock::now();
    const bool stored = inner_.store_local_persistent_state(kind, state);
    seconds += Seconds(start);
    ++count;
    return stored;
  }
  bool test_delta(uint64_t id, int file, bool& small) override {
    return inner_.test_delta(id, file, small);
  }
  bool get_last_known_object_timestamps(int64_t& objects, int64_t& private_data) override {
    return inner_.get_last_known_object_timestamps(objects, private_data);
  }
  bool get_union_share_list(const std::vector<uint64_t>& ids,
                            vaulder_object_share_list& out) override {
    return inner_.get_union_share_list(ids, out);
  }

  double seconds = 0;
  int64_t count = 0;

 private:
  EnginePortDocumentsEngine inner_;
};

class PlainFiles final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string& path) override { return fs::exists(path); }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const auto& file : files) fs::remove(file);
  }
};

// The documents area's import over the session, as the program assembles it.
struct Area {
  Area(LoggedInEngine& session, const fs::path& root)
      : session(session),
        engine(session.engine()),
        central(engine),
        docs(central, filters, list),
        working(central, session.engine(), queue),
        checker(nullptr, &engine),
        responses(docs, central, files, working, checker, nullptr),
        create(docs, central, actions, working, session.engine(), [] { return std::string(); }),
        import_engine(session.engine()),
        import(docs, central, actions, files, import_engine, host),
        step(docs, central, actions, files, import_engine, backup) {
    central.user = session.user();
    central.root = root.string() + "/";
    central.options.NewDocumentFolder = 0;
    fs::create_directories(central.GetTempFolder());
    fs::create_directories(central.GetWorkingFolder());
    vaulder_gui::PopupRegistry::SetCurrent(&registry);
    vaulder_gui::SetMessageBoxes(&boxes);
    responses.continue_job = [this](uint64_t iterator, uint64_t backup_id, uint64_t copy,
                                    const Action& action) {
      ContinueDocumentJob(step, import, iterator, backup_id, copy, action);
    };
    docs.SetActive(true);
    started = docs.Start(DocStartRecord());
  }
  ~Area() {
    docs.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // Runs the queue as the request maker and the result dispatch do until it is empty; the
  // number of documents made, or -1 on a failure.
  int Run(double& queueing, double& creating, double& uploading) {
    EnginePort& port = session.engine();
    auto& recorder = session.recorder();
    int made = 0;
    for (;;) {
      std::unique_ptr<Action> action = actions.Take();
      if (action == nullptr) return made;
      int32_t request = 0;
      if (action->type == kActionCreateObjects) {
        auto start = Clock::now();
        const size_t mark = recorder.events().size();
        if (!port.enqueue_request_create_objects(action->create_parameters, request) ||
            recorder.completion(request) != vaulder::kEventRequestSucceeded) {
          return -1;
        }
        const uint64_t id = CreatedId(session, mark, request);
        creating += Seconds(start);
        if (id == 0) return -1;
        ++made;
        action->object_ids = {id};
        start = Clock::now();
        if (!create.ServerResponseCreateSuccess(*action)) return -1;
        queueing += Seconds(start);
      } else if (action->type == kActionUploadVersion) {
        const uint64_t id = action->object_ids[0];
        auto start = Clock::now();
        if (!port.request_upload_object_version(id, action->keep_locked, action->version_ids[0],
                                                action->upload_no_delta,
                                                std::move(action->upload_stream), request) ||
            !recorder.wait_for_event(vaulder::kEventUploadFinished, request, 300)) {
          return -1;
        }
        uploading += Seconds(start);
        start = Clock::now();
        create.TakeUploadChecksum(id, true);
        responses.ServerResponseUploadDequeue(*action);
        queueing += Seconds(start);
      } else {
        return -1;
      }
    }
  }

  LoggedInEngine& session;
  TimedStores engine;
  RecordingDocumentsCentral central;
  SetDocumentFilters filters;
  RecordingDocumentList list;
  RecordingDocumentActions actions;
  RecordingWipeQueue queue;
  PlainFiles files;
  CDocInterface docs;
  WorkingFiles working;
  ChecksumDialogChecker checker;
  DocResponses responses;
  DocCreate create;
  EnginePortDocImportEngine import_engine;
  RecordingImportHost host;
  RecordingBackupState backup;
  DocImport import;
  BackupFileStep step;
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::ScriptedMessageBoxes boxes;
  bool started = false;
};

// The engine client alone: one create request and one upload per file, the document named
// and placed as the import places it.
bool EngineAlone(LoggedInEngine& session, const std::vector<std::string>& files,
                 const std::string& folder) {
  EnginePort& port = session.engine();
  auto& recorder = session.recorder();
  std::unique_ptr<vaulder_user_info> users;
  if (!port.get_user_info(users) || users == nullptr) return false;
  for (const std::string& file : files) {
    const std::string name = fs::path(file).filename().string();
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(name);
    header->SetPathFolders({folder});
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    metadata->SetHeader(header.get());
    auto version = std::make_unique<VaulderDocumentVersionMetadata>();
    version->FileSize = static_cast<int64_t>(fs::file_size(file));
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, {folder}, key);
    vaulder_object_unique_id unique_id;
    if (!port.make_object_unique_id(key, unique_id)) return false;
    auto create = std::make_shared<std::vector<vaulder_client_create_object_parameters>>(1);
    vaulder_client_create_object_parameters& p = (*create)[0];
    p.last_known_user_timestamp = users->get_newest_timestamp();
    p.object_type = kDocumentObject;
    p.first_version = true;
    unique_id.copy_to(p.unique_id);
    p.share_list.set_permissions(session.user(), vaulder_object_share_list::kManager);
    p.version_count = 1;
    p.first_version_metadata = std::move(version);
    p.header = std::move(header);
    p.metadata = std::move(metadata);
    int32_t request = 0;
    const size_t mark = recorder.events().size();
    if (!port.enqueue_request_create_objects(create, request) ||
        recorder.completion(request) != vaulder::kEventRequestSucceeded) {
      return false;
    }
    const uint64_t id = CreatedId(session, mark, request);
    if (id == 0) return false;
    vaulder::stream_identity identity;
    identity.object_id = id;
    identity.version_id = 1;
    auto stream = std::make_unique<FileConstructorInputStream>(
        256 * 1024, identity, std::make_unique<OutputStreamArray>(), file, -1, false);
    if (!port.request_upload_object_version(id, false, 1, false, std::move(stream), request) ||
        !recorder.wait_for_event(vaulder::kEventUploadFinished, request, 300)) {
      return false;
    }
  }
  return true;
}

// A folder of `count` files of 4 KB of random bytes below `root`.
std::vector<std::string> MakeFolder(const fs::path& folder, int count, int seed) {
  fs::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> bytes = vaulder::stream_testing::RandomBytes(4096, seed + i);
    const fs::path file = folder / ("file " + std::to_string(i) + ".bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(4096));
    files.push_back(file.string());
  }
  return files;
}

void BM_DocImport_1000Files(benchmark::State& state) {
  constexpr int kCount = 1000;
  LoggedInEngineOptions options;
  options.folder = "vaulder_import_bench";
  options.office.object_count = 0;
  vaulder::test_server::use_client_records(options.office.makers, options.office.level);
  options.callbacks = [](vaulder_client_callbacks& callbacks) {
    vaulder::test_server::use_client_records(callbacks);
  };
  LoggedInEngine session(options);
  if (!session.failure().empty()) {
    state.SkipWithError(session.failure().c_str());
    return;
  }
  const fs::path root = session.directory() / "bench";
  Area area(session, root);
  if (!area.started) {
    state.SkipWithError("start");
    return;
  }
  double ours = 0, peer = 0, queueing = 0, creating = 0, uploading = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    // Fresh folders each round: the documents of an earlier round keep their names.
    const std::string ours_name = "Import " + std::to_string(round);
    const std::string peer_name = "Engine " + std::to_string(round);
    state.PauseTiming();
    MakeFolder(root / "local" / ours_name, kCount, round * 10000);
    const std::vector<std::string> peer_files =
        MakeFolder(root / "local" / peer_name, kCount, round * 10000 + 5000);
    state.ResumeTiming();

    auto start = Clock::now();
    if (!area.import.ImportDirectory((root / "local" / ours_name).string(), "")) {
      state.SkipWithError("ImportDirectory");
      return;
    }
    queueing += Seconds(start);
    const int made = area.Run(queueing, creating, uploading);
    ours += Seconds(start);
    if (made != kCount) {
      state.SkipWithError(("made " + std::to_string(made)).c_str());
      return;
    }

    start = Clock::now();
    if (!EngineAlone(session, peer_files, peer_name)) {
      state.SkipWithError("the engine alone");
      return;
    }
    peer += Seconds(start);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["vs_engine"] = ours > 0 ? peer / ours : 0;
  state.counters["queueing_s"] = queueing / runs;
  state.counters["create_s"] = creating / runs;
  state.counters["upload_s"] = uploading / runs;
  state.counters["stores_s"] = area.engine.seconds / runs;
  state.counters["stores"] = static_cast<double>(area.engine.count) / runs;
}
BENCHMARK(BM_DocImport_1000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
