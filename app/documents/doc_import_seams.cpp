/*
 * Serves the document imports' engine questions by passing each call straight to the engine port.
 * No result is changed, cached or logged on the way, so the port's bool and out values reach the
 * import as they are.
 */
#include "app/documents/doc_import_seams.h"

#include "app/core/engine_port.h"
#include "engine/records/share_groups.h"
#include "engine/records/user_info.h"

namespace vaulder_app {

// The port is held by reference and must outlive this object.
bool EnginePortDocImportEngine::make_object_unique_id(const std::vector<std::string>& key,
                                                      vaulder_object_unique_id& out) {
  return port_.make_object_unique_id(key, out);
}

bool EnginePortDocImportEngine::fetch_matching_object_unique_id(
    const vaulder_object_unique_id& unique_id, uint64_t& object_id) {
  return port_.fetch_matching_object_unique_id(unique_id, object_id);
}

bool EnginePortDocImportEngine::get_user_info(std::unique_ptr<vaulder_user_info>& out) {
  return port_.get_user_info(out);
}

bool EnginePortDocImportEngine::get_share_groups(std::unique_ptr<vaulder_share_groups>& out) {
  return port_.get_share_groups(out);
}

}  // namespace vaulder_app
