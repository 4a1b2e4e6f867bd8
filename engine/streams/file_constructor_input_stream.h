// FileConstructorInputStream: the source that reads a file, or the data part of a file
// container (file_container.h), in chunks of its nominal size.
//
// The file is opened (or the given descriptor, which the stream then owns, is rewound) at
// construction, and its length noted; the stream reads exactly that many data bytes. A file
// that fails to open, to give its length, or (container) whose trailer is malformed makes the
// first ProcessNextChunk fail; so does a file that ends before its noted length.
#ifndef ENGINE_STREAMS_FILE_CONSTRUCTOR_INPUT_STREAM_H
#define ENGINE_STREAMS_FILE_CONSTRUCTOR_INPUT_STREAM_H

#include <memory>
#include <string>

#include "engine/base/file_utilities.h"
#include "engine/secure/clear_buffer.h"
#include "engine/streams/input_stream.h"

class FileConstructorInputStream : public ConstructorInputStream {
 public:
  FileConstructorInputStream(uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
                             std::unique_ptr<OutputStreamArray> outputs, const std::string& path,
                             int handle, bool container);
  ~FileConstructorInputStream() override;

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override { return chunk_valid_ && chunk_size_ != 0; }
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override { return chunk_size_; }
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override { return processed_total_ == data_length_; }
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return data_length_; }
  uint32_t GetBufferMemory() override { return nominal_chunk_size_; }
  uint32_t GetProgressWeight() override { return 100; }
  // The container's metadata; none for a plain file.
  const uint8_t* GetMetadata() override { return metadata_block_.GetData(); }
  uint32_t GetMetadataSize() override { return metadata_block_.GetSize(); }

 private:
  bool ReadMetadata();
  void Close();

  int handle_ = vaulder::kInvalidFileHandle;
  bool container_;
  bool usable_ = false;
  uint64_t data_length_ = 0;
  ClearBuffer metadata_block_;
  ClearBuffer buffer_;
  uint32_t chunk_size_ = 0;
  bool end_ = false;
};

#endif  // ENGINE_STREAMS_FILE_CONSTRUCTOR_INPUT_STREAM_H
