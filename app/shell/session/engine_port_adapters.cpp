/*
 * Passes local-state and server-information calls straight to the engine port, so callers depend
 * on two narrow interfaces instead of the whole port. The adapters keep no state beyond the port
 * reference, and the port's success flag comes back unchanged.
 */
#include "app/shell/session/engine_port_adapters.h"

namespace vaulder_app {

bool EnginePortLocalState::current_user_has_null_key(bool& out) {
  return port_.current_user_has_null_key(out);
}

bool EnginePortLocalState::set_local_persistent_state(
    int32_t kind, vaulder_serialized_object* state, bool side_stream,
    std::unique_ptr<ConstructorInputStream> source, const volatile uint8_t* cancel,
    ProgressCallback progress, platform::MessageTarget* target, bool& fallback,
    std::string& error_text) {
  // The stream is handed over for good: the caller's `source` is empty after this call even when
  // it fails, so a retry needs a new one.
  return port_.set_local_persistent_state(kind, state, side_stream, std::move(source), cancel,
                                          progress, target, fallback, error_text);
}

bool EnginePortLocalState::get_local_persistent_state(
    int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
    std::unique_ptr<OutputStream> output, ProgressCallback progress,
    platform::MessageTarget* target, std::string& error_text) {
  return port_.get_local_persistent_state(kind, state, std::move(output), progress, target,
                                          error_text);
}

bool EnginePortServerInformation::GetServerInformation(ServerVersionInformation& out) {
  // Fetched into a local first, so a failed call leaves `out` untouched even if the port had
  // filled some fields.
  ServerVersionInformation fetched;
  if (!port_.get_server_information(fetched.protocol, fetched.minimum_client_version,
                                    fetched.latest_client_version, fetched.comment,
                                    fetched.update_link, fetched.third_text)) {
    return false;
  }
  out = std::move(fetched);
  return true;
}

}  // namespace vaulder_app
