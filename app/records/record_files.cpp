/*
 * Replaces and reads whole files through the caller's file system, so that a reader of the target
 * path finds either the old content or the new one. A replacement runs in a fixed order: write a
 * temporary file, sync it, close it, rename it, then sync the folder; the first step that fails
 * ends it. Both functions log through one helper, under the name the caller passes in.
 */
#include "app/records/record_files.h"

#include <cerrno>
#include <memory>
#include <string>

#include "engine/base/log.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder_app {
namespace {

void LogFailure(const char* function, const char* what) {
  vaulder::WriteLogLine(std::string(function) + ": " + what + " - " + vaulder::GetLastErrorText());
}

}  // namespace

bool ReplaceFileWith(const std::filesystem::path& path, const ClearBuffer& bytes,
                     const char* function, platform::FileSystem& files) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  // A temporary file a failed earlier replacement left behind.
  static_cast<void>(files.DeleteFile(temporary));
  std::unique_ptr<platform::File> file = files.Open(temporary, platform::OpenMode::kCreateNew);
  if (file == nullptr) {
    LogFailure(function, "open file failed");
    return false;
  }
  // The chain stops at the first failing step, and `failure` keeps that step's text. Syncing comes
  // before the rename so that the new name never refers to bytes still waiting to be stored.
  const char* failure = nullptr;
  if (!file->WriteAt(0, bytes.GetData(), bytes.GetSize())) {
    failure = "write file failed";
  } else if (!file->Sync()) {
    failure = "sync file failed";
  } else if (!file->Close()) {
    failure = "close file failed";
  }
  if (failure != nullptr) {
    // Logged before the cleanup, since closing and deleting could overwrite the error that the log
    // line reports.
    LogFailure(function, failure);
    file.reset();
    static_cast<void>(files.DeleteFile(temporary));
    return false;
  }
  file.reset();
  if (!files.Rename(temporary, path)) {
    LogFailure(function, "rename file failed");
    static_cast<void>(files.DeleteFile(temporary));
    return false;
  }
  const std::filesystem::path folder = path.parent_path();
  // A bare name such as "documents.dat" has an empty parent path, so the current folder is synced
  // instead. The rename is already done here: on false, `path` holds the new bytes, but the folder
  // entry may not yet be on disk.
  if (!files.SyncDirectory(folder.empty() ? std::filesystem::path(".") : folder)) {
    LogFailure(function, "sync folder failed");
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::filesystem::path& path, uint64_t limit, const char* function,
                   platform::FileSystem& files, ClearBuffer& bytes) {
  std::unique_ptr<platform::File> file = files.Open(path, platform::OpenMode::kReadExisting);
  if (file == nullptr) {
    LogFailure(function, "open file failed");
    return false;
  }
  uint64_t size = 0;
  if (!file->GetSize(&size)) {
    LogFailure(function, "get file length failed");
    return false;
  }
  // Checked before anything is allocated: the file comes from elsewhere.
  if (size > limit) {
    vaulder::WriteLogLine(std::string(function) + ": file too large - " + std::to_string(size) +
                          " bytes");
    return false;
  }
  bytes.SetSize(static_cast<uint32_t>(size));
  size_t read = 0;
  // Cleared so that an error left by some earlier call is not logged for this read. A read that
  // merely comes up short, say 90 of 100 bytes, may set no error and is then reported as EIO.
  errno = 0;
  if (!file->ReadAt(0, bytes.GetData(), bytes.GetSize(), &read) || read != size) {
    if (errno == 0) errno = EIO;
    LogFailure(function, "read file failed");
    return false;
  }
  static_cast<void>(file->Close());
  return true;
}

}  // namespace vaulder_app
