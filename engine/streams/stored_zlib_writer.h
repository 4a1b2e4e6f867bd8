// A zlib stream (RFC 1950) of stored deflate blocks (RFC 1951 section 3.2.4) of a fixed size,
// written without zlib: for data that does not compress. Every inflater reads it. Its bytes
// depend on the input alone, never on how the input or the output room was cut, so a stream
// built again with other chunk sizes is the same byte for byte (zlib's own level 0 cuts its
// blocks by the output room it is given).
#ifndef ENGINE_STREAMS_STORED_ZLIB_WRITER_H
#define ENGINE_STREAMS_STORED_ZLIB_WRITER_H

#include <zlib.h>

#include <cstdint>

#include "engine/secure/clear_buffer.h"

namespace vaulder {

class stored_zlib_writer {
 public:
  // Input bytes per block but the last. Small, so that a chunk's worth of input gives a
  // chunk's worth of output at once (a block is written only when it is full) for any chunk
  // size of 4 KiB or more; 5 bytes per block is 0.12% more.
  static constexpr uint32_t kBlockBytes = 4096;

  stored_zlib_writer();

  // deflate's contract on `stream`'s next_in, avail_in, total_in, next_out, avail_out and
  // total_out: takes what input the blocks can hold, writes what output fits, and with
  // Z_FINISH ends the stream once the input is taken. Answers Z_STREAM_END once the whole
  // stream has been written, Z_OK before.
  int Write(z_stream& stream, int flush);

 private:
  // Copies the staged bytes that fit; true when none are left.
  bool Drain(z_stream& stream);
  void StageBlock(bool last);

  ClearBuffer block_;     // the block being filled (kBlockBytes)
  uint32_t fill_ = 0;     // input bytes in block_
  uint8_t head_[5] = {};  // the zlib header or the staged block's header
  uint32_t head_length_ = 0;
  uint32_t head_at_ = 0;
  uint32_t data_length_ = 0;  // the staged block's bytes in block_
  uint32_t data_at_ = 0;
  uint8_t tail_[4] = {};  // the check, after the last block
  uint32_t tail_length_ = 0;
  uint32_t tail_at_ = 0;
  uint32_t adler_ = 1;
  bool started_ = false;
  bool ended_ = false;  // the last block and the check are staged
};

}  // namespace vaulder

#endif  // ENGINE_STREAMS_STORED_ZLIB_WRITER_H
