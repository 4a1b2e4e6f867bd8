// DeltaReconstructorInputStream: rebuilds a version stored as a delta against the previous
// version. It reads the previous version from the base chain and the encoded windows from the
// delta stream (normally an AesReconstructorInputStream over the stored delta, whose inner
// metadata is the delta stage metadata), decodes each window with the shared
// DeltaReconstructor and hands the new version out in chunks of the nominal size.
//
// The windows and metadata come from other members: metadata out of bounds, a window that
// breaks a bound or disagrees with the stream's state, a delta stream that ends inside a
// window, too early or with more windows than the metadata names, and a base that fails are
// logged failures. Before the end of data is passed on, the delta stream and the base are
// read to their ends, so that both stored streams are verified (their HMACs checked).
#ifndef ENGINE_STREAMS_DELTA_RECONSTRUCTOR_INPUT_STREAM_H
#define ENGINE_STREAMS_DELTA_RECONSTRUCTOR_INPUT_STREAM_H

#include <memory>

#include "engine/secure/clear_buffer.h"
#include "engine/streams/delta/delta_reconstructor.h"
#include "engine/streams/delta_source_window.h"
#include "engine/streams/delta_stage_metadata.h"
#include "engine/streams/input_stream.h"

class DeltaReconstructorInputStream : public ReconstructorInputStream {
 public:
  // The metadata comes from the delta stream's GetSlaveMetadata. The base's and the delta
  // stream's chunk sizes become half a window. The decoder must outlive the stream.
  DeltaReconstructorInputStream(uint32_t nominal_chunk_size,
                                const vaulder::stream_identity& identity,
                                std::unique_ptr<OutputStreamArray> outputs,
                                std::unique_ptr<InputStream> base,
                                std::unique_ptr<ReconstructorInputStream> delta,
                                DeltaReconstructor& decoder);

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override;
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override;
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override { return processed_total_ == parameters_.total_size; }
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return base_->GetTotalSize() + delta_->GetTotalSize(); }
  uint32_t GetBufferMemory() override;
  uint32_t GetProgressWeight() override;
  // The new source's metadata (the bytes after the three varints); empty when none.
  void GetSlaveMetadata(ClearBuffer& out) override;

  // The next complete encoded window: true with `length` 0 when the delta stream has ended
  // cleanly; false (logged) on a failure.
  [[nodiscard]] bool GetNextDelta(const uint8_t*& bytes, uint32_t& length);

 private:
  uint32_t Pending() const { return pending_end_ - pending_start_; }
  bool Append(const uint8_t* bytes, uint32_t length);
  bool Pull(bool inside_window);
  bool DecodeWindow();
  bool Finish();

  std::unique_ptr<InputStream> base_;
  std::unique_ptr<ReconstructorInputStream> delta_;
  DeltaReconstructor& decoder_;
  vaulder::delta_stage_parameters parameters_;
  uint32_t inner_offset_ = 0;
  vaulder::delta_source_window window_;
  ClearBuffer output_;
  uint32_t pending_start_ = 0;
  uint32_t pending_end_ = 0;
  uint32_t handed_size_ = 0;
  ClearBuffer deltas_;  // collected encoded bytes
  uint32_t deltas_fill_ = 0;
  uint32_t delta_handed_ = 0;  // length of the window handed out by GetNextDelta
  uint64_t windows_decoded_ = 0;
  bool started_ = false;
  bool end_ = false;
};

#endif  // ENGINE_STREAMS_DELTA_RECONSTRUCTOR_INPUT_STREAM_H
