/*
 * Frames a piece behind its total length and checksum, and undoes this by checking the cheap
 * length fields before summing the bytes.
 */
#include "engine/transport/unencrypted_package.h"

#include <cstring>

#include "engine/base/adler32.h"
#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"

namespace vaulder {
uint32_t wrap_unencrypted_package(const uint8_t* piece, uint32_t length, uint8_t* out) {
  const uint32_t total = length + kUnencryptedPackageOverhead;
  vaulder::byte_order::store_le32(out, total);
  vaulder::byte_order::store_le32(out + 4, Adler32(1, piece, length));
  // The regions must not overlap, as memcpy requires.
  std::memcpy(out + kUnencryptedPackageOverhead, piece, length);
  return total;
}

bool unwrap_unencrypted_package(const uint8_t* package, uint32_t length, const uint8_t*& piece,
                                uint32_t& piece_length) {
  // Eight bytes, an empty piece, are refused too; nine is the minimum, so both header loads stay
  // in bounds.
  if (length <= kUnencryptedPackageOverhead) {
    vaulder::WriteLogLine("unwrap_unencrypted_package: invalid package");
    return false;
  }
  if (vaulder::byte_order::load_le32(package) != length) {
    vaulder::WriteLogLine("unwrap_unencrypted_package: invalid package size");
    return false;
  }
  // Both outputs are set before the checksum is compared, so they mean something only when the
  // result is true.
  piece = package + kUnencryptedPackageOverhead;
  piece_length = length - kUnencryptedPackageOverhead;
  if (vaulder::byte_order::load_le32(package + 4) != Adler32(1, piece, piece_length)) {
    vaulder::WriteLogLine("unwrap_unencrypted_package: invalid package checksum");
    return false;
  }
  return true;
}

}  // namespace vaulder
