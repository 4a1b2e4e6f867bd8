// SecureFileWipe: overwrites a file in place, gives it three random names and deletes it.
#ifndef SECURITY_TOOLS_WIPE_SECURE_FILE_WIPE_H
#define SECURITY_TOOLS_WIPE_SECURE_FILE_WIPE_H

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/file_system_interface.h"
#include "platform/manual_reset_event.h"
#include "platform/message_target.h"
#include "platform/wipe_file_hooks.h"

class SecureWipePRNG;

// Result codes of the file operations.
constexpr int32_t kWipeSucceeded = 0;
// Overwritten and deleted, but the file system writes overwrites to new blocks (copy on write),
// so the old content may survive on the disk.
constexpr int32_t kWipeCopyOnWrite = 3;
constexpr int32_t kWipeAborted = 4;
constexpr int32_t kWipeNotFound = -1;
constexpr int32_t kWipeIsFolder = -3;
constexpr int32_t kWipeFailed = -5;

// Window message of the wipe's progress: wParam 0..1000 in steps of 20, lParam 0.
constexpr uint32_t kWipeProgressMessage = 4029;

constexpr int32_t kWipeMethodDoD = 1;           // 0x55, 0xAA, random (DoD 5220.22-M)
constexpr int32_t kWipeMethodPseudorandom = 3;  // one random pass

// The settings and state of one wipe run; the secure-delete worker fills the settings before
// each file. Only a regular file with a single link is ever opened for overwriting: links,
// folders, FIFOs, devices and sockets are refused before anything changes, and the file is
// opened without following a link. While it is overwritten the wipe holds a write lease, so a
// file open anywhere else is refused ("may be open") and nobody opens it under the wipe.
class SecureFileWipe {
 public:
  // After each operation: the result text; "Secure Delete successful." on success.
  std::string message_text;
  // Shows the error box of a failed file ("Error: ..." titled "Vaulder Secure Delete"); empty
  // when the run has no owner window.
  std::function<void(const std::string& title, const std::string& text)> owner_window;
  platform::MessageTarget* progress_window = nullptr;  // may be none
  int32_t method = kWipeMethodDoD;
  int32_t repetitions = 1;
  SecureWipePRNG* generator = nullptr;
  bool show_errors = false;
  platform::ManualResetEvent* abort_event = nullptr;  // may be none
  // Progress state of the file being wiped.
  uint64_t tick_size = 1;
  int64_t bytes_left = 0;
  int32_t ticks = 0;

  // The system seams; tests replace them.
  platform::WipeFileHooks* hooks = &platform::GetWipeFileHooks();
  platform::FileSystem* file_system = &platform::GetLinuxFileSystem();

  // The worker's entry point: a result code, the text in message_text.
  [[nodiscard]] int32_t WipeFile(const std::string& file_name);

  // The pass writers: `length` bytes from `offset` of the open file, each pass written in
  // pieces of at most 262,144 bytes and synced to the disk, the whole scheme `repetitions`
  // times. 0, 4 (aborted) or -5.
  [[nodiscard]] int32_t OverwriteDoD(int fd, uint64_t offset, uint64_t length);
  [[nodiscard]] int32_t OverwritePseudorandom(int fd, uint64_t offset, uint64_t length);

 private:
  [[nodiscard]] int32_t SecureDelete(const std::string& file_name, int path_fd,
                                     const struct stat& info, bool* copy_on_write);
  [[nodiscard]] int32_t OverwriteFile(int fd, uint64_t size);
  // Each repetition writes one pass per pattern (a byte, or -1 for the generator's bytes).
  [[nodiscard]] int32_t OverwritePasses(int fd, uint64_t offset, uint64_t length,
                                        std::initializer_list<int> patterns);
  [[nodiscard]] int32_t OverwriteWithMethod(int fd, uint64_t offset, uint64_t length);
  [[nodiscard]] int32_t WritePass(int fd, uint64_t offset, uint64_t length, int pattern,
                                  uint8_t* buffer, size_t buffer_size);
  [[nodiscard]] int32_t RenameAndDelete(const std::string& file_name);
  void Fail(std::string text);
  void Progress(uint64_t written);
  void PostProgress(uintptr_t value);
};

#endif  // SECURITY_TOOLS_WIPE_SECURE_FILE_WIPE_H
