/*
 * Prepares the place a file stream writes to: the parent folder first, then the file itself, with
 * failures turned into log lines.
 */
#include "engine/streams/stream_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/streams/stream_path.h"

namespace vaulder {

void LogFileFailure(const char* function, const char* what) {
  vaulder::WriteLogLine(std::string(function) + ": " + what + " - " + vaulder::GetLastErrorText());
}

void CreateFolderOf(const std::string& path, bool secure, const char* function) {
  const std::string folder = GetPathFolder(path);
  // Empty for a bare name and for "/name": there is no folder to make.
  if (folder.empty()) return;
  if (secure && !CreateNewDirectory(folder)) {
    LogFileFailure(function, "create secure directory failed");
  } else if (!secure && !EnsureDirectory(folder)) {
    LogFileFailure(function, "create directory failed");
  }
}

int CreateNewFile(const std::string& path, bool secure) {
  const mode_t mode =
      secure ? S_IRUSR | S_IWUSR : S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
  // O_EXCL makes an existing entry an error instead of truncating it; O_CLOEXEC keeps the
  // descriptor out of programs started by exec.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace vaulder
