// Documents on the in-process test server for the documents area's server suites: a document
// of a member with one complete version uploaded through the engine port, and
// another member's deletion pushed to the member's connection. Header-only, beside
// LoggedInEngine; every wait is bounded.
#ifndef APP_TESTING_DOCUMENTS_SERVER_H
#define APP_TESTING_DOCUMENTS_SERVER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/document_version_metadata.h"
#include "app/testing/documents_members.h"
#include "app/testing/logged_in_engine.h"
#include "engine/client/client_result_records.h"
#include "engine/client/object_request_parameters.h"
#include "engine/messages/object_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/secure/clear_buffer.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {

// The office and the client keep documents as the application's classes (the test server's
// client records: headers, metadata, version metadata and private data of documents, their
// unique ids as the client makes them).
inline void UseDocumentClasses(LoggedInEngineOptions& options) {
  vaulder::test_server::use_client_records(options.office.makers, options.office.level);
  options.callbacks = [](vaulder_client_callbacks& callbacks) {
    vaulder::test_server::use_client_records(callbacks);
  };
}

// user02's session in the documents office of `count` documents (the test server's
// client_document_office_facts) with two documents more, made without versions before the
// login: user01's (number count + 1) and user02's (count + 2). Its data below `folder`.
inline LoggedInEngineOptions DocumentsOfficeWithTwoMore(int32_t count, const std::string& folder) {
  LoggedInEngineOptions options;
  options.office.user_count = 2;
  options.office.object_count = count;
  vaulder::test_server::use_client_document_office(options.office.makers, 0);
  vaulder::test_server::use_client_passphrases(options.office);
  options.user = "user02";
  options.folder = folder;
  options.callbacks = [](vaulder_client_callbacks& callbacks) {
    vaulder::test_server::use_client_records(callbacks);
  };
  options.prepare = [](vaulder::test_peer::office& office) {
    office.create_document("user01");
    office.create_document("user02");
  };
  return options;
}

// Documents of the first member, without versions, made before the client logs in (so its
// synchronisation holds them): for LoggedInEngineOptions::prepare.
class DocumentPool {
 public:
  void Make(vaulder::test_peer::office& office, int count) {
    for (int i = 0; i < count; ++i) ids_.push_back(office.create_document(office.user_name(0)));
  }
  // The next unused one (a failure when the pool is used up).
  uint64_t Take() {
    if (next_ >= ids_.size()) {
      ADD_FAILURE() << "document pool used up";
      return 0;
    }
    return ids_[next_++];
  }

 private:
  std::vector<uint64_t> ids_;
  size_t next_ = 0;
};

// A session of the first member whose office holds `count` documents of that member in
// `pool` (objects of the test records, not the application's classes).
inline LoggedInEngine* StartWithDocuments(const char* folder, DocumentPool& pool, int count) {
  LoggedInEngineOptions options;
  options.folder = folder;
  options.office.object_count = 0;
  options.prepare = [&pool, count](vaulder::test_peer::office& office) {
    pool.Make(office, count);
  };
  return new LoggedInEngine(options);
}

// One complete version of `content` for document `id`, uploaded by the port's member in chunks
// of `chunk` bytes; false on failure (recorded).
inline bool UploadMemberVersion(EnginePort& port, vaulder::client_testing::event_recorder& recorder,
                                uint64_t id, const std::vector<uint8_t>& content,
                                uint32_t& version_id, uint32_t chunk = 64 * 1024,
                                const char* description = "uploaded") {
  if (!UploadVersion(port, recorder, id, content, &version_id, chunk, description)) {
    ADD_FAILURE() << "upload of " << id;
    return false;
  }
  return true;
}

// The same for the logged-in member of `session`.
inline bool UploadDocument(LoggedInEngine& session, uint64_t id,
                           const std::vector<uint8_t>& content, uint32_t& version_id,
                           uint32_t chunk = 64 * 1024) {
  return UploadMemberVersion(session.engine(), session.recorder(), id, content, version_id, chunk);
}

// The request maker's part for a create action: the create request of `parameters` run to its
// answer; the created ids in order, empty when the request failed or named none.
inline std::vector<uint64_t> RunCreateRequest(
    LoggedInEngine& session,
    const object_request_payload<vaulder_client_create_object_parameters>& parameters) {
  const size_t mark = session.recorder().events().size();
  int32_t request = 0;
  if (!session.engine().enqueue_request_create_objects(parameters, request) ||
      session.recorder().completion(request) != vaulder::kEventRequestSucceeded) {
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

// Another member deletes the document: the office forgets it and the member's connection
// hears of it; true once the client no longer holds it.
inline bool PushDeletion(LoggedInEngine& session, uint64_t id, const std::string& by) {
  session.office().delete_object(id);
  msg_sn_delete_objects notice;
  notice.user_name = by;
  notice.object_ids = {id};
  notice.object_timestamp = session.office().last_timestamp();
  session.server()->push_to(session.user(), notice);
  return vaulder::client_testing::eventually([&] {
    vaulder_object_info info;
    return !session.engine().get_object_info(id, vaulder_object_info::kLock, info);
  });
}

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_DOCUMENTS_SERVER_H
