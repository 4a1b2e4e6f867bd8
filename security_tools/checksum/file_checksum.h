// Running adler32 checksums of a file, to tell quickly whether a work file changed.
#ifndef SECURITY_TOOLS_CHECKSUM_FILE_CHECKSUM_H
#define SECURITY_TOOLS_CHECKSUM_FILE_CHECKSUM_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/message_target.h"

namespace vaulder {

// Window message of the checksum's progress: wParam the block just read and lParam the number
// of blocks; both -1 when the run ends, however it ends.
constexpr uint32_t kChecksumProgressMessage = 1025;
constexpr uint32_t kChecksumBlockSize = 262144;
constexpr uint32_t kChecksumEntryBytes = 1048576;

// The checksum list:
//   [0] file size, high 32 bits   [1] file size, low 32 bits
//   [2..] the adler32 (RFC 1950 section 8.2, starting at 1) of the file's bytes from the start,
//         taken after every 1 MiB and after the last block, in file order.
//
// Reads the open file `fd` from offset 0 in blocks of 256 KiB and leaves its position at 0.
// Compute mode (*verify false) appends the list to `list`, which must be empty (a broken
// invariant otherwise). Verify mode compares with `list` and sets *changed at the first
// difference (a size, a missing or a different entry); that is still a completed run. An
// empty file whose list is its two size entries is unchanged.
// False on a seek, size or read error (logged) or when `stop` was set before a block.
// `progress_window` may be none; it receives only posted messages. Any one thread.
[[nodiscard]] bool file_checksum(int fd, std::vector<uint32_t>* list, bool verify,
                                 platform::MessageTarget* progress_window,
                                 const std::atomic<bool>* stop, bool* changed);

}  // namespace vaulder

#endif  // SECURITY_TOOLS_CHECKSUM_FILE_CHECKSUM_H
