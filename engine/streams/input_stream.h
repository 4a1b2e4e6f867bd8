// The pull model shared by every chunk stream: sources and stages that hand out chunks
// (InputStream), those that build an upload (ConstructorInputStream) and those that rebuild a
// version (ReconstructorInputStream).
//
// The owner of a chain calls ProcessNextChunk on the top stage until IsEndOfData. Each call
// does one step: a source reads its next chunk, a stage pulls what it needs from its sources
// and produces at most one chunk. Every chunk, and then the end of data, is distributed to the
// sinks attached to the stream (DistributeChunk). A ready chunk stays valid until the next
// ProcessNextChunk, which reuses the buffer.
//
// Ownership: a stage owns its sources, a stream owns its output array and the sinks in it.
// Every buffer that held stream data, metadata or keys is wiped before it is freed.
// Threads: a chain has no lock; one thread drives it at a time.
#ifndef ENGINE_STREAMS_INPUT_STREAM_H
#define ENGINE_STREAMS_INPUT_STREAM_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/secure/clear_buffer.h"
#include "engine/streams/output_stream.h"

namespace vaulder {

// The identity of the stored data a chain belongs to, carried unchanged by every stream.
struct stream_identity {
  uint64_t synchronized_size = 0;  // leading bytes the server already holds (uploads)
  uint64_t object_id = 0;
  uint32_t version_id = 0;
};

// Progress shown as exactly 1 only once the work is really done.
inline constexpr double kUnfinishedProgress = 0.9999999;
inline double ReportedProgress(double value, bool done) {
  if (done) return 1.0;
  return value >= 1.0 ? kUnfinishedProgress : value;
}

}  // namespace vaulder

class InputStream {
 public:
  InputStream(uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
              std::unique_ptr<OutputStreamArray> outputs);
  // Deletes the output array with its sinks.
  virtual ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Every chunk but the last has this size unless a class says otherwise. Stages set their
  // sources' sizes while they are constructed, before any buffer exists.
  virtual void SetNominalChunkSize(uint32_t size) { nominal_chunk_size_ = size; }
  // One step of work; false on a failure, logged by the class that met it.
  [[nodiscard]] virtual bool ProcessNextChunk() = 0;
  virtual bool IsChunkReady() = 0;
  virtual const uint8_t* GetChunk() = 0;
  virtual uint32_t GetChunkSize() = 0;
  // Everything was handed out and the end noticed; no further ProcessNextChunk is allowed.
  virtual bool IsEndOfData() = 0;
  // The current (or just handed out) chunk is the last one.
  virtual bool IsLastChunk() = 0;
  // Aborts the sinks and the sources and releases every buffer.
  virtual void Abort() = 0;
  // Work done, 0 to 1.
  virtual double GetProgress() = 0;
  // Size of the data the chain reads at its bottom.
  virtual uint64_t GetTotalSize() = 0;
  // Bytes of buffers the chain holds while running.
  virtual uint32_t GetBufferMemory() = 0;
  // Relative cost of the chain: 100 for a plain source, each stage adds its own.
  virtual uint32_t GetProgressWeight() = 0;
  // Hands the current chunk, or the end of data, to every sink in order; on a sink's failure
  // copies its error text and stops (later sinks do not see the chunk).
  [[nodiscard]] virtual bool DistributeChunk();
  // Abort on every sink in order.
  virtual void AbortOutputStreams();
  // Gives every sink its own copy of `block`, then wipes `block`. Nothing for an empty block.
  virtual void DistributeMetadata(ClearBuffer& block);

  // Attaches the output array; a null array, a second array or a stream that has already
  // handed out data is a broken invariant.
  void SetOutputStreams(std::unique_ptr<OutputStreamArray> outputs);
  // The stream offset of the current chunk (processed total minus its size), once it was
  // distributed. Virtual for wrappers whose inner stream does the counting.
  virtual uint64_t GetChunkOffset();
  // Marks the ready chunk consumed; without one it is a broken invariant.
  virtual void InvalidateChunk();

  uint32_t GetNominalChunkSize() const { return nominal_chunk_size_; }
  const vaulder::stream_identity& GetIdentity() const { return identity_; }
  uint64_t GetProcessedTotal() const { return processed_total_; }
  std::string GetErrorText() const { return error_text_; }

 protected:
  bool HasOutputStreams() const { return outputs_ != nullptr && !outputs_->IsEmpty(); }

  uint32_t nominal_chunk_size_;
  vaulder::stream_identity identity_;
  std::string error_text_;
  uint64_t processed_total_ = 0;
  bool chunk_valid_ = false;

 private:
  std::unique_ptr<OutputStreamArray> outputs_;
};

// A source or stage that builds an upload; its metadata is what a reconstruction will need.
class ConstructorInputStream : public InputStream {
 public:
  using InputStream::InputStream;
  // The metadata (none and 0 for a source without any).
  virtual const uint8_t* GetMetadata() { return nullptr; }
  virtual uint32_t GetMetadataSize() { return 0; }
};

// A stage that rebuilds a version. It keeps a copy of its metadata: given explicitly, or taken
// from a metadata source stream's GetSlaveMetadata.
//
// Its input comes from other members through the server, so malformed metadata or data is a
// logged failure: Fail logs, latches the stage as failed and aborts its sinks, and every later
// ProcessNextChunk answers false.
class ReconstructorInputStream : public InputStream {
 public:
  ReconstructorInputStream(uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
                           std::unique_ptr<OutputStreamArray> outputs, const ClearBuffer* metadata,
                           ReconstructorInputStream* metadata_source);
  // The metadata of the stage above this one, as a new block; empty when there is none.
  virtual void GetSlaveMetadata(ClearBuffer& out) = 0;

  bool HasFailed() const { return failed_; }

 protected:
  // Logs "<function>: <reason>" (when a reason is given), latches the failure and aborts the
  // sinks. Returns false for the caller to return.
  bool Fail(const char* function, const std::string& reason);
  // DistributeChunk, failing the stage when a sink fails.
  bool Distribute();

  ClearBuffer metadata_;
  bool failed_ = false;
};

namespace vaulder {

// PullChunk results.
inline constexpr int kPullEnd = 0;
inline constexpr int kPullFailed = -1;
inline constexpr int kPullReady = 1;
inline constexpr int kPullPending = 2;

// One pull from `stream`: kPullEnd at its end (before or after a step), kPullFailed when the
// step failed, kPullReady with a chunk ready, kPullPending when a step ran without one. With
// `wait` it steps until a chunk is ready or the end (never kPullPending).
[[nodiscard]] int PullChunk(InputStream& stream, bool wait);

// Pulls whole chunks of `stream` into `buffer` until `length` bytes are there (`length` a
// multiple of the stream's nominal chunk size, else a broken invariant). `got` counts the
// bytes delivered. 1 when all `length` bytes came, 0 at the stream's end, -1 on a failure.
// The last chunk is not invalidated; the next step moves on.
[[nodiscard]] int GetUnbufferedStreamData(InputStream& stream, uint8_t* buffer, uint64_t length,
                                          uint64_t& got);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_INPUT_STREAM_H
