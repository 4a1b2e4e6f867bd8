/*
 * Moves stored bytes between the local database and the stream chains, one chunk at a time. The
 * reader settles its length when built; each ProcessNextChunk then picks the database call for its
 * kind, fills one reused buffer and hands it on through Distribute. The writer turns each
 * AppendData into a database call at the offset written_, which counts the bytes stored so far.
 * Once the reader has reported its end or the writer has taken its last chunk, another step or
 * chunk is fatal.
 */
#include "engine/database/database_streams.h"

#include <algorithm>

#include "engine/base/fatal_error.h"

using vaulder::database_stream_kind;

// ---- DatabaseReconstructorInputStream -------------------------------------------------------

DatabaseReconstructorInputStream::DatabaseReconstructorInputStream(
    uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
    std::unique_ptr<OutputStreamArray> outputs, const ClearBuffer& metadata,
    vaulder_database& database, database_stream_kind kind, uint64_t length)
    : ReconstructorInputStream(nominal_chunk_size, identity, std::move(outputs), &metadata,
                               nullptr),
      database_(database),
      kind_(kind),
      length_(length) {
  // Must follow the initializer list, because the lookup reads identity_, kind_ and length_.
  DRISInitialize();
}

DatabaseReconstructorInputStream::~DatabaseReconstructorInputStream() = default;

// Replaces kLookUpStreamLength with the stored length; any other length is taken as given. The
// persistent-state kinds have no lookup here, so their callers must pass the real length or hit
// the fatal default.
void DatabaseReconstructorInputStream::DRISInitialize() {
  static constexpr char kFunction[] = "DatabaseReconstructorInputStream::DRISInitialize";
  if (length_ != vaulder::kLookUpStreamLength) return;
  // Cleared first so that a failed lookup does not leave the marker behind as a huge length.
  length_ = 0;
  bool found = false;
  switch (kind_) {
    case database_stream_kind::kVersionData:
      found = database_.get_version_datastream_size(identity_.object_id, identity_.version_id,
                                                    &length_);
      break;
    case database_stream_kind::kCachedVersion:
      found = database_.get_cached_reconstructed_version_size(identity_.object_id,
                                                              identity_.version_id, &length_);
      break;
    default:
      VAULDER_FATAL(kFunction);
  }
  if (!found) static_cast<void>(Fail(kFunction, "stream not found"));
}

// Reads at processed_total_, at most one nominal chunk. With length 10000 and chunks of 4096 the
// reads are 4096, 4096 and 1808 bytes; the fourth call finds the total equal to the length and
// passes on only the end.
bool DatabaseReconstructorInputStream::ProcessNextChunk() {
  static constexpr char kFunction[] = "DatabaseReconstructorInputStream::ProcessNextChunk";
  if (failed_) return false;
  chunk_valid_ = true;
  chunk_size_ = 0;
  if (IsEndOfData()) VAULDER_FATAL_TEXT(kFunction, "illegal state");
  started_ = true;
  // The end takes a call of its own with chunk_size_ at 0, so a stream of length 0 ends at its
  // first call without reading the database.
  if (processed_total_ == length_) {
    end_ = true;
    return Distribute();
  }
  if (buffer_.GetSize() == 0) buffer_.SetSize(nominal_chunk_size_);
  // The minimum is taken in 64 bits and cannot exceed the nominal size, so the cast loses nothing
  // and the chunk fits the buffer.
  chunk_size_ =
      static_cast<uint32_t>(std::min<uint64_t>(nominal_chunk_size_, length_ - processed_total_));
  bool read = false;
  switch (kind_) {
    case database_stream_kind::kVersionData:
      read = database_.get_local_object_version_chunk(identity_.object_id, identity_.version_id,
                                                      processed_total_, chunk_size_,
                                                      buffer_.GetData());
      break;
    case database_stream_kind::kCachedVersion:
      read = database_.get_cached_reconstructed_version_chunk(
          identity_.object_id, identity_.version_id, processed_total_, chunk_size_,
          buffer_.GetData());
      break;
    // Both kinds carry the state kind in object_id; the last argument selects the pending file.
    case database_stream_kind::kPersistentState:
    case database_stream_kind::kPendingPersistentState:
      read = database_.fetch_local_persistent_state_chunk(
          static_cast<uint32_t>(identity_.object_id), processed_total_, chunk_size_,
          buffer_.GetData(), kind_ == database_stream_kind::kPendingPersistentState);
      break;
  }
  if (!read) {
    // Back to 0 so that IsChunkReady does not offer a buffer the read did not fill.
    chunk_size_ = 0;
    return Fail(kFunction, "read failed");
  }
  return Distribute();
}

// started_ is also set by a step that only ends the stream, so callers must go by GetChunkSize for
// how many bytes are valid.
const uint8_t* DatabaseReconstructorInputStream::GetChunk() {
  if (!started_) {
    VAULDER_FATAL_TEXT("DatabaseReconstructorInputStream::GetChunk",
                       "output buffer not yet initialized");
  }
  return buffer_.GetData();
}

void DatabaseReconstructorInputStream::Abort() {
  AbortOutputStreams();
  buffer_.Clear();
  chunk_size_ = 0;
}

double DatabaseReconstructorInputStream::GetProgress() {
  // The test for length 0 also keeps the division below from being 0/0.
  if (end_ || length_ == 0 || (chunk_valid_ && IsLastChunk())) return 1.0;
  return static_cast<double>(processed_total_) / static_cast<double>(length_);
}

void DatabaseReconstructorInputStream::GetSlaveMetadata(ClearBuffer& out) { out = metadata_; }

// ---- DatabaseOutputStream -------------------------------------------------------------------

DatabaseOutputStream::DatabaseOutputStream(vaulder_database& database, database_stream_kind kind,
                                           uint64_t object_id, uint32_t version_id)
    : database_(database), kind_(kind), object_id_(object_id), version_id_(version_id) {}

// A persistent state ignores `last`: its bytes stay pending until the caller commits them through
// the database.
bool DatabaseOutputStream::Store(const uint8_t* bytes, uint32_t length, bool last) {
  switch (kind_) {
    case database_stream_kind::kCachedVersion:
      return database_.store_cached_reconstructed_version_chunk(
          object_id_, version_id_, written_, bytes, length, last, last ? metadata_ : ClearBuffer());
    case database_stream_kind::kPersistentState:
      return database_.append_local_persistent_state_chunk(static_cast<uint32_t>(object_id_),
                                                           written_, length, bytes);
    default:
      VAULDER_FATAL("DatabaseOutputStream::Store");
  }
}

bool DatabaseOutputStream::AppendData(const uint8_t* bytes, uint32_t length, bool last) {
  if (last_received_) VAULDER_FATAL_TEXT("DatabaseOutputStream::AppendData", "invalid state");
  // Set before the write, so a last chunk closes the writer even when storing it fails; written_
  // moves only on success.
  last_received_ = last;
  if (!Store(bytes, length, last)) {
    error_text_ = "DatabaseOutputStream::AppendData: write failed";
    return false;
  }
  written_ += length;
  return true;
}

bool DatabaseOutputStream::SetEndOfData() {
  if (last_received_ || written_ != 0) return true;
  // An empty stream still leaves a complete copy (or an empty pending state).
  static const uint8_t kNothing = 0;
  // The static byte only supplies a valid pointer; the length of 0 means nothing is taken from it.
  const bool stored = Store(&kNothing, 0, true);
  finished_ = true;
  if (!stored) error_text_ = "DatabaseOutputStream::SetEndOfData: write failed";
  return stored;
}

void DatabaseOutputStream::Abort() {
  switch (kind_) {
    case database_stream_kind::kCachedVersion:
      // Abort returns nothing, so the result of the removal is dropped here and below.
      static_cast<void>(
          database_.delete_cached_reconstructed_version(object_id_, version_id_, true));
      break;
    case database_stream_kind::kPersistentState:
      static_cast<void>(database_.abort_local_persistent_state(static_cast<uint32_t>(object_id_)));
      break;
    default:
      VAULDER_FATAL("DatabaseOutputStream::Abort");
  }
}
