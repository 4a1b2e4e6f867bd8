/*
 * Carries chunks from a source to its sinks and provides helpers for pulling from a stream. A
 * source prepares a chunk, then calls DistributeChunk, which counts it and appends it to the sinks
 * in order, or finishes them when the source reports its end. Reconstructor sources go through
 * Distribute and Fail, so that an error aborts their sinks once.
 */
#include "engine/streams/input_stream.h"

#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"

InputStream::InputStream(uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
                         std::unique_ptr<OutputStreamArray> outputs)
    : nominal_chunk_size_(nominal_chunk_size), identity_(identity), outputs_(std::move(outputs)) {}

InputStream::~InputStream() = default;

bool InputStream::DistributeChunk() {
  const bool ready = IsChunkReady();
  // Counted before the sinks see it, because IsLastChunk may compare this total with the full
  // length: for 2500 bytes it reaches 2500 on the third chunk, which is then passed on as last.
  if (ready) processed_total_ += GetChunkSize();
  if (outputs_ == nullptr) return true;
  if (ready) {
    const uint8_t* chunk = GetChunk();
    const uint32_t size = GetChunkSize();
    const bool last = IsLastChunk();
    for (OutputStream* sink : *outputs_) {
      // The first failing sink stops the round, so sinks after it do not get this chunk.
      if (!sink->AppendData(chunk, size, last)) {
        error_text_ = sink->GetErrorText();
        return false;
      }
    }
  } else if (IsEndOfData()) {
    for (OutputStream* sink : *outputs_) {
      if (!sink->SetEndOfData()) {
        error_text_ = sink->GetErrorText();
        return false;
      }
    }
  }
  return true;
}

void InputStream::AbortOutputStreams() {
  if (outputs_ == nullptr) return;
  for (OutputStream* sink : *outputs_) sink->Abort();
}

void InputStream::DistributeMetadata(ClearBuffer& block) {
  if (block.GetSize() == 0) return;
  if (outputs_ != nullptr) {
    for (OutputStream* sink : *outputs_) sink->SetMetadata(block.GetData(), block.GetSize());
  }
  // Emptying the block makes a second call do nothing.
  block.Clear();
}

void InputStream::SetOutputStreams(std::unique_ptr<OutputStreamArray> outputs) {
  // Sinks can be attached once, and before any data is counted; later ones would miss the
  // beginning.
  if (outputs == nullptr || outputs_ != nullptr || processed_total_ != 0) {
    VAULDER_FATAL("InputStream::SetOutputStreams");
  }
  outputs_ = std::move(outputs);
}

// The total already includes the current chunk: 2500 - 500 = 2000 for the third one above.
uint64_t InputStream::GetChunkOffset() { return processed_total_ - GetChunkSize(); }

void InputStream::InvalidateChunk() {
  if (!chunk_valid_ || !IsChunkReady()) VAULDER_FATAL("InputStream::InvalidateChunk");
  chunk_valid_ = false;
}

ReconstructorInputStream::ReconstructorInputStream(uint32_t nominal_chunk_size,
                                                   const vaulder::stream_identity& identity,
                                                   std::unique_ptr<OutputStreamArray> outputs,
                                                   const ClearBuffer* metadata,
                                                   ReconstructorInputStream* metadata_source)
    : InputStream(nominal_chunk_size, identity, std::move(outputs)) {
  // An explicit block takes precedence over the metadata source; with neither, metadata_ keeps its
  // default state.
  if (metadata != nullptr) {
    metadata_ = *metadata;
  } else if (metadata_source != nullptr) {
    metadata_source->GetSlaveMetadata(metadata_);
  }
}

// Returns false in all cases so that callers can return its result directly. failed_ limits the
// abort to the first failure, while later reasons are still logged.
bool ReconstructorInputStream::Fail(const char* function, const std::string& reason) {
  if (!reason.empty()) vaulder::WriteLogLine(std::string(function) + ": " + reason);
  if (!failed_) {
    failed_ = true;
    AbortOutputStreams();
  }
  return false;
}

bool ReconstructorInputStream::Distribute() { return DistributeChunk() || Fail("", ""); }

namespace vaulder {

// The end is tested before the step, since stepping an ended stream can be fatal, and again after
// it, since the end step brings no chunk. Without wait, one step is made at most.
int PullChunk(InputStream& stream, bool wait) {
  do {
    if (stream.IsEndOfData()) return kPullEnd;
    if (!stream.ProcessNextChunk()) return kPullFailed;
    if (stream.IsEndOfData()) return kPullEnd;
    if (stream.IsChunkReady()) return kPullReady;
  } while (wait);
  return kPullPending;
}

// Returns 1 when the buffer is full, 0 when the stream ended first and -1 on failure; got tells
// how many bytes were copied in each case.
int GetUnbufferedStreamData(InputStream& stream, uint8_t* buffer, uint64_t length, uint64_t& got) {
  got = 0;
  const uint32_t chunk = stream.GetNominalChunkSize();
  // The length must be a multiple of the chunk size, so that full chunks fit exactly: 3000 with
  // chunks of 1000 passes, 2500 does not. The zero test also avoids a remainder by 0.
  if (chunk == 0 ? length != 0 : length % chunk != 0) {
    VAULDER_FATAL_TEXT("GetUnbufferedStreamData", "illegal use of function");
  }
  while (got < length) {
    const int pulled = PullChunk(stream, true);
    if (pulled != kPullReady) return pulled == kPullFailed ? -1 : 0;
    const uint32_t size = stream.GetChunkSize();
    if (size > length - got) VAULDER_FATAL("GetUnbufferedStreamData");
    std::memcpy(buffer + got, stream.GetChunk(), size);
    got += size;
  }
  return 1;
}

}  // namespace vaulder
