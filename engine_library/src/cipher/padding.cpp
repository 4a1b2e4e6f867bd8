/*
 * Marks the end of the data in its last byte when that byte is even, and adds a byte 0x80 when it
 * is odd or there is no data. unpad() finds the mark by scanning back over zeros; unpad_exact()
 * first checks that the input is what pad() would write, then leaves the copying to unpad().
 */
#include "cipher/padding.h"

#include <cstring>

namespace quillon::cipher {

void pad(const std::uint8_t* in, std::size_t length, std::size_t block_size, std::uint8_t* out) {
  const std::size_t total = padded_length(length, block_size);
  // Copied before marking, so the bit is set in out and a separate input stays as it was.
  if (length != 0) std::memmove(out, in, length);
  std::size_t zeros_from = length;
  if (length != 0 && (out[length - 1] & 1) == 0) {
    out[length - 1] |= 1;
  } else {
    // total is greater than length, so this byte fits even for 7 bytes with block size 8, where no
    // zeros follow.
    out[length] = 0x80;
    zeros_from = length + 1;
  }
  std::memset(out + zeros_from, 0, total - zeros_from);
}

bool unpad(const std::uint8_t* in, std::size_t length, std::uint8_t* out, std::size_t* out_length) {
  if (length == 0) return false;
  const std::uint8_t last = in[length - 1];
  if (length % 8 != 0 && last != 0x00 && last != 0x80) return false;
  std::size_t end = length;
  while (end != 0 && in[end - 1] == 0) --end;
  if (end == 0) return false;
  const std::uint8_t b = in[end - 1];
  const std::size_t data_length = (b & 1) ? end : end - 1;
  if (data_length != 0) std::memmove(out, in, data_length);
  if (b & 1) out[data_length - 1] = static_cast<std::uint8_t>(b & 0xFE);
  *out_length = data_length;
  return true;
}

bool unpad_exact(const std::uint8_t* in, std::size_t length, std::size_t block_size,
                 std::uint8_t* out, std::size_t* out_length) {
  if (!valid_pad_block_size(block_size) || length == 0 || length % block_size != 0) return false;
  std::size_t end = length;
  while (end != 0 && in[end - 1] == 0) --end;
  if (end == 0) return false;
  const std::uint8_t b = in[end - 1];
  // An even last non-zero byte is the marker: pad() writes only 0x80, and only after an odd
  // data byte (an even one would have had its lowest bit set instead).
  const bool marker = (b & 1) == 0;
  if (marker && (b != 0x80 || (end >= 2 && (in[end - 2] & 1) == 0))) return false;
  const std::size_t data_length = marker ? end - 1 : end;
  // Refuses surplus blocks: with block size 16, 7 data bytes pad to 16 bytes, so an input of 32
  // fails.
  if (padded_length(data_length, block_size) != length) return false;
  return unpad(in, length, out, out_length);
}

}  // namespace quillon::cipher
