/*
 * Computes or verifies a running checksum list for an open file. The public function checks its
 * precondition, owns the read buffer and sends the closing progress message, while the inner
 * routine rewinds, handles the two size entries and then reads block by block. Both modes share
 * one loop, which either appends each entry or compares it with the given list.
 */
#include "security_tools/checksum/file_checksum.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/base/adler32.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/base/throttled_post.h"
#include "platform/file_system.h"

namespace vaulder {

namespace {

void Post(platform::MessageTarget* window, uintptr_t wparam, intptr_t lparam) {
  if (window != nullptr) ThrottledPostMessage(window, kChecksumProgressMessage, wparam, lparam);
}

bool Rewind(int fd) {
  int64_t position = 0;
  if (platform::Seek(fd, 0, SEEK_SET, &position)) return true;
  WriteLogLine(StringPrintf("file_checksum: FileSeek error %d", errno));
  return false;
}

bool Run(int fd, std::vector<uint32_t>* list, bool verify, platform::MessageTarget* window,
         const std::atomic<bool>* stop, bool* changed, uint8_t* buffer) {
  if (!Rewind(fd)) return false;
  int64_t signed_size = 0;
  if (!platform::FileSize(fd, &signed_size)) {
    WriteLogLine(StringPrintf("file_checksum: GetFileLength error %d", errno));
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(signed_size);
  // The size is split over two entries: 5 GiB gives high 1 and low 0x40000000.
  const uint32_t high = static_cast<uint32_t>(size >> 32);
  const uint32_t low = static_cast<uint32_t>(size);
  if (!verify) {
    list->push_back(high);
    list->push_back(low);
  } else if (list->size() < 2 || (*list)[0] != high || (*list)[1] != low ||
             (list->size() < 3 && size != 0)) {
    *changed = true;
    return true;
  }

  // Rounds up, so 600000 bytes make three blocks, and an empty file makes none and skips the loop.
  const uint64_t blocks = size / kChecksumBlockSize + (size % kChecksumBlockSize != 0 ? 1 : 0);
  uint32_t adler = 1;
  uint64_t done = 0;
  size_t next_entry = 2;
  for (uint64_t i = 0; i < blocks; ++i) {
    if (stop != nullptr && stop->load()) return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChecksumBlockSize, size - done));
    size_t got = 0;
    if (!platform::ReadFully(fd, buffer, want, &got) || got != want) {
      WriteLogLine(StringPrintf("file_checksum: ReadFile error %d", got != want ? 0 : errno));
      return false;
    }
    adler = Adler32(adler, buffer, want);
    done += want;
    // An entry falls due every fourth block and at the last one. For 1048577 bytes that is after
    // blocks 3 and 4, counted from 0; a file of exactly 1 MiB meets both conditions at once and
    // gets one entry. The sum is not reset between entries.
    if (done % kChecksumEntryBytes == 0 || i + 1 == blocks) {
      if (!verify) {
        list->push_back(adler);
      } else if (next_entry >= list->size() || (*list)[next_entry] != adler) {
        *changed = true;
        return true;
      }
      ++next_entry;
    }
    Post(window, static_cast<uintptr_t>(i), static_cast<intptr_t>(blocks));
  }
  return Rewind(fd);
}

}  // namespace

bool file_checksum(int fd, std::vector<uint32_t>* list, bool verify,
                   platform::MessageTarget* progress_window, const std::atomic<bool>* stop,
                   bool* changed) {
  *changed = false;
  if (!verify && !list->empty()) VAULDER_FATAL("file_checksum");
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChecksumBlockSize]);
  const bool result = Run(fd, list, verify, progress_window, stop, changed, buffer.get());
  // Wipes the file's content from memory before the buffer is freed; a plain memset here could be
  // optimised away.
  explicit_bzero(buffer.get(), kChecksumBlockSize);
  Post(progress_window, static_cast<uintptr_t>(-1), -1);
  return result;
}

}  // namespace vaulder
