// vaulder_database: the user interface's persistent states, one record per kind, sealed under
// the current local user's local-database key; a state may come with a side stream of its own
// (datastream files), whose key, vector, metadata and size the record keeps.
#include "engine/base/fatal_error.h"
#include "engine/database/database.h"

namespace {

constexpr int64_t kNoSideStream = -1;

}  // namespace

bool vaulder_database::get_local_persistent_state(
    vaulder_crypto_manager& manager, uint32_t kind, vaulder_object_builder builder,
    uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out, ClearBuffer& metadata,
    vaulder_persistent_state::symmetric_reference& key, ClearBuffer& iv, int64_t* size) {
  critical_section_guard lock(&section_);
  const std::unique_ptr<vaulder_persistent_state> state = fetch_persistent_state(kind);
  if (state == nullptr) return false;
  vaulder_user& user = fetch_current_local_user();
  *size = state->get_stream_size();
  if (*size == kNoSideStream) {
    metadata.Clear();
    iv.Clear();
    key.reset();
  } else {
    metadata = state->get_stream_metadata();
    iv = state->get_stream_iv();
    state->get_datastream_key(manager, user, key);
  }
  out = state->get_persistent_state(manager, user, builder, class_tag);
  return true;
}

void vaulder_database::set_local_persistent_state_inline(vaulder_crypto_manager& manager,
                                                         uint32_t kind,
                                                         vaulder_serialized_object* object) {
  critical_section_guard lock(&section_);
  vaulder_persistent_state state;
  state.set_kind(kind);
  state.set_stream_size(kNoSideStream);
  state.set_persistent_state(object, manager, fetch_current_local_user());
  begin_transaction();
  write_persistent_state(state);
  commit_transaction();
}

void vaulder_database::set_local_persistent_state(
    const ClearBuffer& metadata, vaulder_crypto_manager& manager, uint32_t kind,
    vaulder_serialized_object* object, const vaulder_persistent_state::symmetric_reference& key,
    const ClearBuffer& iv, int64_t size) {
  static constexpr char kFunction[] = "vaulder_database::set_local_persistent_state";
  critical_section_guard lock(&section_);
  if (size == kNoSideStream) VAULDER_FATAL(kFunction);
  vaulder_user& user = fetch_current_local_user();
  vaulder_persistent_state state;
  state.set_kind(kind);
  state.set_stream_size(size);
  state.set_stream_metadata(metadata);
  state.set_datastream_key(key, manager, user);
  state.set_stream_iv(iv);
  state.set_persistent_state(object, manager, user);
  begin_transaction();
  write_persistent_state(state);
  commit_transaction();
}
