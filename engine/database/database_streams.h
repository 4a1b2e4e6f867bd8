// The chunk streams that connect the local database to the stream chains: a reader at the
// bottom of every rebuild chain, and a writer that stores a rebuilt copy or a persistent
// state.
//
// DatabaseReconstructorInputStream reads a stored stream chunk by chunk: a version's bytes in
// its object's data file (kind 1, identity object id and version id), a cached reconstructed
// version (kind 2, the same identity), a persistent-state stream (kind 3, the state kind in
// the identity's object id) or its pending file (kind 4, the same identity). Its metadata copy is
// the stored stream's metadata block, which the AES stage above takes through GetSlaveMetadata.
//
// DatabaseOutputStream appends what an AES stage encrypted to a cached reconstructed version
// (kind 2; the metadata block comes with the last chunk) or to a persistent state's pending
// file (kind 3). Abort removes the cached version, or discards the pending state.
//
// Every call reaches the datastream files only through the database's locked operations, so a
// stream may run on any one thread at a time. Failed reads and writes answer false (the
// database logs the cause); a wrong kind or a chunk after the last one is a broken invariant.
#ifndef ENGINE_DATABASE_DATABASE_STREAMS_H
#define ENGINE_DATABASE_DATABASE_STREAMS_H

#include <cstdint>
#include <memory>

#include "engine/database/database.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/output_stream.h"

namespace vaulder {

enum class database_stream_kind : uint32_t {
  kVersionData = 1,
  kCachedVersion = 2,
  kPersistentState = 3,
  // A persistent state's pending file, read only to check it before it takes the state
  // file's place.
  kPendingPersistentState = 4,
};

// Ask the database for the stream's length (kinds 1 and 2).
inline constexpr uint64_t kLookUpStreamLength = ~uint64_t{0};

}  // namespace vaulder

class DatabaseReconstructorInputStream : public ReconstructorInputStream {
 public:
  // `metadata` is the stored metadata block of the stream (may be empty). The database must
  // outlive the stream.
  DatabaseReconstructorInputStream(uint32_t nominal_chunk_size,
                                   const vaulder::stream_identity& identity,
                                   std::unique_ptr<OutputStreamArray> outputs,
                                   const ClearBuffer& metadata, vaulder_database& database,
                                   vaulder::database_stream_kind kind, uint64_t length);
  ~DatabaseReconstructorInputStream() override;

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override { return chunk_valid_ && chunk_size_ != 0; }
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override { return chunk_size_; }
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override { return processed_total_ == length_; }
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return length_; }
  uint32_t GetBufferMemory() override { return nominal_chunk_size_; }
  uint32_t GetProgressWeight() override { return 120; }
  void GetSlaveMetadata(ClearBuffer& out) override;

 private:
  void DRISInitialize();

  vaulder_database& database_;
  vaulder::database_stream_kind kind_;
  uint64_t length_;
  ClearBuffer buffer_;
  uint32_t chunk_size_ = 0;
  bool started_ = false;
  bool end_ = false;
};

class DatabaseOutputStream : public OutputStream {
 public:
  // Kind 2 writes the cached version (object id, version id), which must have been created;
  // kind 3 the pending file of state kind `object_id`.
  DatabaseOutputStream(vaulder_database& database, vaulder::database_stream_kind kind,
                       uint64_t object_id, uint32_t version_id);

  [[nodiscard]] bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override;
  [[nodiscard]] bool SetEndOfData() override;
  void Abort() override;

 private:
  [[nodiscard]] bool Store(const uint8_t* bytes, uint32_t length, bool last);

  vaulder_database& database_;
  vaulder::database_stream_kind kind_;
  uint64_t object_id_;
  uint32_t version_id_;
  uint64_t written_ = 0;
  bool last_received_ = false;
  bool finished_ = false;
};

#endif  // ENGINE_DATABASE_DATABASE_STREAMS_H
