// The request maker's part for the lock workflow's actions, for the documents area's server
// suites: the oldest queued action (lock, unlock, delete, unshare, create-version, upload) sent
// through a member's engine port and run to its answer; the checked-out work file a lock is
// followed by. Header-only, beside LoggedInEngine and
// LoggedInOffice; every wait is bounded.
#ifndef APP_TESTING_DOCUMENT_LOCK_REQUESTS_H
#define APP_TESTING_DOCUMENT_LOCK_REQUESTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/testing/recording_doc_actions.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app::testing {

// Sends the oldest queued action as the request maker does; the engine's completion code (17
// succeeded), 22 for a finished upload, -1 when nothing was queued or sent. A create-version
// hands its new version id to the upload of its group queued behind it.
inline int32_t RunQueuedLockAction(EnginePort& port,
                                   vaulder::client_testing::event_recorder& recorder,
                                   RecordingDocumentActions& actions) {
  std::unique_ptr<Action> action = actions.Take();
  if (action == nullptr) return -1;
  int32_t request = 0;
  switch (action->type) {
    case kActionLockObjects:
      if (!port.request_lock_objects(action->object_ids, request)) return -1;
      return recorder.completion(request);
    case kActionUnlockObjects:
      if (!port.request_unlock_objects(action->object_ids, request)) return -1;
      return recorder.completion(request);
    case kActionDeleteObjects:
      if (!port.request_delete_objects(action->object_ids, request)) return -1;
      return recorder.completion(request);
    case kActionUnshareObjects:
      if (!port.request_unshare_objects(action->object_ids, request)) return -1;
      return recorder.completion(request);
    case kActionCreateVersion: {
      uint32_t version = 0;
      if (!port.request_create_object_version(
              action->object_ids[0], true, static_cast<uint32_t>(action->create_version_value),
              static_cast<uint32_t>(action->base_version_id), action->version_metadata.get(),
              action->private_data_to_set.get(), request, &version)) {
        return -1;
      }
      const int32_t code = recorder.completion(request);
      for (auto& queued : actions.queued) {
        if (queued->group_id == action->group_id && queued->takes_new_version_id &&
            queued->object_ids == action->object_ids) {
          queued->version_ids = {version};
        }
      }
      return code;
    }
    case kActionUploadVersion:
      if (!port.request_upload_object_version(action->object_ids[0], action->keep_locked,
                                              action->version_ids[0], action->upload_no_delta,
                                              std::move(action->upload_stream), request)) {
        return -1;
      }
      return recorder.wait_for_event(vaulder::kEventUploadFinished, request)
                 ? vaulder::kEventUploadFinished
                 : 0;
    default:
      ADD_FAILURE() << "unexpected action " << action->type;
      return -1;
  }
}

// The checked-out work file of document `id`'s `version` at `path`, as the edit command leaves
// it after the lock: the version written out and recorded as a locked work entry.
inline bool WriteCheckedOutCopy(WorkingFiles& working, CDocState& state, uint64_t id,
                                uint32_t version, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const VersionWriteResult written =
      working.WriteVersionToDisk(nullptr, id, version, path, false, false, true);
  if (!written.success || written.checksums.size() != 1) return false;
  state.SetWorkInfo(id, static_cast<int32_t>(version), true, path, written.checksums[0]);
  return true;
}

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_DOCUMENT_LOCK_REQUESTS_H
