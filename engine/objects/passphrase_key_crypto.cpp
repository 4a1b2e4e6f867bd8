// vaulder_passphrase_key: the operations that open the key through the crypto manager.
#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/passphrase_key.h"
#include "engine/secure/obfuscated_string.h"

void vaulder_passphrase_key::make_key(vaulder_crypto_manager& manager,
                                      const ObfuscatedString& passphrase) {
  // The key is made into locals and stored through set_key, so the record's members change
  // together, after the manager has returned.
  ClearBuffer salt;
  int32_t count = -1;
  key_reference handle;
  manager.make_passphrase_key(passphrase, salt, count, handle);
  set_key(count, salt, handle);
}

const vaulder_passphrase_key::key_reference& vaulder_passphrase_key::get_key(
    vaulder_crypto_manager& manager, const ObfuscatedString& passphrase) {
  if (!set_) VAULDER_FATAL("vaulder_passphrase_key::get_key");
  // While the handle is valid the passphrase is not used, so a returned key says nothing about the
  // passphrase given.
  if (!handle_.is_valid()) manager.set_passphrase_key(passphrase, salt_, iteration_count_, handle_);
  return handle_;
}

bool vaulder_passphrase_key::is_sound() const {
  // The count is compared as signed, so the unset value -1 falls below the minimum; as unsigned it
  // would be 4294967295 and pass.
  return set_ &&
         iteration_count_ >= static_cast<int32_t>(vaulder_crypto_manager::kMinimumIterationCount) &&
         salt_.GetSize() == vaulder_crypto_manager::kPassphraseSaltLength && !salt_.IsZero();
}
