// The archive builder: the archive program followed by a password-protected archive of the
// chosen files, written on the archive wizard's save thread.
#ifndef APP_BACKUP_SELF_EXTRACTING_ARCHIVE_H
#define APP_BACKUP_SELF_EXTRACTING_ARCHIVE_H

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/backup/archive_resources.h"
#include "archive_format/archive_file_system.h"
#include "archive_format/passphrase_keys.h"

class ObfuscatedString;

namespace vaulder_app {

class EnginePort;

// Everything one archive is made of. The builder reads it on the save thread; the GUI thread
// touches nothing of it but the cancel flag until the thread has ended.
struct SelfExtractingArchiveJob {
  std::string output_path;
  std::string user_name;
  std::vector<std::string> files;            // full paths, in order
  const ObfuscatedString* phrase = nullptr;  // its UTF-8 bytes; empty: no secret phrase
  const std::atomic<bool>* cancel = nullptr;
  // The archive's random bytes (EngineRandomBytes); answers false when it has none.
  vaulder::archive::random_bytes_callback random;
  ExtractorProvider extractor;
  // The two backgrounds as bitmap files (ArchiveBackgroundFile, drawn on the GUI thread).
  std::vector<uint8_t> main_background;
  std::vector<uint8_t> password_background;
  // Each failure's text, on the save thread: the writer's error kinds and "Failed to load
  // archive resource". Neither a failure of the random bytes nor cancellation says anything.
  std::function<void(const std::string& text)> report;
  // Test seams: the key derivation's clock (empty: the steady clock), the moment named in
  // the first description (empty: now), the file system.
  vaulder::archive::tick_callback tick;
  std::function<std::time_t()> now;
  vaulder::archive::archive_file_system* file_system = nullptr;  // null: POSIX
};

// Writes the archive: the program (exactly kExtractorSize bytes), the user-interface block of
// the two backgrounds, the descriptions "Created <date> - <time>", "by <user>" and "<n> file(s)",
// and each file under its name with an empty text, into a new file beside `output_path` that
// replaces it only once complete. True when the archive was written.
bool WriteSelfExtractingArchive(const SelfExtractingArchiveJob& job);

// The archive's random bytes from the engine client through `port`; false without a port or
// when the engine has none.
vaulder::archive::random_bytes_callback EngineRandomBytes(EnginePort* port);

// The three descriptions of an archive of `file_count` files by `user_name` made at `when`.
std::vector<std::string> ArchiveDescriptions(std::time_t when, const std::string& user_name,
                                             std::size_t file_count);

}  // namespace vaulder_app

#endif  // APP_BACKUP_SELF_EXTRACTING_ARCHIVE_H
