// vaulder_database: the user interface's persistent states, one record per kind, sealed under
// the current local user's local-database key; a state may come with a side stream of its own
// (datastream files), whose key, vector, metadata and size the record keeps.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"
#include "engine/database/database_streams.h"
#include "engine/streams/aes_reconstructor_input_stream.h"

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
  metadata.Clear();
  iv.Clear();
  key.reset();
  // Damage or another program may have changed the record: one that does not open (each
  // refusal logged its reason) is as good as none, and the area starts afresh.
  const bool opened = (*size == kNoSideStream || state->get_datastream_key(manager, user, key)) &&
                      state->get_persistent_state(manager, user, builder, class_tag, out);
  if (!opened) {
    key.reset();
    out.reset();
    *size = kNoSideStream;
    vaulder::WriteLogLine(
        "vaulder_database::get_local_persistent_state: the stored state of kind " +
        std::to_string(kind) + " is refused and starts afresh");
    return false;
  }
  if (*size != kNoSideStream) {
    metadata = state->get_stream_metadata();
    iv = state->get_stream_iv();
  }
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

bool vaulder_database::set_local_persistent_state(
    const ClearBuffer& metadata, vaulder_crypto_manager& manager, uint32_t kind,
    vaulder_serialized_object* object, const vaulder_persistent_state::symmetric_reference& key,
    const ClearBuffer& iv, int64_t size, bool* moved) {
  static constexpr char kFunction[] = "vaulder_database::set_local_persistent_state";
  critical_section_guard lock(&section_);
  if (size == kNoSideStream) VAULDER_FATAL(kFunction);
  *moved = false;
  require_open(kFunction);
  // The record names these bytes from its commit on: they are made durable before it.
  if (!datastreams_->sync_persistent_state_stream(kind)) return false;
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
  *moved = datastreams_->replace_persistent_state_stream(kind);
  return true;
}

void vaulder_database::finish_local_persistent_state_replace(vaulder_crypto_manager& manager,
                                                             uint32_t kind, uint32_t chunk_size) {
  static constexpr char kFunction[] = "vaulder_database::finish_local_persistent_state_replace";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (!datastreams_->persistent_state_stream_exists(kind, true)) return;
  const std::unique_ptr<vaulder_persistent_state> state = fetch_persistent_state(kind);
  if (state == nullptr || state->get_stream_size() == kNoSideStream) return;
  const ClearBuffer metadata = state->get_stream_metadata();
  const ClearBuffer iv = state->get_stream_iv();
  vaulder_persistent_state::symmetric_reference key;
  // A stream key that does not open has logged why; the next read refuses the record.
  if (!state->get_datastream_key(manager, fetch_current_local_user(), key)) return;
  const auto reads_whole = [&](vaulder::database_stream_kind file) {
    auto source = std::make_unique<DatabaseReconstructorInputStream>(
        chunk_size, vaulder::stream_identity{0, kind, 0}, nullptr, metadata, *this, file,
        static_cast<uint64_t>(state->get_stream_size()));
    AesReconstructorInputStream chain(chunk_size, vaulder::stream_identity{}, nullptr, nullptr,
                                      std::move(source), manager, key, iv);
    while (!chain.IsEndOfData()) {
      if (!chain.ProcessNextChunk()) return false;
      if (chain.IsChunkReady()) chain.InvalidateChunk();
    }
    return true;
  };
  // A pending file of a store cut before its commit is under another key: the state file
  // reads, and stays.
  if (reads_whole(vaulder::database_stream_kind::kPersistentState)) return;
  const std::string which = "state kind " + std::to_string(kind);
  if (!reads_whole(vaulder::database_stream_kind::kPendingPersistentState)) {
    vaulder::WriteLogLine(std::string(kFunction) + ": neither file of " + which + " reads whole");
    return;
  }
  if (datastreams_->replace_persistent_state_stream(kind)) {
    vaulder::WriteLogLine(std::string(kFunction) + ": the interrupted replace of " + which +
                          " was finished");
  }
}
