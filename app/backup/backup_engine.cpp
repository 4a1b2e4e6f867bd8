/*
 * Carries the backup interface's engine requests to the engine port. Most calls pass straight
 * through; the stored backup state and the run reports come back as generic serialized objects,
 * which are checked by class tag before they are cast and handed over. A failed check leaves the
 * caller with a null pointer.
 */
#include "app/backup/backup_engine.h"

#include <utility>

#include "app/core/engine_port.h"
#include "app/core/front_end_object_builder.h"
#include "app/records/backup_job.h"
#include "app/records/backup_state.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/user_info.h"
#include "engine/streams/output_stream.h"
#include "engine/streams/serialized_object_streams.h"

namespace vaulder_app {

namespace {
// Store and retrieve must use the same kind, or a saved state would not be found again.
constexpr int32_t kBackupStateKind = 3;
}  // namespace

bool EnginePortBackupEngine::GetObjectInfo(uint64_t object_id, uint32_t mask,
                                           vaulder_object_info& out) {
  return port_.get_object_info(object_id, mask, out);
}

bool EnginePortBackupEngine::FetchJobIds(std::vector<uint64_t>& out) {
  return port_.fetch_object_ids(3, out);
}

bool EnginePortBackupEngine::GetUserInfo(std::unique_ptr<vaulder_user_info>& out) {
  // Success also means a non-null object, so callers can use `out` without a second test.
  return port_.get_user_info(out) && out != nullptr;
}

bool EnginePortBackupEngine::CurrentUserHasNullKey(bool& out) {
  return port_.current_user_has_null_key(out);
}

bool EnginePortBackupEngine::StoreBackupState(vaulder_serialized_object& state) {
  return port_.store_local_persistent_state(kBackupStateKind, &state);
}

void EnginePortBackupEngine::RetrieveBackupState(std::unique_ptr<CBackupState>& out) {
  // Cleared first, so every early return below means "no stored state". Only a failure with an
  // error text is logged.
  out.reset();
  std::unique_ptr<vaulder_serialized_object> state;
  std::string error_text;
  if (!port_.get_local_persistent_state(kBackupStateKind, state, nullptr, nullptr, nullptr,
                                        error_text)) {
    if (!error_text.empty()) {
      vaulder::WriteLogLine("CBackupInterface::Start: the stored backup state is dropped: " +
                            error_text);
    }
    return;
  }
  if (state == nullptr) return;
  if (state->get_class_tag() != CBackupState::kClassTag) {
    vaulder::WriteLogLine("CBackupInterface::Start: stored backup state of another class dropped");
    return;
  }
  // The tag test above is what makes this static cast valid; release() passes ownership to `out`.
  out.reset(static_cast<CBackupState*>(state.release()));
}

bool EnginePortBackupEngine::ReconstructRunReport(uint64_t job_id, uint32_t version_id,
                                                  std::unique_ptr<VaulderBackupJobRunReport>& out) {
  out.reset();
  std::unique_ptr<vaulder_serialized_object> object;
  std::vector<std::unique_ptr<OutputStream>> sinks;
  // The stream builds the report into `object`, which must therefore outlive the reconstruct call
  // that consumes the sinks.
  sinks.push_back(std::make_unique<SerializedObjectOutputStream>(
      object, VaulderBackupJobRunReport::kClassTag, &VaulderFrontEndObjectBuilder));
  bool content_missing = false;
  const bool built = port_.reconstruct_version(job_id, version_id, true, std::move(sinks), nullptr,
                                               nullptr, nullptr, content_missing);
  // A successful call alone isn't enough: the object must exist and carry the report's tag before
  // the cast.
  if (!built || object == nullptr ||
      object->get_class_tag() != VaulderBackupJobRunReport::kClassTag) {
    return false;
  }
  out.reset(static_cast<VaulderBackupJobRunReport*>(object.release()));
  return true;
}

bool EnginePortBackupEngine::IsOnlineSession() { return port_.is_online_session(); }
bool EnginePortBackupEngine::IsOfflineSession() { return port_.is_offline_session(); }
bool EnginePortBackupEngine::IsSessionReady() { return port_.is_session_ready(); }

}  // namespace vaulder_app
