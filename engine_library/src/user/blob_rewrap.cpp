#include "user/blob_rewrap.h"

#include <cstring>

#include "cipher/key_wrap.h"
#include "core/callbacks.h"
#include "mac/pbkdf2.h"
#include "quillon.h"
#include "random/session_random.h"
#include "user/user_blob.h"

namespace qn::user {
namespace {

constexpr std::uint32_t kIterations = 1024;
constexpr std::size_t kCounterRoom = 4;

// A zeroed working block from the callback table, wiped when it goes out of scope.
class Scratch {
 public:
  explicit Scratch(std::size_t size)
      : size_(size == 0 ? 1 : size),
        bytes_(static_cast<std::uint8_t*>(core::allocate_zeroed(size_))) {}
  ~Scratch() {
    if (bytes_ != nullptr) core::release(bytes_, size_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  [[nodiscard]] std::uint8_t* get() const { return bytes_; }

 private:
  std::size_t size_;
  std::uint8_t* bytes_;
};

// Exactly n bytes from the session's generator: a draw whose value has leading zero bytes
// reports fewer, and is drawn again.
std::int32_t draw_salt(QN_Session& session, std::uint8_t* out, std::size_t n) {
  if (n == 0) return QN_OK;
  for (;;) {
    std::uint32_t count = 0;
    const std::int32_t status = quillon::random::session_random_bits(
        session, static_cast<std::uint32_t>(8 * n), out, &count);
    if (status != QN_OK || count == n) return status;
  }
}

// Unwraps (decrypt true) or wraps the n data blocks of `buffer` (8 (n + 1) bytes) in place
// with the first wrap_key_length bytes of `key`. False when the integrity value does not
// match on unwrapping; any other failure of the cipher set-up as its status.
std::int32_t wrap_in_place(std::uint8_t size_code, const std::uint8_t* key, bool decrypt,
                           std::uint8_t* buffer, std::size_t n) {
  cipher::WrapCipher wrapper;
  std::int32_t status = wrapper.init(size_code, key, wrap_key_length(size_code), decrypt);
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
  Scratch blocks(header.wrapped_length);
  if (blocks.get() == nullptr) return QN_NO_RESOURCE;
  std::memcpy(blocks.get(), header.wrapped, header.wrapped_length);
  if (const std::int32_t s =
          wrap_in_place(header.size_code, session.recovered_blob_key, true, blocks.get(), n);
      s != QN_OK) {
    return s;
  }

  // salt_and_counter: the new salt, then room for PBKDF2's block counter.
  Scratch salt(header.salt_length + kCounterRoom);
  Scratch password(request.passphrase_length + request.user_id_length);
  if (salt.get() == nullptr || password.get() == nullptr) return QN_NO_RESOURCE;
  if (const std::int32_t s = draw_salt(session, salt.get(), header.salt_length); s != QN_OK) {
    return s;
  }
  std::memcpy(password.get(), request.passphrase, request.passphrase_length);
  std::memcpy(password.get() + request.passphrase_length, request.user_id, request.user_id_length);
  std::uint8_t blob_key[kBlobKeyLength];
  if (!mac::pbkdf2(header.hash_id, password.get(),
                   request.passphrase_length + request.user_id_length, salt.get(),
                   header.salt_length, kIterations, blob_key, kBlobKeyLength,
                   [](void*) { core::yield(); })) {
    return QN_BAD_ARGUMENT;
  }
  const std::int32_t status = wrap_in_place(header.size_code, blob_key, false, blocks.get(), n);
  explicit_bzero(blob_key, sizeof(blob_key));
  if (status != QN_OK) return status;
  out[0] = request.blob[0];
  out[1] = static_cast<std::uint8_t>(header.salt_length);
  std::memcpy(out + kBlobHeaderLength, salt.get(), header.salt_length);
  std::memcpy(out + kBlobHeaderLength + header.salt_length, blocks.get(), header.wrapped_length);
  return QN_OK;
}

}  // namespace qn::user
