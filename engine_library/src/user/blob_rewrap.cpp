#include "user/blob_rewrap.h"

#include <cstring>

#include "cipher/key_wrap.h"
#include "core/method_tables.h"
#include "pk/session_random.h"
#include "quillon.h"
#include "user/blob_key.h"
#include "user/user_blob.h"

namespace quillon::user {
namespace {

// Unwraps (decrypt true) or wraps the n data blocks of `buffer` (8 (n + 1) bytes) in place
// with the first core::key_length(size_code) bytes of `key`. False when the integrity value does
// not match on unwrapping; any other failure of the cipher set-up as its status.
std::int32_t wrap_in_place(std::uint8_t size_code, const std::uint8_t* key, bool decrypt,
                           std::uint8_t* buffer, std::size_t n) {
  cipher::WrapCipher wrapper;
  std::int32_t status = wrapper.init(size_code, key, core::key_length(size_code), decrypt);
  if (status == QN_OK) {
    if (!decrypt) {
      cipher::wrap_blocks(wrapper, nullptr, buffer, n);
    } else if (!cipher::unwrap_blocks(wrapper, nullptr, buffer, n)) {
      status = QN_UNWRAP_INTEGRITY_MISMATCH;
    }
  }
  wrapper.wipe();
  return status;
}

}  // namespace

std::int32_t rewrap_with_recovered_key(QN_Session& session, const RewrapRequest& request,
                                       std::uint8_t* out) {
  BlobHeader header{};
  if (const std::int32_t s = parse_blob_header(request.blob, request.blob_length, &header);
      s != QN_OK) {
    return s;
  }
  // The wrapped part is unwrapped and wrapped again as it stands, padding included.
  const std::size_t n = header.wrapped_length / cipher::kWrapBlockSize - 1;
  SecretBlock blocks(header.wrapped_length);
  if (blocks.get() == nullptr) return QN_NO_RESOURCE;
  std::memcpy(blocks.get(), header.wrapped, header.wrapped_length);
  if (const std::int32_t s =
          wrap_in_place(header.size_code, session.recovered_blob_key, true, blocks.get(), n);
      s != QN_OK) {
    return s;
  }

  const Password password(request.passphrase, static_cast<std::uint32_t>(request.passphrase_length),
                          request.user_id, static_cast<std::uint32_t>(request.user_id_length));
  if (!password.valid()) return QN_BAD_ARGUMENT;
  std::uint8_t salt[kMaxSaltLength];
  if (const std::int32_t s = quillon::pk::session_random_bytes(session, salt, header.salt_length);
      s != QN_OK) {
    return s;
  }
  std::uint8_t blob_key[kBlobKeyLength];
  if (const std::int32_t s =
          derive_blob_key(password, salt, header.salt_length, header.hash_id, blob_key);
      s != QN_OK) {
    return s;
  }
  const std::int32_t status = wrap_in_place(header.size_code, blob_key, false, blocks.get(), n);
  explicit_bzero(blob_key, sizeof(blob_key));
  if (status != QN_OK) return status;
  out[0] = request.blob[0];
  out[1] = static_cast<std::uint8_t>(header.salt_length);
  std::memcpy(out + kBlobHeaderLength, salt, header.salt_length);
  std::memcpy(out + kBlobHeaderLength + header.salt_length, blocks.get(), header.wrapped_length);
  return QN_OK;
}

}  // namespace quillon::user
