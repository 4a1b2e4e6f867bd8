/*
 * Frames input as a zlib stream without compressing it: a two-byte header, stored blocks, then an
 * Adler-32. Each pass of Write first empties the staged pieces (head, block data, tail) through
 * Drain, then copies input into block_; StageBlock turns a full or final block into staged pieces.
 * block_ holds both the bytes being gathered and those going out, so no input is copied in until
 * Drain reports everything gone.
 */
#include "engine/streams/stored_zlib_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/adler32.h"
#include "engine/serialization/byte_order.h"

namespace vaulder {

stored_zlib_writer::stored_zlib_writer() { block_.SetSize(kBlockBytes); }

namespace {

// Copies what fits of the staged bytes from `at` on into the stream's output room.
void Copy(z_stream& stream, const uint8_t* from, uint32_t length, uint32_t& at) {
  const uint32_t n = std::min(length - at, static_cast<uint32_t>(stream.avail_out));
  if (n == 0) return;
  std::memcpy(stream.next_out, from + at, n);
  stream.next_out += n;
  stream.avail_out -= n;
  stream.total_out += n;
  at += n;
}

}  // namespace

bool stored_zlib_writer::Drain(z_stream& stream) {
  Copy(stream, head_, head_length_, head_at_);
  if (head_at_ < head_length_) return false;
  Copy(stream, block_.GetData(), data_length_, data_at_);
  if (data_at_ < data_length_) return false;
  // Drain also runs while block_ is partly filled and nothing is staged. Without this test fill_
  // would drop to 0 and input already taken would be lost.
  if (data_length_ != 0) {
    // The staged block is out: block_ takes the next one.
    fill_ = 0;
    data_length_ = data_at_ = 0;
  }
  Copy(stream, tail_, tail_length_, tail_at_);
  return tail_at_ == tail_length_;
}

void stored_zlib_writer::StageBlock(bool last) {
  head_[0] = last ? 0x01 : 0x00;  // BFINAL, BTYPE 00 (stored)
  // The length and its complement: a full block of 4096 is stored as 00 10 FF EF.
  byte_order::store_le16(head_ + 1, static_cast<uint16_t>(fill_));
  byte_order::store_le16(head_ + 3, static_cast<uint16_t>(~fill_));
  head_length_ = 5;
  head_at_ = 0;
  data_length_ = fill_;
  data_at_ = 0;
  if (last) {
    byte_order::store_be32(tail_, adler_);
    tail_length_ = 4;
    tail_at_ = 0;
    ended_ = true;
  }
}

int stored_zlib_writer::Write(z_stream& stream, int flush) {
  for (;;) {
    if (!Drain(stream)) return Z_OK;
    if (ended_) return Z_STREAM_END;
    if (!started_) {
      // CMF 0x78 (deflate, 32 KiB window), FLG 0x01 (fastest level, check bits).
      head_[0] = 0x78;
      head_[1] = 0x01;
      head_length_ = 2;
      head_at_ = 0;
      started_ = true;
      continue;
    }
    const uint32_t take = std::min(kBlockBytes - fill_, static_cast<uint32_t>(stream.avail_in));
    if (take != 0) {
      std::memcpy(block_.GetData() + fill_, stream.next_in, take);
      adler_ = Adler32(adler_, stream.next_in, take);
      stream.next_in += take;
      stream.avail_in -= take;
      stream.total_in += take;
      fill_ += take;
    }
    // A full block is staged as not last, even when the input ends there: 4096 bytes give one full
    // block and an empty last one, 4112 bytes in all.
    if (fill_ == kBlockBytes) {
      StageBlock(false);
      continue;
    }
    if (stream.avail_in != 0) continue;
    if (flush != Z_FINISH) return Z_OK;
    StageBlock(true);
  }
}

}  // namespace vaulder
