/*
 * Reads a list of files end to end as one stream of chunks, with metadata that gives each file's
 * length, read-only flag and relative name. The constructor opens or rewinds the files and adds up
 * their lengths; each processing step then reads from one file into a shared buffer, and the end
 * of data takes a step of its own. Lengths are fixed at construction, so a file that shrinks later
 * makes the stream fail, and bytes appended later are not read.
 */
#include "engine/streams/compound_file_constructor_input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/base/fatal_error.h"
#include "engine/base/file_utilities.h"
#include "engine/base/log.h"
#include "engine/streams/compound_file_list.h"
#include "engine/streams/stream_files.h"
#include "engine/streams/stream_path.h"

namespace {

constexpr char kInitialize[] = "CompoundFileConstructorInputStream::CFCISInitialize";

}  // namespace

CompoundFileConstructorInputStream::CompoundFileConstructorInputStream(
    uint32_t nominal_chunk_size, const vaulder::stream_identity& identity,
    std::unique_ptr<OutputStreamArray> outputs, const std::vector<std::string>& paths,
    const std::vector<int>& handles, const std::string& base_folder)
    : ConstructorInputStream(nominal_chunk_size, identity, std::move(outputs)),
      base_folder_(base_folder) {
  // Handles are given for all paths or for none; an invalid handle in the list means its path is
  // opened here.
  if (!handles.empty() && handles.size() != paths.size()) VAULDER_FATAL(kInitialize);
  for (size_t i = 0; i < paths.size(); ++i) {
    files_.push_back({paths[i], handles.empty() ? vaulder::kInvalidFileHandle : handles[i]});
  }
  for (file& f : files_) {
    if (failed_) break;
    if (f.handle == vaulder::kInvalidFileHandle) {
      f.handle = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (f.handle == vaulder::kInvalidFileHandle) {
        vaulder::LogFileFailure(kInitialize, "open file failed");
        failed_ = true;
        break;
      }
      posix_fadvise(f.handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else {
      // A given handle may stand anywhere, but the length counted below starts at offset 0.
      int64_t position = -1;
      if (!vaulder::SeekFile(f.handle, 0, SEEK_SET, &position) || position != 0) {
        vaulder::LogFileFailure(kInitialize, "file seek failed");
        failed_ = true;
        break;
      }
    }
    struct stat info {};
    if (fstat(f.handle, &info) != 0) {
      vaulder::LogFileFailure(kInitialize, "failed to get file size or read-only flag");
      failed_ = true;
      break;
    }
    f.length = static_cast<uint64_t>(info.st_size);
    f.read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    total_length_ += f.length;
  }
  // The trailing slash makes the prefix test match whole folder names: "/data/" does not match
  // "/database/x".
  if (!base_folder_.empty() && base_folder_.back() != '/') base_folder_ += '/';
  if (failed_) CloseAll();
}

CompoundFileConstructorInputStream::~CompoundFileConstructorInputStream() { CloseAll(); }

void CompoundFileConstructorInputStream::CloseAll() {
  // Closes the caller's handles as well as those opened here. Resetting each one lets the end of
  // data, Abort and the destructor all call this without closing a handle twice.
  for (file& f : files_) {
    if (f.handle != vaulder::kInvalidFileHandle) close(f.handle);
    f.handle = vaulder::kInvalidFileHandle;
  }
}

// With base folder "/data/", the path "/data/a/b" is converted from "a/b"; with no base folder
// only "b" is kept. A path outside the base folder, or with no name after it, is fatal.
std::string CompoundFileConstructorInputStream::MakeRelativeFilename(
    const std::string& path) const {
  static constexpr char kFunction[] = "CompoundFileConstructorInputStream::MakeRelativeFilename";
  if (!base_folder_.empty()) {
    if (path.size() <= base_folder_.size() ||
        path.compare(0, base_folder_.size(), base_folder_) != 0) {
      VAULDER_FATAL(kFunction);
    }
    return vaulder::PathToRelativeName(path.substr(base_folder_.size()));
  }
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == path.size()) VAULDER_FATAL(kFunction);
  return path.substr(slash + 1);
}

// A partly filled buffer counts as a chunk only once all files are read.
bool CompoundFileConstructorInputStream::IsChunkReady() {
  return chunk_valid_ && buffered_ != 0 &&
         (buffered_ == nominal_chunk_size_ || read_total_ == total_length_);
}

bool CompoundFileConstructorInputStream::ProcessNextChunk() {
  static constexpr char kFunction[] = "CompoundFileConstructorInputStream::ProcessNextChunk";
  if (failed_) return false;
  // The chunk handed out by the previous step stays readable until here; a partly filled buffer is
  // kept and added to.
  if (handed_out_) buffered_ = 0;
  handed_out_ = false;
  chunk_valid_ = true;
  if (end_) VAULDER_FATAL_TEXT(kFunction, "illegal state");
  // When all files are empty, the very first step ends the stream without allocating a buffer.
  if (read_total_ == total_length_ && buffered_ == 0) {
    CloseAll();
    end_ = true;
    return DistributeChunk();
  }
  if (buffer_.GetData() == nullptr) buffer_.SetSize(nominal_chunk_size_);
  while (files_[current_].read == files_[current_].length) ++current_;
  file& f = files_[current_];
  // With chunk size 100 and files of 30 and 90 bytes, the steps read 30 (not ready), 70 (a full
  // chunk) and 20 (the last chunk).
  const uint32_t wanted =
      static_cast<uint32_t>(std::min<uint64_t>(nominal_chunk_size_ - buffered_, f.length - f.read));
  size_t got = 0;
  if (!vaulder::ReadFileFully(f.handle, buffer_.GetData() + buffered_, wanted, &got) ||
      got != wanted) {
    // A short read sets no errno of its own, so the log would show a stale one.
    if (got != wanted) errno = EIO;
    vaulder::LogFileFailure(kFunction, "read file failed");
    buffered_ = 0;
    failed_ = true;
    return false;
  }
  f.read += got;
  read_total_ += got;
  buffered_ += static_cast<uint32_t>(got);
  handed_out_ = IsChunkReady();
  if (!DistributeChunk()) return false;
  if (IsLastChunk()) CloseAll();
  return true;
}

const uint8_t* CompoundFileConstructorInputStream::GetChunk() {
  if (buffer_.GetData() == nullptr) {
    VAULDER_FATAL_TEXT("CompoundFileConstructorInputStream::GetChunk",
                       "output buffer not yet initialized");
  }
  return buffer_.GetData();
}

void CompoundFileConstructorInputStream::Abort() {
  AbortOutputStreams();
  CloseAll();
  buffer_.Clear();
  buffered_ = 0;
}

double CompoundFileConstructorInputStream::GetProgress() {
  // The zero length test also prevents a division by zero below.
  if (end_ || total_length_ == 0 || read_total_ == total_length_) return 1.0;
  return vaulder::ReportedProgress(
      static_cast<double>(processed_total_) / static_cast<double>(total_length_), false);
}

void CompoundFileConstructorInputStream::BuildMetadata() {
  // The list is built on first request and kept, so the pointer and the size handed out describe
  // the same block.
  if (metadata_built_) return;
  std::vector<vaulder::compound_file_entry> entries;
  for (const file& f : files_)
    entries.push_back({f.length, f.read_only, MakeRelativeFilename(f.path)});
  vaulder::BuildCompoundFileList(entries, metadata_block_);
  metadata_built_ = true;
}

const uint8_t* CompoundFileConstructorInputStream::GetMetadata() {
  BuildMetadata();
  return metadata_block_.GetData();
}

uint32_t CompoundFileConstructorInputStream::GetMetadataSize() {
  BuildMetadata();
  return metadata_block_.GetSize();
}
