// MemoryConstructorInputStream: the source that hands out its own copy of a memory block in
// chunks of its nominal size. It has no metadata.
#ifndef ENGINE_STREAMS_MEMORY_CONSTRUCTOR_INPUT_STREAM_H
#define ENGINE_STREAMS_MEMORY_CONSTRUCTOR_INPUT_STREAM_H

#include <memory>

#include "engine/secure/clear_buffer.h"
#include "engine/streams/input_stream.h"

class MemoryConstructorInputStream : public ConstructorInputStream {
 public:
  // Copies the `size` bytes at `block` (nothing when either is empty).
  MemoryConstructorInputStream(uint32_t nominal_chunk_size,
                               const vaulder::stream_identity& identity,
                               std::unique_ptr<OutputStreamArray> outputs, const uint8_t* block,
                               uint32_t size);

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override { return chunk_valid_ && position_ < block_.GetSize(); }
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override;
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override;
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return block_.GetSize(); }
  uint32_t GetBufferMemory() override { return block_.GetSize(); }
  uint32_t GetProgressWeight() override { return 100; }

 private:
  ClearBuffer block_;
  uint32_t position_ = 0;
  bool end_ = false;
};

#endif  // ENGINE_STREAMS_MEMORY_CONSTRUCTOR_INPUT_STREAM_H
