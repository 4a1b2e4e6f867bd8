// The AES cipher context exports (FIPS 197; ECB and CBC over whole blocks, no padding).
#include "api/block_cipher_exports.h"
#include "cipher/aes.h"
#include "keys/slot_schedules.h"

namespace {

using Context =
    quillon::api::BlockCipherContext<quillon::cipher::Aes, quillon::cipher::kAesBlockSize>;

// Supplies what BlockCipherExports needs to know about AES: the context type, the block size, the
// session's table, the length checks, and the two steps that prepare a cipher and run it. It has
// no data of its own; state lives in the Context passed in.
struct AesTraits {
  using Context = ::Context;
  static constexpr std::size_t kBlockSize = quillon::cipher::kAesBlockSize;
  // A pointer to member, so it names the table without a session; encryption and decryption
  // contexts share this one table.
  static constexpr quillon::core::HandleTable QN_Session::*kTable = &QN_Session::aes;

  static bool key_length_ok(std::uint32_t n) { return n == 16 || n == 24 || n == 32; }
  // IVs of 24 and 32 bytes are accepted; only their first 16 bytes are used.
  static bool iv_length_ok(std::uint32_t n) { return n == 16 || n == 24 || n == 32; }

  // The slot's schedule, expanded once per key; expanded here only when it cannot be kept.
  static std::int32_t init(Context& c, bool decrypt, quillon::core::KeySlotTable& keys,
                           std::int32_t key_slot, const std::uint8_t* key, std::uint32_t length) {
    // Stays null when slot_aes succeeds without a kept schedule, so QN_OK alone does not mean
    // there is one to use.
    const quillon::cipher::Aes* kept = nullptr;
    if (const std::int32_t status = quillon::keys::slot_aes(keys, key_slot, decrypt, &kept);
        status != QN_OK) {
      return status;
    }
    if (kept != nullptr) {
      // Assigned by value: the context works on its own Aes object and does not hold the pointer.
      c.cipher = *kept;
      return QN_OK;
    }
    // The direction picks the key schedule here, so process must later be called with the same
    // direction. A key the cipher refuses becomes QN_BAD_ARGUMENT.
    const bool ok =
        decrypt ? c.cipher.init_decrypt(key, length) : c.cipher.init_encrypt(key, length);
    return ok ? QN_OK : QN_BAD_ARGUMENT;
  }

  static void process(Context& c, bool decrypt, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) {
    // Any mode other than QN_MODE_CBC runs as ECB, which neither reads nor changes c.chain. The
    // length is counted in blocks, not bytes.
    const bool cbc = c.mode == QN_MODE_CBC;
    if (decrypt && cbc) {
      c.cipher.decrypt_cbc(c.chain, in, out, blocks);
    } else if (decrypt) {
      c.cipher.decrypt_ecb(in, out, blocks);
    } else if (cbc) {
      c.cipher.encrypt_cbc(c.chain, in, out, blocks);
    } else {
      c.cipher.encrypt_ecb(in, out, blocks);
    }
  }

  // The encryption update calls its input the data pointer, the decryption update its output.
  static std::int32_t null_input_status(bool decrypt) {
    // A null input gives QN_NULL_DATA_POINTER when encrypting and QN_NULL_POINTER when decrypting;
    // null_output_status is the mirror image.
    return decrypt ? QN_NULL_POINTER : QN_NULL_DATA_POINTER;
  }
  static std::int32_t null_output_status(bool decrypt) {
    return decrypt ? QN_NULL_DATA_POINTER : QN_NULL_POINTER;
  }
};

using Exports = quillon::api::BlockCipherExports<AesTraits>;

}  // namespace

extern "C" {

QN_API int32_t QN_Encrypt_AES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                   const uint8_t* iv, uint32_t iv_length, uint32_t* handle) {
  return Exports::init(false, session, mode, key_slot, iv, iv_length, handle);
}

QN_API int32_t QN_Decrypt_AES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                   const uint8_t* iv, uint32_t iv_length, uint32_t* handle) {
  return Exports::init(true, session, mode, key_slot, iv, iv_length, handle);
}

// The direction comes from the export called, not from the handle.
QN_API int32_t QN_Encrypt_AES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                     uint32_t length, uint8_t* out, uint32_t* out_length) {
  return Exports::update(false, session, handle, in, length, out, out_length);
}

QN_API int32_t QN_Decrypt_AES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                     uint32_t length, uint8_t* out, uint32_t* out_length) {
  return Exports::update(true, session, handle, in, length, out, out_length);
}

// No direction is passed, so both finalize exports make the same call.
QN_API int32_t QN_Encrypt_AES_Finalize(int32_t session, int32_t handle) {
  return Exports::finalize(session, handle);
}

QN_API int32_t QN_Decrypt_AES_Finalize(int32_t session, int32_t handle) {
  return Exports::finalize(session, handle);
}

}  // extern "C"
