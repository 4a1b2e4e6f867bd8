// The Init / Update / Finalize exports shared by the AES and triple DES cipher contexts.
//
// A context holds the cipher's key schedule (nothing else of the key: changing or deleting
// the key slot afterwards does not affect it), the chaining value and the mode. The table
// does not record the direction a context was opened for; the caller keeps them apart.
//
// Check order. Init: session in use (33), key slot in use (33), active (-20), role 'U'
// (-10), key bytes present (4097), key length (7), mode 0 or 1 (7); in CBC the IV (4097) and
// its length (7); the out handle (4097); then the context, its handle and what the key slot
// keeps of its key (-6). Update:
// session (33), handle (33), active (-20), role (-10), input pointer, length a multiple of
// the block (7), length pointer (4097), room (-21 with the length), output pointer.
// Finalize: session (33), handle (33), active (-20), role (-10).
#ifndef QUILLON_API_BLOCK_CIPHER_EXPORTS_H
#define QUILLON_API_BLOCK_CIPHER_EXPORTS_H

#include <cstdint>
#include <cstring>

#include "core/export_guard.h"
#include "core/session_check.h"
#include "quillon.h"

namespace quillon::api {

template <class Cipher, std::size_t BlockSize>
struct BlockCipherContext {
  Cipher cipher;
  std::uint8_t chain[BlockSize];
  std::uint8_t mode;
};

// Traits provide: Context, kBlockSize, kTable (the session's handle table),
// key_length_ok(n), iv_length_ok(n), init(context, decrypt, keys, key_slot, key, key_length)
// -> status (keys and key_slot: the table and slot the key bytes come from; QN_NO_RESOURCE
// when memory for what the slot keeps of its key ran out),
// process(context, decrypt, in, out, blocks), and null_input_status(decrypt) and
// null_output_status(decrypt).
template <class Traits>
struct BlockCipherExports {
  using Context = typename Traits::Context;

  static std::int32_t init(bool decrypt, std::int32_t session, std::int32_t mode,
                           std::int32_t key_slot, const std::uint8_t* iv, std::uint32_t iv_length,
                           std::uint32_t* handle) {
    return core::guarded([&]() -> std::int32_t {
      auto check = core::SessionCheck(session).key_slot(key_slot).active().role(QN_ROLE_USER);
      if (!check) return check.status();
      QN_Session& s = check.session();
      const std::uint8_t* key = s.keys.bytes(key_slot);
      const std::uint32_t key_length = s.keys.length(key_slot);
      const bool cbc = mode == QN_MODE_CBC;
      check.not_null(key)
          .require(Traits::key_length_ok(key_length), QN_BAD_ARGUMENT)
          .require(mode == QN_MODE_ECB || cbc, QN_BAD_ARGUMENT);
      if (cbc) check.not_null(iv).require(Traits::iv_length_ok(iv_length), QN_BAD_ARGUMENT);
      check.not_null(handle);
      if (!check) return check.status();

      Context* context = nullptr;
      std::uint32_t h = 0;
      if (const std::int32_t status = (s.*Traits::kTable).open(&h, &context); status != QN_OK) {
        return status;
      }
      if (const std::int32_t status =
              Traits::init(*context, decrypt, s.keys, key_slot, key, key_length);
          status != QN_OK) {
        (s.*Traits::kTable).close(static_cast<std::int32_t>(h));
        return status;
      }
      context->mode = static_cast<std::uint8_t>(mode);
      if (cbc) std::memcpy(context->chain, iv, Traits::kBlockSize);
      *handle = h;
      return QN_OK;
    });
  }

  static std::int32_t update(bool decrypt, std::int32_t session, std::uint32_t handle,
                             const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                             std::uint32_t* out_length) {
    return core::guarded([&]() -> std::int32_t {
      const auto h = static_cast<std::int32_t>(handle);
      auto check = core::SessionCheck(session)
                       .handle(Traits::kTable, h)
                       .active()
                       .role(QN_ROLE_USER)
                       .not_null(in, Traits::null_input_status(decrypt))
                       .require(length % Traits::kBlockSize == 0, QN_BAD_ARGUMENT)
                       .output_room(out_length, length)
                       .not_null(out, Traits::null_output_status(decrypt));
      if (!check) return check.status();
      Context* context = (check.session().*Traits::kTable).template get<Context>(h);
      if (context == nullptr) return QN_NOT_IN_USE;
      Traits::process(*context, decrypt, in, out, length / Traits::kBlockSize);
      *out_length = length;
      return QN_OK;
    });
  }

  static std::int32_t finalize(std::int32_t session, std::int32_t handle) {
    return core::guarded([&]() -> std::int32_t {
      auto check =
          core::SessionCheck(session).handle(Traits::kTable, handle).active().role(QN_ROLE_USER);
      if (!check) return check.status();
      (check.session().*Traits::kTable).close(handle);
      return QN_OK;
    });
  }
};

}  // namespace quillon::api

#endif  // QUILLON_API_BLOCK_CIPHER_EXPORTS_H
