// The user interface's persistent states: one record per state kind in the local database,
// the state object inline and, for large states, a side stream of its own.
//
// This build reads and writes states inline only: the database streams a side stream runs
// through are not part of it. A store that asks for a side stream therefore takes the path
// of a side stream that could not be written (the state stored inline, the fallback flag
// set), and a stored side stream is left on disk untouched when it cannot be read.
//
// A side stream already on disk is deleted only after the state that replaces it is
// committed, so that a failure or crash in between never loses the stored state.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"

bool vaulder_client::get_local_persistent_state(int32_t kind,
                                                std::unique_ptr<vaulder_serialized_object>& state,
                                                std::unique_ptr<OutputStream> output,
                                                progress_callback progress,
                                                platform::MessageTarget* context,
                                                std::string& error_text) {
  (void)progress;
  (void)context;
  critical_section_guard lock(&lock_);
  error_text.clear();
  if (!is_local_user_ready()) return false;
  const uint32_t stored_kind = static_cast<uint32_t>(kind);
  std::unique_ptr<vaulder_serialized_object> stored;
  ClearBuffer metadata;
  vaulder_persistent_state::symmetric_reference key;
  ClearBuffer iv;
  int64_t size = -1;
  if (!database_->get_local_persistent_state(
          get_crypto_manager(), stored_kind, callbacks_.object_builder,
          callbacks_.persistent_state_object_class(kind), stored, metadata, key, iv, &size)) {
    state = callbacks_.persistent_state_default_object(kind);
    return true;
  }
  if (size == -1) {
    state = std::move(stored);
    return true;
  }
  if (output == nullptr) VAULDER_FATAL("vaulder_client::get_local_persistent_state");
  error_text = "the state's side stream cannot be read by this build";
  vaulder::WriteLogLine("vaulder_client::get_local_persistent_state: " + error_text);
  state.reset();
  return false;
}

bool vaulder_client::set_local_persistent_state(int32_t kind, vaulder_serialized_object* state,
                                                bool side_stream, InputStream* source,
                                                const volatile uint8_t* cancel,
                                                progress_callback progress,
                                                platform::MessageTarget* context, bool& fallback,
                                                std::string& error_text) {
  (void)cancel;
  (void)progress;
  (void)context;
  critical_section_guard lock(&lock_);
  error_text.clear();
  fallback = false;
  if (!is_local_user_ready()) return false;
  if (side_stream) {
    if (source == nullptr) VAULDER_FATAL("vaulder_client::set_local_persistent_state");
    error_text = "side streams cannot be written by this build";
    fallback = true;
  }
  const uint32_t stored_kind = static_cast<uint32_t>(kind);
  database_->set_local_persistent_state_inline(get_crypto_manager(), stored_kind, state);
  if (database_->local_persistent_state_exists(stored_kind) &&
      !database_->delete_local_persistent_state(stored_kind)) {
    error_text = "the replaced side stream could not be deleted";
    vaulder::WriteLogLine("vaulder_client::set_local_persistent_state: " + error_text);
    return false;
  }
  return true;
}

bool vaulder_client::store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) {
  bool fallback = false;
  std::string ignored;
  return set_local_persistent_state(kind, state, false, nullptr, nullptr, nullptr, nullptr,
                                    fallback, ignored);
}
