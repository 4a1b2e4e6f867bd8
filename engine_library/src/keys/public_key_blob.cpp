/*
 * Checks a public key blob and returns a view of it: key_part points into the caller's bytes,
 * which must outlive the result.
 */
#include "keys/public_key_blob.h"

#include "core/byte_order.h"
#include "core/method_tables.h"
#include "quillon.h"

namespace quillon::keys {

std::int32_t parse_public_key_blob(const std::uint8_t* blob, std::size_t length,
                                   PublicKeyBlob* out) {
  if (blob == nullptr || length < 1) return QN_BAD_ARGUMENT;
  const std::uint32_t method = blob[0];
  const std::uint32_t part = core::public_key_part_length(method);
  // For 2048-bit RSA the part is 262 bytes, so the blob needs 263. The length is at least 1 here,
  // so the subtraction cannot wrap.
  if (part == 0 || length - 1 < part) return QN_BAD_ARGUMENT;
  if (core::method_family(method) == core::kFamilyRsa &&
      core::load_le16(blob + 1 + kRsaModulusLengthOffset) != part - kRsaModulusOffset) {
    return QN_BAD_ARGUMENT;
  }
  *out = PublicKeyBlob{method, blob + 1, part};
  return QN_OK;
}

}  // namespace quillon::keys
