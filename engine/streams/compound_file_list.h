// The compound file list: the metadata that describes the files of a compound stream, whose
// bytes are the listed files' contents concatenated in list order.
//
//   list   = type version *entry
//   type   = u8 2        version = u8 0
//   entry  = size read-only name
//   size   = varint (u64): the file's length in bytes
//   read-only = u8: 1 when the file was read-only, else 0
//   name   = the file's name relative to the base folder, '\'-joined, then one zero byte
//
// Varints are the big-endian base-128 numbers of stream_varint.h.
#ifndef ENGINE_STREAMS_COMPOUND_FILE_LIST_H
#define ENGINE_STREAMS_COMPOUND_FILE_LIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/secure/clear_buffer.h"

namespace vaulder {

inline constexpr uint8_t kCompoundFileListType = 2;

struct compound_file_entry {
  uint64_t size = 0;
  bool read_only = false;
  std::string name;  // as stored: '\'-joined
};

void BuildCompoundFileList(const std::vector<compound_file_entry>& entries, ClearBuffer& out);

// Reads a list. False with the reason for a block that is too short, of another type or
// version, an entry that runs past the block, or sizes whose sum passes 64 bits. Names are
// not checked here (RelativeNameToPath does that).
[[nodiscard]] bool ParseCompoundFileList(const uint8_t* bytes, uint32_t length,
                                         std::vector<compound_file_entry>& entries,
                                         const char*& reason);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_COMPOUND_FILE_LIST_H
