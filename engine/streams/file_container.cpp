/*
 * Checks a container's trailer fields against the file length and derives the data length from
 * them.
 */
#include "engine/streams/file_container.h"

namespace vaulder {

bool CheckContainerTrailer(uint64_t file_length, uint64_t trailer_offset, uint32_t metadata_size,
                           uint64_t& data_length, const char*& reason) {
  // Testing the offset against the length first keeps the unsigned subtractions from wrapping.
  if (trailer_offset < kContainerHeaderSize || trailer_offset > file_length ||
      file_length - trailer_offset < kContainerMetadataSizeField) {
    reason = "invalid trailer offset";
    return false;
  }
  if (metadata_size > kLargestContainerMetadata ||
      file_length - trailer_offset - kContainerMetadataSizeField != metadata_size) {
    reason = "invalid metadata size";
    return false;
  }
  // A trailer offset of 108 gives 100 data bytes.
  data_length = trailer_offset - kContainerHeaderSize;
  return true;
}

}  // namespace vaulder
