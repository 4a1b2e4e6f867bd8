// Whole-file reads and replacements of the records' collection files (the inter-office
// "documents.dat", the export files of users and share groups), through platform::FileSystem
// so tests can make a write fail.
#ifndef APP_RECORDS_RECORD_FILES_H
#define APP_RECORDS_RECORD_FILES_H

#include <cstdint>
#include <filesystem>

#include "platform/file_system_interface.h"

class ClearBuffer;

namespace vaulder_app {

// Replaces `path` with `bytes`: written whole into a temporary file beside it (mode 0600,
// "<name>.tmp", one a failed earlier replacement left is deleted first), synced, renamed over
// `path`, the folder synced. False on failure, logged as "<function>: <step> failed - <error>";
// the earlier file at `path` is then as it was, and no temporary file is left.
[[nodiscard]] bool ReplaceFileWith(const std::filesystem::path& path, const ClearBuffer& bytes,
                                   const char* function, platform::FileSystem& files);

// Reads the whole file at `path` into `bytes`. A file larger than `limit` bytes is refused
// before anything is allocated ("<function>: file too large - N bytes"); other failures are
// logged as "<function>: <step> failed - <error>".
[[nodiscard]] bool ReadWholeFile(const std::filesystem::path& path, uint64_t limit,
                                 const char* function, platform::FileSystem& files,
                                 ClearBuffer& bytes);

}  // namespace vaulder_app

#endif  // APP_RECORDS_RECORD_FILES_H
