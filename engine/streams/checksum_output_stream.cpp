/*
 * Turns pushed bytes into the caller's checksum list, carrying one running adler32 across calls so
 * that values fall on block boundaries, not on chunk boundaries. The first two elements are
 * placeholders until the end of data, when the length is known.
 */
#include "engine/streams/checksum_output_stream.h"

#include <algorithm>

#include "engine/base/adler32.h"
#include "engine/base/fatal_error.h"

bool ChecksumOutputStream::AppendData(const uint8_t* bytes, uint32_t length, bool last) {
  if (!started_) {
    checksums_.assign(2, 0);
    started_ = true;
  }
  while (length != 0) {
    // Stops at the next block boundary: with 1,000,000 bytes already counted, at most 48,576 are
    // taken before a value is recorded.
    const uint32_t room = kChecksumBlock - static_cast<uint32_t>(length_ % kChecksumBlock);
    const uint32_t n = std::min(room, length);
    running_ = vaulder::Adler32(running_, bytes, n);
    length_ += n;
    bytes += n;
    length -= n;
    if (length_ % kChecksumBlock == 0) checksums_.push_back(running_);
  }
  if (last && length_ % kChecksumBlock != 0) {
    checksums_.push_back(running_);
    final_value_ = true;
  }
  return true;
}

bool ChecksumOutputStream::SetEndOfData() {
  if (!started_) {
    checksums_.assign({0, 0, 1});
  } else if (length_ % kChecksumBlock != 0 && !final_value_) {
    // The stream ended without marking a chunk as its last one.
    checksums_.push_back(running_);
  }
  if (checksums_.size() < 3) VAULDER_FATAL("ChecksumOutputStream::SetEndOfData");
  checksums_[0] = static_cast<uint32_t>(length_ >> 32);
  checksums_[1] = static_cast<uint32_t>(length_);
  return true;
}
