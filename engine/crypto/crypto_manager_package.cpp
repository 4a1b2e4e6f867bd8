// vaulder_crypto_manager: encrypted packages and the buffers sealed as packages.
//
// The package format and its checks live in encrypted_package.cpp; here the key behind it
// is an engine key slot: AES-CBC and the level's HMAC in the engine session of the key's
// holder, random bytes from the manager's generator.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/encrypted_package.h"
#include "engine/crypto/engine_context_calls.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"

namespace {

// These names go into each engine call and fatal report of an operation, so a failure deep inside
// the AES or HMAC steps is still reported under the public method that was called.
constexpr char kWrap[] = "vaulder_crypto_manager::wrap_package";
constexpr char kUnwrap[] = "vaulder_crypto_manager::unwrap_package";

// A symmetric key record seen as a package key. Lives only inside one wrap or unwrap, under
// the manager's lock, while the caller's reference keeps the record alive.
class engine_package_key : public vaulder::package_key {
 public:
  // Reads through the key's holder without a check, so the record must already have passed
  // `checked`. Session, slot and level are copied once and stay fixed for the whole operation.
  engine_package_key(vaulder_crypto_manager& manager,
                     const vaulder_crypto_manager::symmetric_key_data& key, const char* function)
      : manager_(manager),
        session_(key.holder.get_data()->engine_session),
        slot_(key.key_slot),
        level_(key.holder.get_data()->level),
        function_(function) {}

  uint32_t level() const override { return level_; }

  void encrypt(const uint8_t* iv, uint8_t* data, uint32_t length) override {
    run(true, iv, data, length);
  }
  void decrypt(const uint8_t* iv, uint8_t* data, uint32_t length) override {
    run(false, iv, data, length);
  }

  // The MAC covers `data` and then the 8 sequence bytes. A package sealed with sequence 7 is
  // therefore refused when opened with 8, even though its bytes are unchanged.
  void mac(const uint8_t* data, uint32_t length, const uint8_t* sequence, uint8_t* mac) override {
    const vaulder::security_level& row = vaulder::GetSecurityLevel(level_, function_);
    const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
    // The HMAC uses the same key slot as the AES calls, with the hash of the holder's level.
    const int32_t handle = vaulder::EngineHmacInit(function_, session_, slot_, row.hash_id);
    vaulder::EngineDigestUpdate(function_, calls.hmac_update, session_, handle, data, length);
    vaulder::EngineDigestUpdate(function_, calls.hmac_update, session_, handle, sequence, 8);
    ClearBuffer result;
    vaulder::EngineDigestFinalize(function_, calls.hmac_finalize, session_, handle, result);
    // Checked before the copy, because `mac` comes without a size and the caller has room for the
    // level's MAC length only.
    if (result.GetSize() != vaulder::PackageMacSize(level_)) VAULDER_FATAL(function_);
    std::copy(result.GetData(), result.GetData() + result.GetSize(), mac);
  }

  void random(uint8_t* out, uint32_t length, bool non_zero) override {
    manager_.make_pseudorandom_bytes(length, non_zero, out);
  }

 private:
  // One context per call: init with the IV, one in-place update, finalize.
  void run(bool encrypt, const uint8_t* iv, uint8_t* data, uint32_t length) {
    const int32_t handle = vaulder::EngineAesInit(function_, encrypt, session_, slot_, iv);
    // Input and output are the same buffer, so the result replaces `data` and has to fit in
    // `length` bytes.
    vaulder::EngineAesUpdate(function_, encrypt, session_, handle, data, length, data);
    vaulder::EngineAesFinalize(function_, encrypt, session_, handle);
  }

  vaulder_crypto_manager& manager_;
  const int32_t session_;
  const int32_t slot_;
  const uint32_t level_;
  // Kept as a pointer, not a copy; the two names passed in are constants that outlive the object.
  const char* const function_;
};

}  // namespace

void vaulder_crypto_manager::wrap_package(const reference<symmetric_key_data>& key, bool compress,
                                          bool salted, uint64_t sequence, const uint8_t* data,
                                          uint32_t length, ClearBuffer& package) {
  lock_scope lock(this);
  // `checked` runs before the adapter is built, so a stale key, such as one from a session since
  // closed, stops the process before any engine call.
  engine_package_key engine_key(*this, *checked(key, kWrap), kWrap);
  vaulder::WrapPackage(engine_key, compress, salted, sequence, data, length, package);
}

// Returns false only when the package fails its own checks, with `data` left empty. A stale key or
// an unexpected engine status stops the process here too.
bool vaulder_crypto_manager::unwrap_package(const reference<symmetric_key_data>& key,
                                            uint64_t sequence, const uint8_t* package,
                                            uint32_t length, ClearBuffer& data) {
  lock_scope lock(this);
  engine_package_key engine_key(*this, *checked(key, kUnwrap), kUnwrap);
  return vaulder::UnwrapPackage(engine_key, sequence, package, length, data);
}

void vaulder_crypto_manager::encrypt_buffer_with_symmetric_key(
    const reference<symmetric_key_data>& key, const ClearBuffer& plaintext, ClearBuffer& package) {
  lock_scope lock(this);
  // Buffers are sealed with sequence 0, and the opening methods below pass the same value. The two
  // have to change together.
  wrap_package(key, true, true, 0, plaintext.GetData(), plaintext.GetSize(), package);
}

void vaulder_crypto_manager::decrypt_buffer_with_symmetric_key(
    const reference<symmetric_key_data>& key, const ClearBuffer& package, ClearBuffer& plaintext) {
  lock_scope lock(this);
  // The checking variant does the work; this one only turns its refusal into a fatal error, for
  // callers to whom a package that does not open is a broken invariant.
  if (!check_decrypt_buffer_with_symmetric_key(key, package, plaintext)) {
    VAULDER_FATAL("vaulder_crypto_manager::decrypt_buffer_with_symmetric_key");
  }
}

bool vaulder_crypto_manager::check_decrypt_buffer_with_symmetric_key(
    const reference<symmetric_key_data>& key, const ClearBuffer& package, ClearBuffer& plaintext) {
  lock_scope lock(this);
  return unwrap_package(key, 0, package.GetData(), package.GetSize(), plaintext);
}

// Seals the buffer under a fresh data key and that data key under `key`. Both outputs must be
// kept: the package does not open under `key` itself.
void vaulder_crypto_manager::indirect_encrypt_buffer_with_symmetric_key(
    const reference<symmetric_key_data>& key, const ClearBuffer& plaintext,
    ClearBuffer& wrapped_data_key, ClearBuffer& package) {
  lock_scope lock(this);
  reference<symmetric_key_data> data_key;
  // `key` also serves as the context in which the data key is made.
  make_symmetric_key(key, data_key);
  encrypt_buffer_with_symmetric_key(data_key, plaintext, package);
  encrypt_symmetric_key_with_symmetric_key(key, data_key, wrapped_data_key);
  // The data key is needed no longer once it is wrapped, and releasing it brings the manager's
  // tables back to their earlier sizes.
  data_key.reset();
}

void vaulder_crypto_manager::indirect_decrypt_buffer_with_symmetric_key(
    const reference<symmetric_key_data>& key, const ClearBuffer& wrapped_data_key,
    const ClearBuffer& package, ClearBuffer& plaintext) {
  lock_scope lock(this);
  reference<symmetric_key_data> data_key;
  // The data key has to be recovered first, since it is the only key that opens `package`.
  decrypt_symmetric_key_with_symmetric_key(wrapped_data_key, key, data_key);
  decrypt_buffer_with_symmetric_key(data_key, package, plaintext);
  data_key.reset();
}

bool vaulder_crypto_manager::check_indirect_decrypt_buffer_with_symmetric_key(
    const reference<symmetric_key_data>& key, const ClearBuffer& wrapped_data_key,
    const ClearBuffer& package, ClearBuffer& plaintext) {
  lock_scope lock(this);
  // Cleared up front so that the early return below, which never reaches the package, does not
  // leave old content in `plaintext`.
  plaintext.Clear();
  reference<symmetric_key_data> data_key;
  // Each refusal below has written its own log line.
  if (!check_decrypt_symmetric_key_with_symmetric_key(wrapped_data_key, key, data_key)) {
    return false;
  }
  // The result is held in a variable so that the data key is released on success and on refusal
  // alike.
  const bool opened = check_decrypt_buffer_with_symmetric_key(data_key, package, plaintext);
  data_key.reset();
  return opened;
}
