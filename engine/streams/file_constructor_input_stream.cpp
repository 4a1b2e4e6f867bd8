/*
 * Pushes file bytes to the attached sinks, one chunk per ProcessNextChunk call. The constructor
 * settles the handle and data_length_, for a container by way of ReadMetadata, and sets usable_
 * last, so a failure there shows up in the first step. A step fills one reused buffer and hands it
 * on through DistributeChunk, which also advances processed_total_. When that total reaches
 * data_length_, one more step without a chunk marks the end and lets the sinks finish.
 */
#include "engine/streams/file_constructor_input_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"
#include "engine/streams/file_container.h"
#include "engine/streams/stream_files.h"

FileConstructorInputStream::FileConstructorInputStream(uint32_t nominal_chunk_size,
                                                       const vaulder::stream_identity& identity,
                                                       std::unique_ptr<OutputStreamArray> outputs,
                                                       const std::string& path, int handle,
                                                       bool container)
    : ConstructorInputStream(nominal_chunk_size, identity, std::move(outputs)),
      handle_(handle),
      container_(container) {
  if (handle_ == vaulder::kInvalidFileHandle) {
    handle_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle_ == vaulder::kInvalidFileHandle) {
      vaulder::LogFileFailure("FileConstructorInputStream::FCISInitialize", "open file failed");
      return;
    }
    posix_fadvise(handle_, 0, 0, POSIX_FADV_SEQUENTIAL);
  } else {
    // A given descriptor may stand at any offset, while the reads below rely on starting at byte
    // 0.
    int64_t position = -1;
    if (!vaulder::SeekFile(handle_, 0, SEEK_SET, &position) || position != 0) {
      vaulder::LogFileFailure("FileConstructorInputStream::FCISInitialize", "file seek failed");
      Close();
      return;
    }
  }
  int64_t length = -1;
  if (!vaulder::GetFileSize64(handle_, &length)) {
    vaulder::LogFileFailure("FileConstructorInputStream::FCISInitialize", "get file size failed");
    Close();
    return;
  }
  // For a container this is still the whole file's length; ReadMetadata takes it as input and
  // replaces it with the length of the data part.
  data_length_ = static_cast<uint64_t>(length);
  if (container_ && !ReadMetadata()) {
    data_length_ = 0;
    Close();
    return;
  }
  usable_ = true;
}

FileConstructorInputStream::~FileConstructorInputStream() { Close(); }

void FileConstructorInputStream::Close() {
  if (handle_ != vaulder::kInvalidFileHandle) close(handle_);
  // Resetting the handle makes a repeated call harmless, which matters because the last chunk, the
  // end step, Abort and the destructor all close.
  handle_ = vaulder::kInvalidFileHandle;
}

// Loads the metadata up front and leaves the file position at the first data byte. With 100 data
// bytes and 20 of metadata, the file is 132 bytes long, the trailer offset is 108 and data_length_
// becomes 100.
bool FileConstructorInputStream::ReadMetadata() {
  static constexpr char kFunction[] = "FileConstructorInputStream::ReadMetadata";
  const uint64_t file_length = data_length_;
  uint8_t field[vaulder::kContainerHeaderSize];
  size_t got = 0;
  if (!vaulder::ReadFileFully(handle_, field, sizeof field, &got) || got != sizeof field) {
    vaulder::LogFileFailure(kFunction, "read file failed");
    return false;
  }
  // This is offset 8, just past the header; the seek at the end returns here so that chunk reads
  // start with the data.
  int64_t resume = -1;
  if (!vaulder::SeekFile(handle_, 0, SEEK_CUR, &resume)) {
    vaulder::LogFileFailure("FileConstructorInputStream::ReadMetadata", "get file position failed");
    return false;
  }
  const uint64_t trailer = vaulder::byte_order::load_le64(field);
  // The size field must lie inside the file before it is read.
  if (trailer < vaulder::kContainerHeaderSize || trailer > file_length ||
      file_length - trailer < vaulder::kContainerMetadataSizeField) {
    vaulder::WriteLogLine("FileConstructorInputStream::ReadMetadata: invalid trailer offset");
    return false;
  }
  int64_t position = -1;
  if (!vaulder::SeekFile(handle_, static_cast<int64_t>(trailer), SEEK_SET, &position)) {
    vaulder::LogFileFailure(kFunction, "file seek failed");
    return false;
  }
  uint8_t size_field[vaulder::kContainerMetadataSizeField];
  if (!vaulder::ReadFileFully(handle_, size_field, sizeof size_field, &got) ||
      got != sizeof size_field) {
    vaulder::LogFileFailure(kFunction, "read file failed");
    return false;
  }
  const uint32_t metadata_size = vaulder::byte_order::load_le32(size_field);
  uint64_t data_length = 0;
  const char* reason = nullptr;
  // Must come before SetSize: it bounds the allocation and ties the declared size to the bytes the
  // file really holds.
  if (!vaulder::CheckContainerTrailer(file_length, trailer, metadata_size, data_length, reason)) {
    vaulder::WriteLogLine(std::string("FileConstructorInputStream::ReadMetadata: ") + reason);
    return false;
  }
  metadata_block_.SetSize(metadata_size);
  if (metadata_size != 0 &&
      (!vaulder::ReadFileFully(handle_, metadata_block_.GetData(), metadata_size, &got) ||
       got != metadata_size)) {
    vaulder::LogFileFailure(kFunction, "read file failed");
    metadata_block_.Clear();
    return false;
  }
  if (!vaulder::SeekFile(handle_, resume, SEEK_SET, &position)) {
    vaulder::LogFileFailure(kFunction, "file seek failed");
    metadata_block_.Clear();
    return false;
  }
  data_length_ = data_length;
  return true;
}

bool FileConstructorInputStream::ProcessNextChunk() {
  chunk_valid_ = true;
  // A closed handle is normal once all data is out, since the end step reads nothing; it is a
  // failure while bytes are still due, as after Abort.
  if (!usable_ || (handle_ == vaulder::kInvalidFileHandle && processed_total_ < data_length_))
    return false;
  chunk_size_ = 0;
  if (end_) VAULDER_FATAL_TEXT("FileConstructorInputStream::ProcessNextChunk", "illegal state");
  if (processed_total_ < data_length_) {
    if (buffer_.GetData() == nullptr) buffer_.SetSize(nominal_chunk_size_);
    // The minimum is taken in 64 bits, so the narrowing cannot lose anything. 2500 bytes in chunks
    // of 1000 give reads of 1000, 1000 and 500.
    const uint32_t wanted = static_cast<uint32_t>(
        std::min<uint64_t>(nominal_chunk_size_, data_length_ - processed_total_));
    size_t got = 0;
    if (!vaulder::ReadFileFully(handle_, buffer_.GetData(), wanted, &got)) {
      vaulder::LogFileFailure("FileConstructorInputStream::ProcessNextChunk", "read file failed");
      return false;
    }
    if (got != wanted) {
      // The file shrank after its length was taken.
      vaulder::WriteLogLine(
          "FileConstructorInputStream::ProcessNextChunk: read file failed - the file ended "
          "early");
      return false;
    }
    // Set after the full read, so a failed step leaves the size at 0 and IsChunkReady false.
    chunk_size_ = wanted;
    const bool distributed = DistributeChunk();
    if (distributed && processed_total_ == data_length_) Close();
    return distributed;
  }
  // An empty file gets here on its first step with the handle still open. chunk_size_ is 0, so
  // DistributeChunk takes its end branch and calls SetEndOfData on the sinks.
  Close();
  end_ = true;
  return DistributeChunk();
}

const uint8_t* FileConstructorInputStream::GetChunk() {
  if (buffer_.GetData() == nullptr) {
    VAULDER_FATAL_TEXT("FileConstructorInputStream::GetChunk", "output buffer not yet initialized");
  }
  return buffer_.GetData();
}

void FileConstructorInputStream::Abort() {
  AbortOutputStreams();
  Close();
  buffer_.Clear();
  metadata_block_.Clear();
}

double FileConstructorInputStream::GetProgress() {
  // The zero-length test also keeps the division below from being 0/0.
  if (end_ || data_length_ == 0) return 1.0;
  return static_cast<double>(processed_total_) / static_cast<double>(data_length_);
}
