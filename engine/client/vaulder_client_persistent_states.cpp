// The user interface's persistent states: one record per state kind in the local database,
// the state object inline and, for large states, a side stream of its own, encrypted under a
// fresh key made from the user's local-database key:
//   store: source -> AesConstructorInputStream -> DatabaseOutputStream (pending file)
//   load:  DatabaseReconstructorInputStream (state file) -> AesReconstructorInputStream -> output
// Both loops take the engine client lock per step only, so that the event thread and other
// callers are served between chunks; a session that ends between steps stops the loop.
//
// A stored side stream is the only copy of its state: loading keeps it, and storing replaces
// it only once the new one is whole: the new stream is written to the pending file and synced,
// the record stored, and the pending file takes the state file's name in one rename over it. A
// state stored inline drops the old side stream only after the new record is committed.
// A session that ends between login and logout, or a store that fails, thus never loses the
// state that was stored; a crash between the record's commit and the rename leaves the record
// naming the pending file, and the next load or store of that kind finishes the rename before
// it reads or discards anything.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/database/database_streams.h"
#include "engine/streams/aes_constructor_input_stream.h"
#include "engine/streams/aes_reconstructor_input_stream.h"

namespace {

constexpr int32_t kStateProgressEvent = 33;

}  // namespace

bool vaulder_client::run_state_chain(InputStream& chain, const volatile uint8_t* cancel,
                                     progress_callback progress, platform::MessageTarget* context,
                                     uint64_t* bytes) {
  for (;;) {
    critical_section_guard lock(&lock_);
    if (!is_local_user_ready() || (cancel != nullptr && *cancel != 0)) return false;
    if (chain.IsEndOfData()) return true;
    if (!chain.ProcessNextChunk()) return false;
    if (chain.IsChunkReady()) {
      if (bytes != nullptr) *bytes += chain.GetChunkSize();
      chain.InvalidateChunk();
    }
    if (progress != nullptr) {
      progress(kStateProgressEvent, context, static_cast<int32_t>(chain.GetProgress() * 1000), 0);
    }
  }
}

bool vaulder_client::get_local_persistent_state(int32_t kind,
                                                std::unique_ptr<vaulder_serialized_object>& state,
                                                std::unique_ptr<OutputStream> output,
                                                progress_callback progress,
                                                platform::MessageTarget* context,
                                                std::string& error_text) {
  static constexpr char kFunction[] = "vaulder_client::get_local_persistent_state";
  std::unique_ptr<InputStream> chain;
  {
    critical_section_guard lock(&lock_);
    error_text.clear();
    if (!is_local_user_ready()) return false;
    const uint32_t stored_kind = static_cast<uint32_t>(kind);
    get_streaming_settings();
    const auto chunk = static_cast<uint32_t>(streaming_settings_.read_chunk_size);
    database_->finish_local_persistent_state_replace(get_crypto_manager(), stored_kind, chunk);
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
    if (output == nullptr) VAULDER_FATAL(kFunction);
    auto source = std::make_unique<DatabaseReconstructorInputStream>(
        chunk, vaulder::stream_identity{0, stored_kind, 0}, nullptr, metadata, *database_,
        vaulder::database_stream_kind::kPersistentState, static_cast<uint64_t>(size));
    auto outputs = std::make_unique<OutputStreamArray>();
    outputs->Add(output.release());
    chain = std::make_unique<AesReconstructorInputStream>(
        chunk, vaulder::stream_identity{}, std::move(outputs), nullptr, std::move(source),
        get_crypto_manager(), key, iv);
    state = std::move(stored);
  }
  const bool finished = run_state_chain(*chain, nullptr, progress, context, nullptr);
  critical_section_guard lock(&lock_);
  error_text = chain->GetErrorText();
  chain.reset();
  if (finished && is_local_user_ready()) return true;
  if (error_text.empty()) error_text = "the state's side stream could not be read";
  vaulder::WriteLogLine(std::string(kFunction) + ": " + error_text);
  state.reset();
  return false;
}

bool vaulder_client::drop_state_side_stream(uint32_t kind, std::string& error_text) {
  if (!database_->local_persistent_state_exists(kind) ||
      database_->delete_local_persistent_state(kind)) {
    return true;
  }
  error_text = "the replaced side stream could not be deleted";
  vaulder::WriteLogLine("vaulder_client::set_local_persistent_state: " + error_text);
  return false;
}

bool vaulder_client::set_local_persistent_state(int32_t kind, vaulder_serialized_object* state,
                                                bool side_stream,
                                                std::unique_ptr<ConstructorInputStream> source,
                                                const volatile uint8_t* cancel,
                                                progress_callback progress,
                                                platform::MessageTarget* context, bool& fallback,
                                                std::string& error_text) {
  static constexpr char kFunction[] = "vaulder_client::set_local_persistent_state";
  const uint32_t stored_kind = static_cast<uint32_t>(kind);
  std::unique_ptr<AesConstructorInputStream> chain;
  vaulder_persistent_state::symmetric_reference key;
  ClearBuffer iv;
  {
    critical_section_guard lock(&lock_);
    error_text.clear();
    fallback = false;
    if (!is_local_user_ready()) return false;
    if (!side_stream) {
      database_->set_local_persistent_state_inline(get_crypto_manager(), stored_kind, state);
      return drop_state_side_stream(stored_kind, error_text);
    }
    if (source == nullptr) VAULDER_FATAL(kFunction);
    get_streaming_settings();
    vaulder_crypto_manager& manager = get_crypto_manager();
    manager.make_symmetric_key(
        database_->fetch_current_local_user().get_local_database_symmetric_key(manager), key);
    manager.make_iv(iv);
    // A pending file an earlier, interrupted store left behind: the stored record may name it
    // (a crash after its commit), so the replace is finished before the rest is dropped.
    database_->finish_local_persistent_state_replace(
        manager, stored_kind, static_cast<uint32_t>(streaming_settings_.read_chunk_size));
    static_cast<void>(database_->abort_local_persistent_state(stored_kind));
    auto outputs = std::make_unique<OutputStreamArray>();
    outputs->Add(new DatabaseOutputStream(
        *database_, vaulder::database_stream_kind::kPersistentState, stored_kind, 0));
    chain = std::make_unique<AesConstructorInputStream>(
        static_cast<uint32_t>(streaming_settings_.upload_chunk_size), vaulder::stream_identity{},
        std::move(outputs), std::move(source), manager, key, iv);
  }
  uint64_t size = 0;
  bool finished = run_state_chain(*chain, cancel, progress, context, &size);
  critical_section_guard lock(&lock_);
  error_text = chain->GetErrorText();
  ClearBuffer metadata;
  if (finished) metadata.Set(chain->GetMetadata(), chain->GetMetadataSize());
  chain.reset();
  if (!is_local_user_ready()) return false;
  bool moved = false;
  if (finished &&
      !database_->set_local_persistent_state(metadata, get_crypto_manager(), stored_kind, state,
                                             key, iv, static_cast<int64_t>(size), &moved)) {
    finished = false;
    error_text = "the side stream could not be made durable";
    vaulder::WriteLogLine(std::string(kFunction) + ": " + error_text);
  }
  if (!finished) {
    static_cast<void>(database_->abort_local_persistent_state(stored_kind));
    fallback = true;
    database_->set_local_persistent_state_inline(get_crypto_manager(), stored_kind, state);
    return drop_state_side_stream(stored_kind, error_text);
  }
  if (!moved) {
    error_text = "the side stream could not be committed";
    vaulder::WriteLogLine(std::string(kFunction) + ": " + error_text);
    fallback = true;
  }
  return true;
}

bool vaulder_client::store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) {
  bool fallback = false;
  std::string ignored;
  return set_local_persistent_state(kind, state, false, nullptr, nullptr, nullptr, nullptr,
                                    fallback, ignored);
}
