// What the documents area's benchmarks share: a sink appending every chunk to one plain file
// (the peer's side: a write(2) per chunk), the upload of one complete version through the
// engine port (the steps of the tests' UploadDocument, without their test assertions), the
// engine's create request run to its answer, the documents area's engine with its state stores
// timed, and the area's queued actions run through the engine as the program runs them.
#ifndef BENCH_APP_BENCH_DOCUMENTS_H
#define BENCH_APP_BENCH_DOCUMENTS_H

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/doc_responses.h"
#include "app/documents/doc_seams.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_doc_actions.h"
#include "engine/client/client_result_records.h"
#include "engine/client/object_request_parameters.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_groups.h"
#include "engine/records/user_info.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/output_stream.h"
#include "testing/server/client_records.h"

namespace bench_documents {

// Appends every chunk to one file.
class BareFileSink final : public OutputStream {
 public:
  explicit BareFileSink(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
  ~BareFileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool AppendData(const uint8_t* bytes, uint32_t length, bool) override {
    while (length > 0) {
      const ssize_t written = ::write(fd_, bytes, length);
      if (written <= 0) return false;
      bytes += written;
      length -= static_cast<uint32_t>(written);
    }
    return true;
  }
  bool SetEndOfData() override { return fd_ >= 0; }
  void Abort() override {}

 private:
  int fd_;
};

// One complete version of `content` for the member's document `id` (the steps of the tests'
// UploadDocument, without their test assertions: a benchmark program links no GoogleTest),
// in pieces of `chunk` bytes.
inline bool Upload(vaulder_app::testing::LoggedInEngine& session, uint64_t id,
                   const std::vector<uint8_t>& content, uint32_t& version_id,
                   uint32_t chunk = 64 * 1024) {
  vaulder_app::EnginePort& port = session.engine();
  auto& recorder = session.recorder();
  int32_t request = 0;
  if (!port.request_lock_objects({id}, request) ||
      recorder.completion(request) != vaulder::kEventRequestSucceeded) {
    return false;
  }
  VaulderDocumentVersionMetadata metadata;
  if (!port.request_create_object_version(id, true, 3, 0, &metadata, nullptr, request) ||
      recorder.completion(request) != vaulder::kEventRequestSucceeded) {
    return false;
  }
  version_id = session.office().object_copy(id)->get_versions().back()->get_version_id();
  auto source = std::make_unique<MemoryConstructorInputStream>(
      chunk, vaulder::stream_identity{}, nullptr, content.data(),
      static_cast<uint32_t>(content.size()));
  return port.request_upload_object_version(id, false, version_id, false, std::move(source),
                                            request) &&
         recorder.wait_for_event(vaulder::kEventUploadFinished, request, 300);
}

// A session whose office and client keep documents as the application's classes (the test
// server's client records), without objects of the office's own.
inline vaulder_app::testing::LoggedInEngineOptions DocumentClassOptions(const char* folder) {
  vaulder_app::testing::LoggedInEngineOptions options;
  options.folder = folder;
  options.office.object_count = 0;
  vaulder::test_server::use_client_records(options.office.makers, options.office.level);
  options.callbacks = [](vaulder_client_callbacks& callbacks) {
    vaulder::test_server::use_client_records(callbacks);
  };
  return options;
}

// Seconds since `since`.
inline double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The engine's create request of `parameters` run to its answer: the created ids in order,
// empty when the request failed or named none (the result dispatch's reading of the answer).
inline std::vector<uint64_t> CreateObjects(
    vaulder_app::testing::LoggedInEngine& session, vaulder_app::EnginePort& requests,
    const object_request_payload<vaulder_client_create_object_parameters>& parameters) {
  const size_t mark = session.recorder().events().size();
  int32_t request = 0;
  if (!requests.enqueue_request_create_objects(parameters, request) ||
      session.recorder().completion(request, 300) != vaulder::kEventRequestSucceeded) {
    return {};
  }
  const std::vector<vaulder::engine_event> events = session.recorder().events();
  for (size_t i = mark; i < events.size(); ++i) {
    if (events[i].code != vaulder::kEventRequestSucceeded || events[i].parameter != request) {
      continue;
    }
    std::unique_ptr<vaulder_client_request_data> record;
    if (!session.engine().pop_request_data(events[i].data_id, record) || record == nullptr) {
      return {};
    }
    std::vector<uint64_t> ids(record->first_ids.begin(), record->first_ids.end());
    if (ids.empty() && record->object_id != 0) ids.push_back(record->object_id);
    return ids;
  }
  return {};
}

// The session role of the port, timing and counting the state stores (the documents state
// written to the local database after every change of its tables); the rest goes to the port.
class TimedStoreSession final : public vaulder_app::SessionPort {
 public:
  explicit TimedStoreSession(vaulder_app::EnginePort& port) : port_(port) {}
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override {
    const auto start = std::chrono::steady_clock::now();
    const bool stored = port_.store_local_persistent_state(kind, state);
    store_seconds += SecondsSince(start);
    ++stores;
    return stored;
  }
  void set_callbacks(const vaulder_client_callbacks& callbacks) override {
    port_.set_callbacks(callbacks);
  }
  void set_fatal_display_hook(FatalDisplayHook hook) override {
    port_.set_fatal_display_hook(hook);
  }
  bool open(const vaulder_app::EngineConnectionSettings& settings,
            vaulder_app::EngineOpenFailure* failure) override {
    return port_.open(settings, failure);
  }
  bool start_online() override { return port_.start_online(); }
  void stop_online() override { port_.stop_online(); }
  bool start_offline(vaulder_app::EngineOfflineFailure* failure) override {
    return port_.start_offline(failure);
  }
  void stop_offline() override { port_.stop_offline(); }
  bool is_online_session() override { return port_.is_online_session(); }
  bool is_offline_session() override { return port_.is_offline_session(); }
  bool is_session_ready() override { return port_.is_session_ready(); }
  bool is_local_user_ready() override { return port_.is_local_user_ready(); }
  int32_t get_state() override { return port_.get_state(); }
  int32_t get_online_state() override { return port_.get_online_state(); }
  void wait_for_event_thread() override { port_.wait_for_event_thread(); }
  bool get_server_information(int32_t& protocol_number, int32_t& server_version,
                              int32_t& latest_client_version, std::string& comment,
                              std::string& update_link, std::string& third_text) override {
    return port_.get_server_information(protocol_number, server_version, latest_client_version,
                                        comment, update_link, third_text);
  }
  std::string get_disconnect_reason() override { return port_.get_disconnect_reason(); }
  void release_blocked_notifications() override { port_.release_blocked_notifications(); }
  bool pop_request_data(int32_t data_id,
                        std::unique_ptr<vaulder_client_request_data>& out) override {
    return port_.pop_request_data(data_id, out);
  }
  bool pop_notification_data(int32_t data_id,
                             std::unique_ptr<vaulder_client_notification_data>& out) override {
    return port_.pop_notification_data(data_id, out);
  }
  bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) override {
    return port_.make_pseudorandom_bytes(length, buffer);
  }
  bool set_local_persistent_state(int32_t kind, vaulder_serialized_object* state, bool with_files,
                                  std::unique_ptr<ConstructorInputStream> files,
                                  const volatile uint8_t* cancel, ProgressCallback progress,
                                  platform::MessageTarget* context, bool& files_not_stored,
                                  std::string& error_text) override {
    return port_.set_local_persistent_state(kind, state, with_files, std::move(files), cancel,
                                            progress, context, files_not_stored, error_text);
  }
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
                                  std::unique_ptr<OutputStream> files, ProgressCallback progress,
                                  platform::MessageTarget* context,
                                  std::string& error_text) override {
    return port_.get_local_persistent_state(kind, state, std::move(files), progress, context,
                                            error_text);
  }

  double store_seconds = 0;
  int stores = 0;

 private:
  vaulder_app::EnginePort& port_;
};

// Runs the documents area's queued actions through the engine as the central interface's
// request maker sends them over the engine port, oldest first, each answer handed to the area's
// handler as the result dispatch hands it: a create to DocCreate, a new version to
// DocResponses, a finished upload to DocCreate's checksum and DocResponses (whose continuation
// queues an import's next file). The pump, the queue's bookkeeping and the status texts of the
// central interface are not run. Seconds from each request to its answer by kind, and in the
// handlers.
class QueueRunner {
 public:
  QueueRunner(vaulder_app::testing::LoggedInEngine& session,
              vaulder_app::testing::RecordingDocumentActions& actions,
              vaulder_app::DocResponses& responses, vaulder_app::DocCreate* create)
      : session_(session),
        requests_(session.engine()),
        actions_(actions),
        responses_(responses),
        create_(create) {}

  // Runs until the queue is empty; false (with `failure` set) at the first action that failed
  // or that this runner does not serve.
  bool RunAll() {
    auto& recorder = session_.recorder();
    while (std::unique_ptr<vaulder_app::Action> action = actions_.Take()) {
      int32_t request = 0;
      auto start = std::chrono::steady_clock::now();
      switch (action->type) {
        case vaulder_app::kActionLockObjects:
        case vaulder_app::kActionUnlockObjects: {
          const bool lock = action->type == vaulder_app::kActionLockObjects;
          if (!(lock ? requests_.request_lock_objects(action->object_ids, request)
                     : requests_.request_unlock_objects(action->object_ids, request)) ||
              recorder.completion(request, 300) != vaulder::kEventRequestSucceeded) {
            return Fail(lock ? "lock" : "unlock");
          }
          other_seconds += SecondsSince(start);
          break;
        }
        case vaulder_app::kActionCreateObjects: {
          const std::vector<uint64_t> ids =
              CreateObjects(session_, requests_, action->create_parameters);
          create_seconds += SecondsSince(start);
          if (ids.size() != 1 || create_ == nullptr) return Fail("create objects");
          ++creates;
          action->object_ids = ids;
          start = std::chrono::steady_clock::now();
          static_cast<void>(create_->ServerResponseCreateSuccess(*action));
          handler_seconds += SecondsSince(start);
          break;
        }
        case vaulder_app::kActionCreateVersion: {
          uint32_t version = 0;
          if (!requests_.request_create_object_version(
                  action->object_ids.at(0), true,
                  static_cast<uint32_t>(action->create_version_value),
                  static_cast<uint32_t>(action->base_version_id), action->version_metadata.get(),
                  action->private_data_to_set.get(), request, &version) ||
              version == 0 ||
              recorder.completion(request, 300) != vaulder::kEventRequestSucceeded) {
            return Fail("create version");
          }
          create_seconds += SecondsSince(start);
          action->version_ids = {version};
          for (auto& queued : actions_.queued) {
            if (queued->group_id == action->group_id && queued->takes_new_version_id &&
                queued->object_ids == action->object_ids) {
              queued->version_ids = {version};
            }
          }
          start = std::chrono::steady_clock::now();
          responses_.ServerResponseObjectsModified(*action);
          handler_seconds += SecondsSince(start);
          break;
        }
        case vaulder_app::kActionUploadVersion: {
          const uint64_t id = action->object_ids.at(0);
          if (!requests_.request_upload_object_version(
                  id, action->keep_locked, action->version_ids.at(0), action->upload_no_delta,
                  std::move(action->upload_stream), request) ||
              !recorder.wait_for_event(vaulder::kEventUploadFinished, request, 600)) {
            return Fail("upload");
          }
          upload_seconds += SecondsSince(start);
          start = std::chrono::steady_clock::now();
          if (create_ != nullptr) create_->TakeUploadChecksum(id, true);
          responses_.ServerResponseUploadDequeue(*action);
          handler_seconds += SecondsSince(start);
          break;
        }
        default:
          return Fail("an action type the runner does not serve");
      }
    }
    return true;
  }

  double create_seconds = 0;   // create objects and create version, to their answers
  double upload_seconds = 0;   // uploads, to the finishing event
  double other_seconds = 0;    // locks and unlocks
  double handler_seconds = 0;  // the area's handlers of the answers
  int creates = 0;             // documents created
  std::string failure;

 private:
  bool Fail(const char* what) {
    failure = what;
    return false;
  }

  vaulder_app::testing::LoggedInEngine& session_;
  vaulder_app::EnginePort& requests_;
  vaulder_app::testing::RecordingDocumentActions& actions_;
  vaulder_app::DocResponses& responses_;
  vaulder_app::DocCreate* create_;
};

}  // namespace bench_documents

#endif  // BENCH_APP_BENCH_DOCUMENTS_H
