// The file container the file streams write and read: a version's data with its inner
// metadata kept next to it.
//
//   offset   width  field
//   0        8      u64 little-endian trailer offset: the file offset of the metadata size
//   8        n      the data
//   8 + n    4      u32 little-endian metadata size M
//   12 + n   M      the metadata
//
// The metadata ends the file: its length is n + M + 12.
#ifndef ENGINE_STREAMS_FILE_CONTAINER_H
#define ENGINE_STREAMS_FILE_CONTAINER_H

#include <cstdint>

namespace vaulder {

inline constexpr uint32_t kContainerHeaderSize = 8;
inline constexpr uint32_t kContainerMetadataSizeField = 4;
// Metadata travels in server messages, which are at most this long.
inline constexpr uint32_t kLargestContainerMetadata = 0x4000000;

// Checks a trailer read from a file of `file_length` bytes: the trailer offset must lie
// after the header, and the metadata size field with M bytes of metadata must end the file.
// Gives the data length; false with the reason otherwise.
[[nodiscard]] bool CheckContainerTrailer(uint64_t file_length, uint64_t trailer_offset,
                                         uint32_t metadata_size, uint64_t& data_length,
                                         const char*& reason);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_FILE_CONTAINER_H
