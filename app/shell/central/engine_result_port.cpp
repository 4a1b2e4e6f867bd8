/*
 * Moves result records from the engine to the caller and reduces the engine's large object record
 * to the few values the dispatch asks for.
 */
#include "app/shell/central/engine_result_port.h"

#include "app/core/engine_port.h"
#include "engine/client/client_result_records.h"
#include "engine/records/object_info.h"

namespace vaulder_app {

bool EngineResultPort::pop_request_data(int32_t data_id,
                                        std::unique_ptr<vaulder_client_request_data>& out) {
  return engine_.pop_request_data(data_id, out);
}

bool EngineResultPort::pop_notification_data(
    int32_t data_id, std::unique_ptr<vaulder_client_notification_data>& out) {
  return engine_.pop_notification_data(data_id, out);
}

bool EngineResultPort::get_object_type(uint64_t object_id, uint32_t& type) {
  vaulder_object_info info;
  // On failure type keeps its old value, so callers must test the answer first.
  if (!engine_.get_object_info(object_id, vaulder_object_info::kCreation, info)) return false;
  type = info.get_type();
  return true;
}

bool EngineResultPort::get_upload_state(uint64_t object_id, double& progress, bool& complete) {
  vaulder_object_info info;
  if (!engine_.get_object_info(object_id, vaulder_object_info::kVersionSummary, info)) {
    return false;
  }
  // Both outputs are written only after the query succeeds. An object with an incomplete version
  // reports complete as false, whatever its progress value.
  progress = info.get_current_version_upload_value();
  complete = !info.get_has_incomplete_version();
  return true;
}

}  // namespace vaulder_app
