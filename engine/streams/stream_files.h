// File creation and failure logging shared by the file streams.
#ifndef ENGINE_STREAMS_STREAM_FILES_H
#define ENGINE_STREAMS_STREAM_FILES_H

#include <string>

namespace vaulder {

// Logs "<function>: <what> - <system error text>".
void LogFileFailure(const char* function, const char* what);

// Creates the folder that will hold `path` with its missing parents (0700 each with `secure`,
// else ordinary permissions). A failure is logged under `function` and otherwise left to show
// up when the file is created.
void CreateFolderOf(const std::string& path, bool secure, const char* function);

// Creates `path` for writing only when nothing exists there, never through a symbolic link:
// 0600 with `secure`, else 0666 less the umask. The descriptor, or -1 with errno set.
int CreateNewFile(const std::string& path, bool secure);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_STREAM_FILES_H
