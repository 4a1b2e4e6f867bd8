// Reversible padding of key material to a multiple of a block size.
//
// The padded length is the smallest multiple of the block size B greater than the data
// length, so 1 to B bytes are always added:
//   - last data byte even: its lowest bit is set, then zero bytes follow;
//   - last data byte odd: the byte 0x80, then zero bytes follow;
//   - no data at all: the byte 0x80, then B - 1 zero bytes (unpads back to no data).
// Unpadding skips the trailing zero bytes; the last non-zero byte b then ends the data
// before b when b is even, and includes b with its lowest bit cleared when b is odd.
#ifndef QUILLON_CIPHER_PADDING_H
#define QUILLON_CIPHER_PADDING_H

#include <cstddef>
#include <cstdint>

namespace quillon::cipher {

// True for a block size the padding accepts: a non-zero multiple of 8.
[[nodiscard]] constexpr bool valid_pad_block_size(std::size_t block_size) {
  return block_size != 0 && block_size % 8 == 0;
}

[[nodiscard]] constexpr std::size_t padded_length(std::size_t length, std::size_t block_size) {
  return (length / block_size + 1) * block_size;
}

// Writes padded_length(length, block_size) bytes to out; in and out may be the same buffer.
// block_size must be valid.
void pad(const std::uint8_t* in, std::size_t length, std::size_t block_size, std::uint8_t* out);

// Writes the data to out (at most length bytes; in and out may be the same buffer) and its
// length to *out_length. False, writing nothing, when the length is not a multiple of 8 and
// the last byte is neither 0x00 nor 0x80, or when no byte is non-zero.
[[nodiscard]] bool unpad(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                         std::size_t* out_length);

// As unpad, but true only for the exact form pad() writes for block_size: the padding
// added is 1 to block_size bytes and fills the input to its length, and a marker byte 0x80
// follows a data byte that is odd (or no data at all). Where no MAC covers the padding,
// the lenient form would take many garbled last blocks for data of the right length.
[[nodiscard]] bool unpad_exact(const std::uint8_t* in, std::size_t length, std::size_t block_size,
                               std::uint8_t* out, std::size_t* out_length);

}  // namespace quillon::cipher

#endif  // QUILLON_CIPHER_PADDING_H
