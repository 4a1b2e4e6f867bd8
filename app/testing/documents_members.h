// Members of one office on the in-process test server for the documents area's two-client
// suites (A works in its documents area, B stands in A's way): the office's options with the
// application's document classes, and what a member does at the server directly through its
// engine port (a complete version uploaded, a lock taken or given up, content fetched) and how
// its client holds a lock and names a document's work file. Header-only, beside LoggedInOffice;
// every wait is bounded.
#ifndef APP_TESTING_DOCUMENTS_MEMBERS_H
#define APP_TESTING_DOCUMENTS_MEMBERS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/workflows/working_files.h"
#include "app/records/document.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/logged_in_office.h"
#include "engine/records/object_info.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {

// `users` members, every one logged in, whose office and clients keep documents as the
// application's classes; the suite adds its documents through `prepare`.
inline LoggedInOfficeOptions DocumentOfficeOptions(const std::string& folder, int users) {
  LoggedInOfficeOptions options;
  options.folder = folder;
  options.office.user_count = users;
  options.office.object_count = 0;
  vaulder::test_server::use_client_records(options.office.makers, options.office.level);
  options.callbacks = [](vaulder_client_callbacks& callbacks) {
    vaulder::test_server::use_client_records(callbacks);
  };
  return options;
}

// Two members, both logged in, and `count` documents without versions made by member `owner`
// (their Manager; the other member is an Author), their ids appended to `documents`, which
// must outlive the office's set-up.
inline LoggedInOffice* NewTwoMemberDocumentOffice(const std::string& folder, int owner, int count,
                                                  std::vector<uint64_t>& documents) {
  LoggedInOfficeOptions options = DocumentOfficeOptions(folder, 2);
  options.prepare = [owner, count, &documents](vaulder::test_peer::office& office) {
    for (int i = 0; i < count; ++i) {
      documents.push_back(office.create_document(office.user_name(owner)));
    }
  };
  return new LoggedInOffice(options);
}

// A complete version of `content` uploaded through `port` in chunks of `chunk` bytes (lock,
// create with `description`, upload releasing the lock); its id in `version` when given.
inline bool UploadVersion(EnginePort& port, vaulder::client_testing::event_recorder& recorder,
                          uint64_t id, const std::vector<uint8_t>& content,
                          uint32_t* version = nullptr, uint32_t chunk = 64 * 1024,
                          const char* description = "original") {
  int32_t request = 0;
  if (!port.request_lock_objects({id}, request) ||
      recorder.completion(request) != vaulder::kEventRequestSucceeded) {
    return false;
  }
  VaulderDocumentVersionMetadata metadata;
  metadata.SetDescription(description);
  uint32_t created = 0;
  if (!port.request_create_object_version(id, true, 3, 0, &metadata, nullptr, request, &created) ||
      recorder.completion(request) != vaulder::kEventRequestSucceeded || created == 0) {
    return false;
  }
  if (version != nullptr) *version = created;
  auto source = std::make_unique<MemoryConstructorInputStream>(
      chunk, vaulder::stream_identity{}, nullptr, content.data(),
      static_cast<uint32_t>(content.size()));
  return port.request_upload_object_version(id, false, created, false, std::move(source),
                                            request) &&
         recorder.wait_for_event(vaulder::kEventUploadFinished, request);
}

// Locks or unlocks directly (a check-out and its end outside the area's workflows; an unlock
// of another member's lock overrides it).
inline bool SetLock(EnginePort& port, vaulder::client_testing::event_recorder& recorder,
                    uint64_t id, bool lock) {
  int32_t request = 0;
  const bool sent =
      lock ? port.request_lock_objects({id}, request) : port.request_unlock_objects({id}, request);
  return sent && recorder.completion(request) == vaulder::kEventRequestSucceeded;
}

// 0 unlocked, 1 locked here, 2 locked elsewhere, as `port`'s client holds it; -1 unknown.
inline int LockStateOf(EnginePort& port, uint64_t id) {
  vaulder_object_info info;
  if (!port.get_object_info(id, vaulder_object_info::kLock, info)) return -1;
  if (!info.get_is_locked()) return 0;
  return info.get_is_locked_locally() ? 1 : 2;
}

// `port`'s client fetches the content of `id`'s versions.
inline bool FetchContent(EnginePort& port, vaulder::client_testing::event_recorder& recorder,
                         uint64_t id) {
  int32_t request = 0;
  return port.request_download_object_versions(id, request) &&
         recorder.wait_for_event(vaulder::kEventDownloadFinished, request);
}

// The working path of `id` as its header stands in `port`'s client now; empty when unknown.
inline std::string WorkingPathOf(EnginePort& port, WorkingFiles& working, uint64_t id) {
  vaulder_object_info info;
  if (!port.get_object_info(id, vaulder_object_info::kHeader, info)) return {};
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  std::string path;
  if (header == nullptr || !working.CreateWorkingFileName(nullptr, path, header->GetLeadingString(),
                                                          header->GetPathFolders())) {
    return {};
  }
  return path;
}

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_DOCUMENTS_MEMBERS_H
