// The file name an archive's entry is proposed under: names come from the archive, which
// anyone may have written.
#ifndef ARCHIVE_FORMAT_ENTRY_FILE_NAME_H
#define ARCHIVE_FORMAT_ENTRY_FILE_NAME_H

#include <string>
#include <string_view>

namespace vaulder::archive {

// The part after the last '/' or '\', without control characters (bytes below 0x20 and
// 0x7f); an empty result, "." or ".." becomes "file". The result is never a path, so a save
// dialog proposing it stays in its own folder.
[[nodiscard]] std::string entry_file_name(std::string_view name);

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_ENTRY_FILE_NAME_H
