// vaulder_database: how much of each version is held locally and where its bytes lie in the
// object's data file; storing downloaded and uploaded chunks and raising the held sizes in
// the same step; reading chunks back; dropping the local copies.
//
// Durability: a chunk's bytes are synced to the data file before the record that counts them
// commits, so a crash leaves at most bytes beyond what the records count as held, which are
// written again when fetched again. Transfers store their chunks in batches (the progress
// transaction, database_open.cpp): bytes written unsynced, records in the open transaction,
// both made durable together, data files first.
#include <algorithm>
#include <chrono>
#include <future>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"

namespace {

// Both the public store call and store_download_pieces_ahead_locked report under this name, so a
// log line or fatal error from either points at the same call.
constexpr char kDownload[] = "vaulder_database::store_local_object_version_download_chunk";

}  // namespace

// A missing path, a failed open and a failed size query all come back as 0, the same as an empty
// file. A caller comparing held ranges with the result then finds every non-empty range beyond the
// end.
uint64_t vaulder_database::datastream_file_length(const std::filesystem::path& path) {
  if (file_system_.Stat(path) != platform::PathState::kExists) return 0;
  std::unique_ptr<platform::File> file = file_system_.Open(path, platform::OpenMode::kReadExisting);
  uint64_t size = 0;
  if (file == nullptr || !file->GetSize(&size)) return 0;
  static_cast<void>(file->Close());
  return size;
}

// ---- Version facts --------------------------------------------------------------------------

bool vaulder_database::get_version_datastream_size(uint64_t object_id, uint32_t version_id,
                                                   uint64_t* size) {
  // section_ guards the object cache as well as the lists of pieces and uploads kept ahead. The
  // helpers ending in _locked do not take it themselves and rely on their caller holding it.
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  if (!object) return false;
  int32_t position = 0;
  // fetch_version needs somewhere to put a position, which goes unused here. The null test
  // matters: an id the object does not know makes the call return false with *size untouched.
  const vaulder_object_version* version = object->fetch_version(version_id, &position, true);
  if (version == nullptr) return false;
  *size = static_cast<uint64_t>(version->get_size());
  return true;
}

bool vaulder_database::get_test_delta_parent_version_id(uint64_t object_id, uint32_t* version_id) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  if (!object) return false;
  *version_id = object->get_test_delta_parent_version_id();
  return true;
}

bool vaulder_database::get_version_upload_info(vaulder_crypto_manager& manager, uint64_t object_id,
                                               uint32_t version_id, uint32_t* delta_parent_id,
                                               vaulder_object::symmetric_reference& datastream_key,
                                               ClearBuffer& iv, int64_t* size) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  int32_t position = 0;
  // The version is looked up only to prove that it exists. An unknown object or version is turned
  // away here, before the object is asked for key material on behalf of the current local user.
  if (!object || object->fetch_version(version_id, &position, true) == nullptr) return false;
  return object->get_version_upload_info(manager, fetch_current_local_user(), version_id,
                                         delta_parent_id, datastream_key, iv, size);
}

bool vaulder_database::get_version_datastream_key(
    vaulder_crypto_manager& manager, uint64_t object_id, uint32_t version_id,
    ClearBuffer& first_completion_buffer, vaulder_object::symmetric_reference& datastream_key,
    ClearBuffer& iv) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  int32_t position = 0;
  if (!object || object->fetch_version(version_id, &position, true) == nullptr) return false;
  return object->get_version_datastream_key(manager, fetch_current_local_user(), version_id,
                                            first_completion_buffer, datastream_key, iv);
}

bool vaulder_database::get_object_unsynchronized_size(uint64_t object_id, uint64_t* size) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  if (!object) return false;
  *size = object->get_unsynchronized_size();
  return true;
}

// Works out what to request next by handing the object a list of pieces to treat as held although
// its record does not count them yet. That list joins the pieces stored while a batch syncs with
// those the caller has already fetched. Without the former, bytes already in the data file would
// be requested a second time.
bool vaulder_database::get_unsynchronized_versions(uint64_t object_id, int32_t budget,
                                                   std::vector<uint32_t>& version_ids,
                                                   std::vector<uint64_t>& offsets,
                                                   std::vector<uint32_t>& amounts,
                                                   bool* all_synchronized,
                                                   const vaulder_version_pieces* fetched) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  if (!object) return false;
  // Pieces stored ahead of their records count as held, before the answered ones.
  vaulder_version_pieces held;
  for (const piece_stored_ahead& piece : stored_ahead_) {
    if (piece.object_id != object_id) continue;
    held.version_ids.push_back(piece.version_id);
    held.offsets.push_back(piece.offset);
    held.lengths.push_back(piece.length);
  }
  // With nothing stored ahead for this object, the caller's list goes through as it came, null
  // included, and no copy is made.
  if (held.version_ids.empty()) {
    object->get_unsynchronized_versions(budget, version_ids, offsets, amounts, all_synchronized,
                                        fetched);
    return true;
  }
  // Appending keeps each version's pieces in file order. If the record counts 100 bytes, 50 are
  // stored ahead at 100 and 50 more were fetched at 150, the list reads 100+50, then 150+50, with
  // no gap.
  if (fetched != nullptr) {
    held.version_ids.insert(held.version_ids.end(), fetched->version_ids.begin(),
                            fetched->version_ids.end());
    held.offsets.insert(held.offsets.end(), fetched->offsets.begin(), fetched->offsets.end());
    held.lengths.insert(held.lengths.end(), fetched->lengths.begin(), fetched->lengths.end());
  }
  object->get_unsynchronized_versions(budget, version_ids, offsets, amounts, all_synchronized,
                                      &held);
  return true;
}

// Fills the chain for a version and picks the place where rebuilding can start. *start_index is
// the highest position with a usable cached reconstructed copy, or 0 if there is none, so 0 alone
// does not tell whether a copy exists at the first position.
bool vaulder_database::get_version_reconstruction_chain(uint64_t object_id, uint32_t version_id,
                                                        std::vector<uint32_t>& chain,
                                                        bool* all_held_locally,
                                                        int32_t* start_index) {
  static constexpr char kFunction[] = "vaulder_database::get_version_reconstruction_chain";
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  int32_t position = 0;
  if (!object || object->fetch_version(version_id, &position, true) == nullptr) return false;
  bool not_all_local = false;
  uint32_t base_parent = 0;
  object->get_version_reconstruction_chain(chain, version_id, &not_all_local, &base_parent);
  *all_held_locally = !not_all_local;
  *start_index = 0;
  // Walks from the end so that the first hit is the latest usable copy: with copies at positions 1
  // and 2 of a chain of four, the result is 2. The test decrements after comparing, which lets the
  // unsigned index reach 0 without wrapping and skips an empty chain.
  for (size_t i = chain.size(); i-- > 0;) {
    const vaulder_record_pointer<vaulder_cached_reconstructed_version> cached =
        fetch_cached_reconstructed_version_cached(object_id, chain[i]);
    if (!cached || !cached->is_complete()) continue;
    // A copy recorded as complete can still fail this check; the search then goes on to an earlier
    // position instead of starting from it.
    if (!keep_cached_copy_if_whole(*cached, kFunction)) continue;
    *start_index = static_cast<int32_t>(i);
    break;
  }
  return true;
}

// ---- Chunk storage --------------------------------------------------------------------------

bool vaulder_database::store_local_object_version_download_chunks(
    uint64_t object_id, const std::vector<uint32_t>& version_ids,
    const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes,
    const ClearBuffer& chunks, double* progress) {
  return store_local_object_version_download_chunks(object_id, version_ids, offsets, sizes,
                                                    chunks.GetData(), chunks.GetSize(), progress);
}

// The three lists run in parallel and chunks holds the pieces back to back in the same order.
// While a batch is syncing, the pieces may be set aside by store_download_pieces_ahead_locked;
// otherwise the bytes and the raised held sizes go into the open progress transaction together.
bool vaulder_database::store_local_object_version_download_chunks(
    uint64_t object_id, const std::vector<uint32_t>& version_ids,
    const std::vector<uint64_t>& offsets, const std::vector<uint32_t>& sizes, const uint8_t* chunks,
    uint64_t chunks_size, double* progress) {
  critical_section_guard lock(&section_);
  require_open(kDownload);
  if (version_ids.size() != offsets.size() || version_ids.size() != sizes.size()) {
    VAULDER_FATAL_TEXT(kDownload, "invalid size");
  }
  // Summed in 64 bits so that many 32-bit sizes cannot wrap. Sizes of 100 and 50 demand a buffer
  // of exactly 150 bytes, which keeps the running position in chunks within bounds later on.
  uint64_t total = 0;
  for (const uint32_t size : sizes) total += size;
  if (total != chunks_size) VAULDER_FATAL_TEXT(kDownload, "invalid size");

  // Upload bytes written ahead of an answer that never came are cut before others are stored.
  if (written_ahead_ && written_ahead_->object_id == object_id) cut_chunk_written_ahead_locked();
  bool stored_ahead = false;
  if (!store_download_pieces_ahead_locked(object_id, version_ids, offsets, sizes, chunks, progress,
                                          &stored_ahead)) {
    return false;
  }
  // No record has changed on this path: the pieces wait in stored_ahead_, and *progress was
  // already set by the helper.
  if (stored_ahead) return true;
  // First, so that the records read next count the pieces recorded by it.
  begin_progress_locked();
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  if (!stored) return false;
  int32_t position = 0;
  // Every id is checked before a byte is written, so an unknown version refuses the whole call. It
  // is also why the loop below can use the fetched version without a null test.
  for (const uint32_t id : version_ids) {
    if (stored->fetch_version(id, &position, true) == nullptr) return false;
  }
  // Held sizes are raised on a copy. A return from the middle of the loop drops it, and the stored
  // record goes on counting what it did before; bytes already written then lie beyond the held
  // size.
  std::unique_ptr<vaulder_object> clone = stored->clone();
  uint64_t at = 0;
  bool completed = false;
  for (size_t i = 0; i < version_ids.size(); ++i) {
    vaulder_object_version* version = clone->fetch_version(version_ids[i], &position, false);
    // A piece is stored right after what is held: one that starts elsewhere answers a request
    // made before the records changed, and the held size would then count bytes not written.
    if (offsets[i] != static_cast<uint64_t>(version->get_synchronized_size())) {
      vaulder::WriteLogLine(std::string(kDownload) + ": a piece does not start at the held size");
      return false;
    }
    const int64_t held = version->get_synchronized_size() + int64_t{sizes[i]};
    // A wrong start is an ordinary refusal, since records may have changed since the request, but
    // a piece reaching past the version's own size is fatal. The new held size is set on the clone
    // at once, so a second piece of the same version must start where the first ended: 100+50,
    // then 150+20, gives 170.
    if (held > version->get_size()) VAULDER_FATAL_TEXT(kDownload, "invalid size");
    version->set_synchronized_datastream_size(held);
    // One finished version is enough to have the whole call made durable at the end.
    completed |= held == version->get_size();
    // Piece offsets count from the start of their version, while the file holds several versions.
    // A version lying at 4096 puts its piece at offset 100 at file position 4196.
    const uint64_t file_offset = static_cast<uint64_t>(version->get_offset()) + offsets[i];
    if (!write_progress_chunk(object_id, file_offset, sizes[i], chunks + at)) {
      vaulder::WriteLogLine(std::string(kDownload) + ": append_version_datastream_chunk failed");
      return false;
    }
    at += sizes[i];
  }
  *progress = clone->get_synchronized_fraction();
  // Written only after every piece's bytes went in, and before the step ends, so that a flush or
  // batch sync started there covers this record too.
  write_object(*clone);
  end_progress_step_locked(completed);
  return true;
}

// Tries to store the pieces without touching records while an earlier batch is still syncing. The
// return value reports failure; *stored_ahead says whether the work was done. True with
// *stored_ahead false tells the caller to take the ordinary path, and nothing has been written in
// that case.
bool vaulder_database::store_download_pieces_ahead_locked(uint64_t object_id,
                                                          const std::vector<uint32_t>& version_ids,
                                                          const std::vector<uint64_t>& offsets,
                                                          const std::vector<uint32_t>& sizes,
                                                          const uint8_t* chunks, double* progress,
                                                          bool* stored_ahead) {
  *stored_ahead = false;
  if (!batch_syncing_locked()) return true;
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  if (!stored) return false;
  std::vector<int64_t> starts(version_ids.size());
  int32_t position = 0;
  // This first pass only checks and notes where each version begins in the file. Writing waits for
  // the second pass, so a bad piece, or one that completes its version, sends back the whole call
  // before any byte is stored.
  for (size_t i = 0; i < version_ids.size(); ++i) {
    const vaulder_object_version* version = stored->fetch_version(version_ids[i], &position, true);
    if (version == nullptr) return false;
    // Held: what the records count, then the pieces already stored ahead.
    const int64_t held =
        version->get_synchronized_size() +
        stored_ahead_after_locked(object_id, version_ids[i], version->get_synchronized_size());
    if (offsets[i] != static_cast<uint64_t>(held)) {
      vaulder::WriteLogLine(std::string(kDownload) + ": a piece does not start at the held size");
      return false;
    }
    if (held + int64_t{sizes[i]} > version->get_size()) {
      VAULDER_FATAL_TEXT(kDownload, "invalid size");
    }
    // A completed version is made durable at once: that store waits for the sync.
    if (held + int64_t{sizes[i]} == version->get_size()) return true;
    starts[i] = version->get_offset();
  }
  uint64_t at = 0;
  for (size_t i = 0; i < version_ids.size(); ++i) {
    bool created = false;
    if (!datastreams_->write_version_datastream_chunk(object_id,
                                                      static_cast<uint64_t>(starts[i]) + offsets[i],
                                                      sizes[i], chunks + at, &created)) {
      vaulder::WriteLogLine(std::string(kDownload) + ": append_version_datastream_chunk failed");
      return false;
    }
    // Noted right after its own write. If a later piece fails, those before it stay listed and
    // count as held, so a retry has to start after them.
    stored_ahead_.push_back({object_id, version_ids[i], offsets[i], sizes[i], created});
    at += sizes[i];
  }
  uint64_t ahead = 0;
  for (const piece_stored_ahead& piece : stored_ahead_) {
    if (piece.object_id == object_id) ahead += piece.length;
  }
  // Bytes stored ahead are added by hand because the record still calls them unsynchronized. With
  // 1000 in total, 600 unsynchronized and 150 ahead, progress is (1000 - 600 + 150) / 1000 = 0.55.
  // An object of total size 0 reports 0.0 instead of dividing by zero.
  const uint64_t total = stored->get_versions_size();
  *progress =
      total == 0 ? 0.0
                 : static_cast<double>(total - stored->get_unsynchronized_versions_size() + ahead) /
                       static_cast<double>(total);
  *stored_ahead = true;
  return true;
}

// Measures the unbroken run of pieces that begins at offset. From 100, pieces 100+50 and 150+20
// give 70. It makes a single pass and so depends on the list keeping the order in which pieces
// were stored; a piece listed before its predecessor would not be counted.
int64_t vaulder_database::stored_ahead_after_locked(uint64_t object_id, uint32_t version_id,
                                                    int64_t offset) const {
  int64_t length = 0;
  for (const piece_stored_ahead& piece : stored_ahead_) {
    if (piece.object_id == object_id && piece.version_id == version_id &&
        piece.offset == static_cast<uint64_t>(offset + length)) {
      length += piece.length;
    }
  }
  return length;
}

bool vaulder_database::write_progress_chunk(uint64_t object_id, uint64_t file_offset, uint32_t size,
                                            const uint8_t* bytes) {
  bool created = false;
  if (!datastreams_->write_version_datastream_chunk(object_id, file_offset, size, bytes,
                                                    &created)) {
    return false;
  }
  // The flag sticks once any chunk of the batch created the file; later chunks find it existing
  // and must not clear it. A failed write returns earlier and counts neither a file nor bytes.
  progress_files_[object_id] |= created;
  progress_bytes_ += size;
  return true;
}

// Call this after the step's record has been written. An unfinished version below
// kTransferBatchBytes does nothing here and stays in the open progress transaction, where later
// chunks join it.
void vaulder_database::end_progress_step_locked(bool version_complete) {
  // A complete version is made durable at once: it is what the user waits for.
  if (version_complete) {
    flush_progress_locked();
  } else if (progress_bytes_ >= kTransferBatchBytes) {
    start_batch_sync_locked();
  }
}

// Stores one answered upload chunk. The change is merged into a copy of the stored object, which
// is then either written to the progress transaction with its bytes or kept in
// uploads_stored_ahead_ while a batch syncs.
bool vaulder_database::store_local_object_version_upload_chunk(const vaulder_object& change,
                                                               vaulder_crypto_manager& manager,
                                                               const ClearBuffer& chunk,
                                                               double* progress, bool* complete,
                                                               int32_t request_id) {
  static constexpr char kFunction[] = "vaulder_database::store_local_object_version_upload_chunk";
  critical_section_guard lock(&section_);
  uint32_t version_id = 0;
  // Asked before anything else because *complete decides which path is taken. It also gives the
  // place of the chunk in the data file.
  const uint64_t file_offset = change.get_last_version_info(
      &version_id, static_cast<int32_t>(chunk.GetSize()), progress, complete);
  // While a batch syncs, an answer that completes nothing is kept beside the store; the one
  // that completes the version waits for the sync and is durable at once.
  const bool ahead = !*complete && batch_syncing_locked();
  // Else first, so that the record read next counts what beginning the progress recorded.
  if (!ahead) begin_progress_locked();
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(change.get_object_id());
  if (!stored) return false;
  std::unique_ptr<vaulder_object> clone = stored->clone();
  bool rolled_back = false;
  if (!clone->merge_change(manager, *this, &fetch_current_local_user(), change, true, true,
                           &rolled_back)) {
    vaulder::WriteLogLine(std::string(kFunction) + ": merge_change failed");
    return false;
  }
  if (rolled_back) VAULDER_FATAL_TEXT(kFunction, "invalid rollback");
  if (ahead)
    return store_upload_answer_ahead_locked(std::move(clone), request_id, file_offset, chunk);
  // The order of the two calls matters. Bytes already written under this request id are only
  // counted; if the waiting chunk is a different one, it is cut off first, and only then is this
  // chunk written.
  if (!count_chunk_written_ahead_locked(request_id, change.get_object_id(), file_offset,
                                        chunk.GetSize()) &&
      !write_progress_chunk(change.get_object_id(), file_offset, chunk.GetSize(),
                            chunk.GetData())) {
    vaulder::WriteLogLine(std::string(kFunction) + ": append_version_datastream_chunk failed");
    return false;
  }
  write_object(*clone);
  const auto timestamp = static_cast<int64_t>(clone->get_timestamp());
  // The last known timestamp only moves forward: an object with an older time, or none, leaves it
  // alone.
  if (timestamp > 0 && timestamp > fetch_last_known_object_timestamp()) {
    write_last_known_object_timestamp(timestamp);
  }
  end_progress_step_locked(*complete);
  return true;
}

// Keeps an answered chunk outside the records. One entry per object gathers the chunks: two of 50
// and 70 bytes leave bytes at 120, the newest merged object replaces the one before, and the
// latest timestamp is kept.
bool vaulder_database::store_upload_answer_ahead_locked(std::unique_ptr<vaulder_object> merged,
                                                        int32_t request_id, uint64_t file_offset,
                                                        const ClearBuffer& chunk) {
  const uint64_t object_id = merged->get_object_id();
  bool created = false;
  if (!take_chunk_written_ahead_locked(request_id, object_id, file_offset, chunk.GetSize(),
                                       &created) &&
      !datastreams_->write_version_datastream_chunk(object_id, file_offset, chunk.GetSize(),
                                                    chunk.GetData(), &created)) {
    vaulder::WriteLogLine(
        "vaulder_database::store_local_object_version_upload_chunk: "
        "append_version_datastream_chunk failed");
    return false;
  }
  // Reached only once the bytes are in the file, so a failed write neither creates an entry nor
  // changes an existing one.
  upload_stored_ahead& entry = uploads_stored_ahead_[object_id];
  entry.bytes += chunk.GetSize();
  entry.created |= created;
  entry.timestamp = std::max(entry.timestamp, static_cast<int64_t>(merged->get_timestamp()));
  checked_objects_.erase(object_id);
  entry.merged.reset(merged.release());
  return true;
}

// Polls without blocking. valid() has to come first, because waiting on a future without shared
// state is undefined. A sync that has finished counts as not running even before its result is
// collected.
bool vaulder_database::batch_syncing_locked() {
  return batch_sync_.valid() &&
         batch_sync_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// Writes an upload chunk to the data file before its answer arrives and changes no record. There
// is a single slot, so a new request cuts off the chunk still waiting from an earlier one. The
// storing call later claims the bytes by request id.
bool vaulder_database::write_upload_chunk_ahead(const vaulder_object& change,
                                                const ClearBuffer& chunk, int32_t request_id) {
  static constexpr char kFunction[] = "vaulder_database::write_upload_chunk_ahead";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  // Ids of 0 and below never match when a chunk is claimed, so bytes written under one could not
  // be picked up.
  if (request_id <= 0) VAULDER_FATAL_TEXT(kFunction, "invalid request id");
  // Repeating the call for the same request succeeds without writing the bytes again.
  if (written_ahead_ && written_ahead_->request_id == request_id) return true;
  cut_chunk_written_ahead_locked();
  uint32_t version_id = 0;
  double progress = 0;
  bool complete = false;
  const uint64_t file_offset = change.get_last_version_info(
      &version_id, static_cast<int32_t>(chunk.GetSize()), &progress, &complete);
  bool created = false;
  const bool written = datastreams_->write_version_datastream_chunk(
      change.get_object_id(), file_offset, chunk.GetSize(), chunk.GetData(), &created);
  // The slot is filled before the result is looked at, since the cut below takes the object and
  // offset from it.
  written_ahead_ = chunk_written_ahead{request_id, change.get_object_id(), file_offset,
                                       chunk.GetSize(), created};
  if (!written) {
    // What a part of the write left goes again.
    vaulder::WriteLogLine(std::string(kFunction) + ": the write failed");
    cut_chunk_written_ahead_locked();
  }
  return written;
}

// Claims the waiting chunk and books its file and bytes to the current batch, just as
// write_progress_chunk does for bytes it writes itself.
bool vaulder_database::count_chunk_written_ahead_locked(int32_t request_id, uint64_t object_id,
                                                        uint64_t file_offset, uint32_t size) {
  bool created = false;
  if (!take_chunk_written_ahead_locked(request_id, object_id, file_offset, size, &created)) {
    return false;
  }
  progress_files_[object_id] |= created;
  progress_bytes_ += size;
  return true;
}

// The waiting chunk is claimed only if request, object, offset and size all agree. If request 7
// wrote 64 bytes at 4096, an answer to 7 with those values claims them; an answer to 8 cuts the
// file back to 4096 and returns false, leaving its caller to write its own chunk.
bool vaulder_database::take_chunk_written_ahead_locked(int32_t request_id, uint64_t object_id,
                                                       uint64_t file_offset, uint32_t size,
                                                       bool* created) {
  if (!written_ahead_) return false;
  if (request_id <= 0 || written_ahead_->request_id != request_id ||
      written_ahead_->object_id != object_id || written_ahead_->file_offset != file_offset ||
      written_ahead_->size != size) {
    cut_chunk_written_ahead_locked();
    return false;
  }
  *created = written_ahead_->created;
  // Emptied without a cut: the bytes stay in the file and the caller now accounts for them.
  written_ahead_.reset();
  return true;
}

void vaulder_database::cut_chunk_written_ahead_locked() {
  if (!written_ahead_) return;
  const chunk_written_ahead ahead = *written_ahead_;
  // Emptied before the rollback, so a cut that fails is logged once and not tried again.
  written_ahead_.reset();
  // Cutting back to 0 deletes the file: nothing lay before a first version's first chunk.
  if (!datastreams_->rollback_version_datastream(ahead.object_id, ahead.file_offset)) {
    vaulder::WriteLogLine(
        "vaulder_database::write_upload_chunk_ahead: cutting off unanswered bytes failed");
  }
}

// ---- Reading back ---------------------------------------------------------------------------

bool vaulder_database::get_local_object_version_chunk(uint64_t object_id, uint32_t version_id,
                                                      uint64_t offset, uint32_t size,
                                                      uint8_t* bytes) {
  static constexpr char kFunction[] = "vaulder_database::get_local_object_version_chunk";
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  int32_t position = 0;
  const vaulder_object_version* version =
      stored ? stored->fetch_version(version_id, &position, true) : nullptr;
  if (version == nullptr) return false;
  if (datastreams_->fetch_version_datastream_chunk(
          object_id, static_cast<uint64_t>(version->get_offset()) + offset, size, bytes)) {
    return true;
  }
  vaulder::WriteLogLine(std::string(kFunction) + ": fetch_version_datastream_chunk failed");

  // The file may have lost bytes the records count as held (a file restored from a backup,
  // a disk that lost them): those versions are fetched again rather than failing every read.
  std::filesystem::path path;
  if (!datastreams_->make_version_datastream_file_path(object_id, &path)) return false;
  const uint64_t length = datastream_file_length(path);
  std::unique_ptr<vaulder_object> clone = stored->clone();
  bool lost = false;
  for (const auto& v : clone->get_versions()) {
    // A version with nothing held has lost nothing, even if its place lies beyond the end of the
    // file.
    if (v->get_synchronized_size() == 0) continue;
    // A version at 1000 with 500 bytes held needs a file of 1500. At a length of 1200 its held
    // size drops to 0 and is not trimmed to 200, while a version at 0 with 1000 held keeps its
    // count.
    if (static_cast<uint64_t>(v->get_offset() + v->get_synchronized_size()) > length) {
      v->set_synchronized_datastream_size(0);
      lost = true;
    }
  }
  // If the file is long enough for every held range, the read failed for another reason and the
  // records stay as they are.
  if (lost) {
    vaulder::WriteLogLine(std::string(kFunction) + ": object " + std::to_string(object_id) +
                          ": data file shorter than its records, versions desynchronized");
    begin_transaction();
    write_object(*clone);
    commit_transaction();
  }
  return false;
}

// Compares stored bytes with the expected ones. *mismatch means something only when the call
// returns true; false means the version is unknown or could not be read, with *mismatch left
// false. Unlike get_local_object_version_chunk, a failed read here changes no record.
bool vaulder_database::verify_local_version_chunk(uint64_t object_id, uint32_t version_id,
                                                  uint64_t offset, uint32_t size,
                                                  const uint8_t* expected, bool* mismatch) {
  static constexpr char kFunction[] = "vaulder_database::verify_local_version_chunk";
  critical_section_guard lock(&section_);
  *mismatch = false;
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  int32_t position = 0;
  const vaulder_object_version* version =
      stored ? stored->fetch_version(version_id, &position, true) : nullptr;
  if (version == nullptr) return false;
  ClearBuffer read;
  read.SetSize(size);
  if (!datastreams_->fetch_version_datastream_chunk(
          object_id, static_cast<uint64_t>(version->get_offset()) + offset, size, read.GetData())) {
    vaulder::WriteLogLine(std::string(kFunction) + ": fetch_version_datastream_chunk failed");
    return false;
  }
  ClearBuffer wanted;
  wanted.Set(expected, size);
  *mismatch = read != wanted;
  return true;
}

bool vaulder_database::desynchronize_object_versions(uint64_t object_id) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  if (!stored) return false;
  std::unique_ptr<vaulder_object> clone = stored->clone();
  clone->desynchronize_versions();
  // The records stop counting the bytes before the file is cut. A crash in between leaves only
  // surplus bytes; the other order could leave records counting bytes that are gone. For the same
  // reason a false result from the cut does not mean the versions still count as held.
  begin_transaction();
  write_object(*clone);
  commit_transaction();
  return datastreams_->rollback_version_datastream(object_id, 0);
}
