// The sealed form of a master key: a package of its 32 bytes under a symmetric key, neither
// compressed nor salted, sequence 0. Used under the passphrase symmetric key (the wrapped
// master key) and under the split key R of password reset and account recovery.
#ifndef ENGINE_CRYPTO_MASTER_KEY_PACKAGE_H
#define ENGINE_CRYPTO_MASTER_KEY_PACKAGE_H

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"

namespace vaulder {

// Seals the protected key bytes; the clear copy is wiped on return.
inline void SealMasterKey(
    vaulder_crypto_manager& m,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>& sealing,
    const ProtectedBuffer& key, ClearBuffer& package) {
  ClearBuffer bytes;
  key.GetClearBuffer(bytes);
  m.wrap_package(sealing, false, false, 0, bytes.GetData(), bytes.GetSize(), package);
}

// Opens a sealed master key into a new master key record of `level`; a package that does
// not open is a broken invariant reported for `function`.
inline void OpenMasterKey(
    vaulder_crypto_manager& m, const char* function,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>& sealing,
    const ClearBuffer& package, uint32_t level,
    vaulder_crypto_manager::reference<vaulder_crypto_manager::master_key_data>& out) {
  ClearBuffer bytes;
  if (!m.unwrap_package(sealing, 0, package.GetData(), package.GetSize(), bytes)) {
    VAULDER_FATAL(function);
  }
  m.hand_out(m.new_master_key_data(level, ProtectedBuffer(bytes)), out);
}

// Whether a sealed master key opens under `sealing` to a key of the master key's length (the
// opened bytes are wiped): for records read from the disk, where a package that does not open
// is damage to report before OpenMasterKey would stop the process on it.
[[nodiscard]] inline bool MasterKeyOpens(
    vaulder_crypto_manager& m,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>& sealing,
    const ClearBuffer& package) {
  ClearBuffer bytes;
  return m.unwrap_package(sealing, 0, package.GetData(), package.GetSize(), bytes) &&
         bytes.GetSize() == vaulder_crypto_manager::kMasterKeyLength;
}

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_MASTER_KEY_PACKAGE_H
