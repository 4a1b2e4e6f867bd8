// vaulder_user: the passphrase, its history, opening the master keys and the security level.
#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/master_key_package.h"
#include "engine/crypto/security_levels.h"
#include "engine/records/user.h"

void vaulder_user::require_passphrase_key_open() const {
  // get_key() stops the program unless the key is set and open in the current session.
  static_cast<void>(passphrase_key_.get_key());
}

// Moves everything sealed under the old passphrase key to a new one. The master keys and the
// history must be rewrapped while passphrase_key_ still holds the old key; replacing it earlier
// would leave both unreadable. The history entries themselves stay as they are.
void vaulder_user::rekey_passphrase(vaulder_crypto_manager& manager,
                                    const ObfuscatedString& passphrase, int64_t creation_time,
                                    int32_t expiry_days, uint32_t policy_value) {
  vaulder_passphrase_key new_key;
  new_key.make_key(manager, passphrase);
  if (master_keys_.is_set()) master_keys_.change_passphrase_key(manager, passphrase_key_, new_key);
  if (passphrase_history_.GetSize() != 0) {
    ClearBuffer rewrapped;
    manager.rewrap_passphrase_history(passphrase_key_.get_key(), new_key.get_key(),
                                      passphrase_history_, rewrapped);
    passphrase_history_ = rewrapped;
  }
  passphrase_key_ = new_key;
  // The verifier is made last because it is bound to the new key, read here from the member just
  // replaced.
  hashed_passphrase_.set_passphrase(manager, creation_time, expiry_days, policy_value, passphrase,
                                    passphrase_key_.get_key());
}

// Rekeys first, so the history is already readable under the new key when it is opened, extended
// by one entry and sealed again.
void vaulder_user::change_passphrase(vaulder_crypto_manager& manager, int32_t expiry_days,
                                     uint32_t policy_value, const ObfuscatedString& passphrase,
                                     platform::Clock& clock) {
  // Read once, so the verifier and the history carry the same date.
  const int64_t now = clock.Now();
  rekey_passphrase(manager, passphrase, now, expiry_days, policy_value);
  std::vector<ObfuscatedString> history;
  if (passphrase_history_.GetSize() != 0) {
    manager.get_passphrase_history(passphrase_key_.get_key(), passphrase_history_, history);
  }
  history.push_back(passphrase);
  passphrase_history_dates_.push_back(now);
  // Passphrases are encrypted and dates are kept in the clear, so the two lists are separate and
  // must stay equal in length. The first passphrase gives one and one.
  if (history.size() != passphrase_history_dates_.size()) {
    VAULDER_FATAL("vaulder_user::change_passphrase");
  }
  manager.set_passphrase_history(passphrase_key_.get_key(), history, passphrase_history_);
}

// Makes new key material for a passphrase without recording a change: creation time, expiry days
// and policy value are carried over and the history gains no entry.
void vaulder_user::reapply_passphrase(vaulder_crypto_manager& manager,
                                      const ObfuscatedString& passphrase) {
  int32_t expiry_days = 0;
  uint32_t policy_snapshot = 0;
  hashed_passphrase_.get_passphrase_policy_snapshot(&expiry_days, &policy_snapshot);
  rekey_passphrase(manager, passphrase, hashed_passphrase_.get_creation_time(), expiry_days,
                   policy_snapshot);
}

// The cheap checks come first, and validate runs only when both the key and the verifier are
// there.
bool vaulder_user::passphrase_material_current(vaulder_crypto_manager& manager,
                                               const ObfuscatedString& passphrase) {
  // validate refuses a verifier below the minimum count before it hashes anything.
  return passphrase_key_.is_sound() && hashed_passphrase_.is_set() &&
         hashed_passphrase_.validate(manager, passphrase, passphrase_key_);
}

void vaulder_user::change_passphrase_policy_snapshot(vaulder_crypto_manager& manager,
                                                     const ClearBuffer& policy_data) {
  uint32_t snapshot = 0;
  manager.make_passphrase_policy_snapshot(policy_data, snapshot);
  // The verifier is bound again under the passphrase key, so the key must already be open in this
  // session.
  require_passphrase_key_open();
  hashed_passphrase_.change_passphrase_policy_snapshot(manager, snapshot,
                                                       passphrase_key_.get_key());
}

// Both outputs are cleared first, so a user without a history yields two empty lists whatever the
// caller passed in.
void vaulder_user::get_passphrase_history(vaulder_crypto_manager& manager,
                                          std::vector<ObfuscatedString>& passphrases,
                                          std::vector<int64_t>& dates) const {
  passphrases.clear();
  dates.clear();
  if (passphrase_history_.GetSize() == 0) return;
  manager.get_passphrase_history(passphrase_key_.get_key(), passphrase_history_, passphrases);
  dates = passphrase_history_dates_;
  if (passphrases.size() != dates.size()) VAULDER_FATAL("vaulder_user::get_passphrase_history");
}

// Answers whether open_master_keys can be called with this passphrase, which lets a caller refuse
// a record instead of stopping on it.
bool vaulder_user::master_keys_open(vaulder_crypto_manager& manager,
                                    const ObfuscatedString& passphrase) {
  if (!passphrase_key_.is_sound()) return false;
  // With no master keys there is nothing that could fail to open, so the answer is true for any
  // passphrase.
  if (!master_keys_.is_set()) return true;
  if (!vaulder::IsSecurityLevel(security_level_)) return false;
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> sealing;
  manager.make_passphrase_symmetric_key(passphrase_key_.get_key(manager, passphrase), sealing);
  // A missing signing master key does not count against the passphrase, but the encryption master
  // key must open in every case.
  return (master_keys_.is_signing_master_key_missing() ||
          vaulder::MasterKeyOpens(manager, sealing,
                                  master_keys_.get_wrapped_signing_master_key())) &&
         vaulder::MasterKeyOpens(manager, sealing,
                                 master_keys_.get_wrapped_encryption_master_key());
}

// The passphrase key is opened first because both master keys are unwrapped with it. The signing
// master key is passed over when it is missing, matching master_keys_open.
void vaulder_user::open_master_keys(vaulder_crypto_manager& manager,
                                    const ObfuscatedString& passphrase) {
  passphrase_key_.get_key(manager, passphrase);
  if (!master_keys_.is_set()) return;
  if (!master_keys_.is_signing_master_key_missing()) {
    master_keys_.get_signing_master_key(manager, security_level_, passphrase_key_);
  }
  master_keys_.get_encryption_master_key(manager, security_level_, passphrase_key_);
}

// Takes over a key that was already opened elsewhere, which saves deriving it again. Equal salt
// and iteration count show that both keys have the same parameters; on any mismatch, or if this
// key is already open, nothing changes.
void vaulder_user::adopt_open_passphrase_key(const vaulder_passphrase_key& opened) {
  if (!passphrase_key_.is_set() || passphrase_key_.is_open() || !opened.is_open() ||
      opened.get_iteration_count() != passphrase_key_.get_iteration_count() ||
      opened.get_salt() != passphrase_key_.get_salt()) {
    return;
  }
  passphrase_key_ = opened;
}

// The level can be set once, from -1 to 0, 1 or 2. A second call is fatal even with the same
// value.
void vaulder_user::set_security_level(int32_t level) {
  if (level < 0 || level > 2 || security_level_ != -1) {
    VAULDER_FATAL("vaulder_user::set_security_level");
  }
  security_level_ = level;
}
