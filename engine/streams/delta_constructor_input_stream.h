// DeltaConstructorInputStream: encodes a new version as a delta against the previous one.
//
// The new source is read a window (a bytes) at a time; each window is encoded with the shared
// DeltaComputor against the previous version's bytes around the same position
// (delta_source_window.h), read from the base chain in step. The output is the encoded
// windows one after the other (each starts with its own length field), handed out in chunks
// of the nominal size. After the end, GetMetadata gives the delta stage metadata
// (delta_stage_metadata.h). When the new source ends first, the rest of the base is still
// read, so that its stored stream is verified to its end (a base that fails, fails the
// stage).
#ifndef ENGINE_STREAMS_DELTA_CONSTRUCTOR_INPUT_STREAM_H
#define ENGINE_STREAMS_DELTA_CONSTRUCTOR_INPUT_STREAM_H

#include <memory>

#include "engine/secure/clear_buffer.h"
#include "engine/streams/delta/delta_computor.h"
#include "engine/streams/delta_source_window.h"
#include "engine/streams/input_stream.h"

class DeltaConstructorInputStream : public ConstructorInputStream {
 public:
  // Window parameters out of bounds (delta_stage_metadata.h: an odd or zero window, too much
  // history) or a minimum match below 4 are broken invariants. The base's chunk size becomes
  // a / 2, the new source's a. The computor must outlive the stream.
  DeltaConstructorInputStream(uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
                              std::unique_ptr<OutputStreamArray> outputs, uint32_t window_size,
                              std::unique_ptr<InputStream> base,
                              std::unique_ptr<ConstructorInputStream> source,
                              DeltaComputor& computor, uint8_t history, uint8_t minimum_match);

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override;
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override;
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override;
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return base_->GetTotalSize() + source_->GetTotalSize(); }
  uint32_t GetBufferMemory() override;
  uint32_t GetProgressWeight() override;
  // Fatal before the new source has ended (the counts are final only then).
  const uint8_t* GetMetadata() override;
  uint32_t GetMetadataSize() override;

 private:
  uint32_t Pending() const { return pending_end_ - pending_start_; }
  bool Finish();
  void Encode(uint32_t target_size, bool first_pass, uint64_t base_delivered);
  void BuildMetadata();

  std::unique_ptr<InputStream> base_;
  std::unique_ptr<ConstructorInputStream> source_;
  DeltaComputor& computor_;
  const uint32_t window_size_;
  const uint8_t history_;
  const uint8_t minimum_match_;
  vaulder::delta_source_window window_;
  ClearBuffer output_;
  uint32_t pending_start_ = 0;
  uint32_t pending_end_ = 0;
  uint32_t handed_size_ = 0;
  uint64_t window_count_ = 0;
  uint64_t source_read_ = 0;
  double progress_before_ = 0.0;
  uint32_t last_encoded_size_ = 0;
  ClearBuffer metadata_block_;
  bool metadata_built_ = false;
  bool end_ = false;
};

#endif  // ENGINE_STREAMS_DELTA_CONSTRUCTOR_INPUT_STREAM_H
