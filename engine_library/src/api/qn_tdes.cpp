// The triple DES cipher context exports (three-key EDE; ECB and CBC over whole 8-byte
// blocks, no padding).
#include "api/block_cipher_exports.h"
#include "cipher/tdes.h"

namespace {

using Context =
    quillon::api::BlockCipherContext<quillon::cipher::Tdes, quillon::cipher::kTdesBlockSize>;

// Tells the shared export template what is particular to triple DES: the accepted lengths, the
// session table that holds the contexts, and the cipher calls. The exports further down add
// nothing to it but the direction flag.
struct TdesTraits {
  using Context = ::Context;
  static constexpr std::size_t kBlockSize = quillon::cipher::kTdesBlockSize;
  // A pointer to member, not a table: it names which table of a session holds these contexts and
  // yields one only once applied to a session object.
  static constexpr quillon::core::HandleTable QN_Session::*kTable = &QN_Session::tdes;

  // Exactly one length passes, so a 16-byte two-key form is refused, not extended to three keys.
  static bool key_length_ok(std::uint32_t n) { return n == quillon::cipher::kTdesKeySize; }
  static bool iv_length_ok(std::uint32_t n) { return n == quillon::cipher::kTdesBlockSize; }

  // The slot table, slot number and key length go unused: the schedule is expanded from the key
  // bytes on each call. The length is not looked at again here, so key_length_ok has to pass
  // first.
  static std::int32_t init(Context& c, bool decrypt, quillon::core::KeySlotTable&, std::int32_t,
                           const std::uint8_t* key, std::uint32_t) {
    c.cipher.init(key, decrypt ? quillon::cipher::Tdes::Direction::kDecrypt
                               : quillon::cipher::Tdes::Direction::kEncrypt);
    return QN_OK;
  }

  // Counts whole blocks, not bytes. A mode other than CBC runs as ECB, so unknown modes must be
  // refused before this point. The ECB call takes no direction and goes by the one given to the
  // cipher in init.
  static void process(Context& c, bool decrypt, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) {
    if (c.mode != QN_MODE_CBC) {
      c.cipher.crypt_ecb(in, out, blocks);
    } else if (decrypt) {
      c.cipher.decrypt_cbc(c.chain, in, out, blocks);
    } else {
      c.cipher.encrypt_cbc(c.chain, in, out, blocks);
    }
  }

  // Null input and null output report different statuses, the same pair in both directions.
  static std::int32_t null_input_status(bool) { return QN_NULL_DATA_POINTER; }
  static std::int32_t null_output_status(bool) { return QN_NULL_POINTER; }
};

using Exports = quillon::api::BlockCipherExports<TdesTraits>;

}  // namespace

extern "C" {

QN_API int32_t QN_Encrypt_TDES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                    const uint8_t* iv, uint32_t iv_length, uint32_t* handle) {
  return Exports::init(false, session, mode, key_slot, iv, iv_length, handle);
}

QN_API int32_t QN_Decrypt_TDES_Init(int32_t session, int32_t mode, int32_t key_slot,
                                    const uint8_t* iv, uint32_t iv_length, uint32_t* handle) {
  return Exports::init(true, session, mode, key_slot, iv, iv_length, handle);
}

QN_API int32_t QN_Encrypt_TDES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                      uint32_t length, uint8_t* out, uint32_t* out_length) {
  return Exports::update(false, session, handle, in, length, out, out_length);
}

QN_API int32_t QN_Decrypt_TDES_Update(int32_t session, uint32_t handle, const uint8_t* in,
                                      uint32_t length, uint8_t* out, uint32_t* out_length) {
  return Exports::update(true, session, handle, in, length, out, out_length);
}

// The handle is signed here but unsigned in Init and Update, so callers cast it. No direction is
// passed: both Finalize exports make the same call.
QN_API int32_t QN_Encrypt_TDES_Finalize(int32_t session, int32_t handle) {
  return Exports::finalize(session, handle);
}

QN_API int32_t QN_Decrypt_TDES_Finalize(int32_t session, int32_t handle) {
  return Exports::finalize(session, handle);
}

}  // extern "C"
