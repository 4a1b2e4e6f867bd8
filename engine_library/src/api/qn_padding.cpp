// QN_pad and QN_unpad: the reversible padding of cipher/padding.h.
#include "cipher/padding.h"
#include "core/export_guard.h"
#include "quillon.h"

extern "C" {

// Checks: block size not a non-zero multiple of 8 (7), then null input of non-zero length,
// null output or null length (4097).
QN_API int32_t QN_pad(uint32_t block_size, const uint8_t* in, uint32_t length, uint8_t* out,
                      uint32_t* out_length) {
  return quillon::core::guarded([&]() -> std::int32_t {
    if (!quillon::cipher::valid_pad_block_size(block_size)) return QN_BAD_ARGUMENT;
    if ((in == nullptr && length != 0) || out == nullptr || out_length == nullptr) {
      return QN_NULL_POINTER;
    }
    const std::size_t padded = quillon::cipher::padded_length(length, block_size);
    if (padded > UINT32_MAX) return QN_BAD_ARGUMENT;
    quillon::cipher::pad(in, length, block_size, out);
    *out_length = static_cast<std::uint32_t>(padded);
    return QN_OK;
  });
}

// Checks: null input of non-zero length, null output or null length (4097); then a length
// that is not a multiple of 8 unless the last byte is 0x00 or 0x80, or data without a
// non-zero byte (7).
QN_API int32_t QN_unpad(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* out_length) {
  return quillon::core::guarded([&]() -> std::int32_t {
    if ((in == nullptr && length != 0) || out == nullptr || out_length == nullptr) {
      return QN_NULL_POINTER;
    }
    std::size_t data_length = 0;
    if (!quillon::cipher::unpad(in, length, out, &data_length)) return QN_BAD_ARGUMENT;
    *out_length = static_cast<std::uint32_t>(data_length);
    return QN_OK;
  });
}

}  // extern "C"
