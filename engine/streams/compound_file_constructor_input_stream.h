// CompoundFileConstructorInputStream: the source that reads several files one after the
// other as a single stream (a folder document) and describes them, relative to a base folder,
// in its metadata (compound_file_list.h).
//
// The files are opened (or the given descriptors, which the stream then owns, are rewound)
// and their lengths and read-only states taken at construction; the stream reads exactly
// those lengths. A file that fails then makes the first ProcessNextChunk fail, as does one
// that ends before its noted length.
#ifndef ENGINE_STREAMS_COMPOUND_FILE_CONSTRUCTOR_INPUT_STREAM_H
#define ENGINE_STREAMS_COMPOUND_FILE_CONSTRUCTOR_INPUT_STREAM_H

#include <memory>
#include <string>
#include <vector>

#include "engine/secure/clear_buffer.h"
#include "engine/streams/input_stream.h"

class CompoundFileConstructorInputStream : public ConstructorInputStream {
 public:
  // `handles` is empty or holds one open descriptor per path (another count is a broken
  // invariant). The base folder gets a final '/' when it has none.
  CompoundFileConstructorInputStream(uint32_t nominal_chunk_size,
                                     const vaulder::stream_identity& identity,
                                     std::unique_ptr<OutputStreamArray> outputs,
                                     const std::vector<std::string>& paths,
                                     const std::vector<int>& handles,
                                     const std::string& base_folder);
  ~CompoundFileConstructorInputStream() override;

  [[nodiscard]] bool ProcessNextChunk() override;
  bool IsChunkReady() override;
  const uint8_t* GetChunk() override;
  uint32_t GetChunkSize() override { return buffered_; }
  bool IsEndOfData() override { return end_; }
  bool IsLastChunk() override { return read_total_ == total_length_; }
  void Abort() override;
  double GetProgress() override;
  uint64_t GetTotalSize() override { return total_length_; }
  uint32_t GetBufferMemory() override { return nominal_chunk_size_; }
  uint32_t GetProgressWeight() override { return 100; }
  const uint8_t* GetMetadata() override;
  uint32_t GetMetadataSize() override;

  // The path relative to the base folder, compared byte-wise ('\'-joined as stored). With an
  // empty base folder, the name after the last '/'. A path outside the base folder is a
  // broken invariant.
  std::string MakeRelativeFilename(const std::string& path) const;

 private:
  struct file {
    std::string path;
    int handle;
    uint64_t length = 0;
    bool read_only = false;
    uint64_t read = 0;
  };

  void CloseAll();
  void BuildMetadata();

  std::vector<file> files_;
  std::string base_folder_;
  uint64_t total_length_ = 0;
  uint64_t read_total_ = 0;
  size_t current_ = 0;
  ClearBuffer buffer_;
  uint32_t buffered_ = 0;
  bool handed_out_ = false;  // the previous step ended with a chunk ready
  ClearBuffer metadata_block_;
  bool metadata_built_ = false;
  bool failed_ = false;
  bool end_ = false;
};

#endif  // ENGINE_STREAMS_COMPOUND_FILE_CONSTRUCTOR_INPUT_STREAM_H
