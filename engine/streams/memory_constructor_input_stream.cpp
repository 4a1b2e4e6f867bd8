/*
 * Walks a position through a private copy of the block, one nominal chunk per step, and passes
 * each chunk on through DistributeChunk. The first step leaves the position at 0, which it knows
 * by the processed total still being zero. The end takes a step of its own after the last chunk,
 * and a step beyond that is fatal.
 */
#include "engine/streams/memory_constructor_input_stream.h"

#include <algorithm>

#include "engine/base/fatal_error.h"

MemoryConstructorInputStream::MemoryConstructorInputStream(
    uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
    std::unique_ptr<OutputStreamArray> outputs, const uint8_t* block, uint32_t size)
    : ConstructorInputStream(nominal_chunk_size, identity, std::move(outputs)) {
  if (block != nullptr && size != 0) block_.Set(block, size);
}

bool MemoryConstructorInputStream::ProcessNextChunk() {
  chunk_valid_ = true;
  if (end_) VAULDER_FATAL_TEXT("MemoryConstructorInputStream::ProcessNextChunk", "illegal state");
  if (nominal_chunk_size_ == 0) VAULDER_FATAL("MemoryConstructorInputStream::ProcessNextChunk");
  // The sum is 64-bit so that it cannot wrap, and it is capped at the block size so that
  // GetChunkSize never subtracts below zero: 10 bytes in chunks of 4 give positions 0, 4, 8, 10.
  if (processed_total_ != 0) {
    position_ = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{position_} + nominal_chunk_size_, block_.GetSize()));
  }
  if (position_ >= block_.GetSize()) end_ = true;
  return DistributeChunk();
}

const uint8_t* MemoryConstructorInputStream::GetChunk() {
  if (block_.GetData() == nullptr || !IsChunkReady()) {
    VAULDER_FATAL("MemoryConstructorInputStream::GetChunk");
  }
  return block_.GetData() + position_;
}

uint32_t MemoryConstructorInputStream::GetChunkSize() {
  return std::min(nominal_chunk_size_, block_.GetSize() - position_);
}

bool MemoryConstructorInputStream::IsLastChunk() {
  return uint64_t{position_} + nominal_chunk_size_ >= block_.GetSize();
}

void MemoryConstructorInputStream::Abort() {
  AbortOutputStreams();
  block_.Clear();
  // The block is now empty, so a position left above 0 would make GetChunkSize wrap.
  position_ = 0;
}

double MemoryConstructorInputStream::GetProgress() {
  if (end_ || block_.GetSize() == 0) return 1.0;
  return vaulder::ReportedProgress(
      static_cast<double>(position_) / static_cast<double>(block_.GetSize()), false);
}
