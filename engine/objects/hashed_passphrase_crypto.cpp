// vaulder_hashed_passphrase: setting the verifier, the policy MAC and validation.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/hashed_passphrase.h"
#include "engine/objects/passphrase_key.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/byte_order.h"

// Derives the symmetric key anew on each call and runs the HMAC over the members as they are now,
// so callers must store new field values first. The passphrase key must already be open.
void vaulder_hashed_passphrase::compute_policy_mac(
    vaulder_crypto_manager& manager,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::passphrase_key_data>&
        passphrase_key,
    ClearBuffer& mac) const {
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> key;
  manager.make_passphrase_symmetric_key(passphrase_key, key);
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hmac_context_data> hmac;
  manager.initialize_hmac(key, hmac);
  // The layout is fixed whatever the host's byte order: time in bytes 0 to 7, expiry days in 8 to
  // 11, snapshot in 12 to 15. An expiry of -1 goes in as FF FF FF FF.
  uint8_t fields[16];
  vaulder::byte_order::store_le64(fields, static_cast<uint64_t>(creation_time_));
  vaulder::byte_order::store_le32(fields + 8, static_cast<uint32_t>(expiry_days_));
  vaulder::byte_order::store_le32(fields + 12, policy_snapshot_);
  manager.hmac_chunk(hmac, fields, 8);
  manager.hmac_chunk(hmac, fields + 8, 4);
  manager.hmac_chunk(hmac, fields + 12, 4);
  manager.finalize_hmac(hmac, mac);
}

void vaulder_hashed_passphrase::set_passphrase(
    vaulder_crypto_manager& manager, int64_t creation_time, int32_t expiry_days,
    uint32_t policy_snapshot, const ObfuscatedString& passphrase,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::passphrase_key_data>&
        passphrase_key) {
  // These members are assigned before the MAC is made because compute_policy_mac reads them, not
  // the arguments. Salt, count and verifier are filled by the manager and are not part of the MAC
  // input.
  set_ = true;
  creation_time_ = creation_time;
  expiry_days_ = expiry_days;
  policy_snapshot_ = policy_snapshot;
  manager.make_hashed_passphrase(passphrase, salt_, iteration_count_, verifier_);
  compute_policy_mac(manager, passphrase_key, policy_mac_);
}

void vaulder_hashed_passphrase::change_passphrase_policy_snapshot(
    vaulder_crypto_manager& manager, uint32_t policy_snapshot,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::passphrase_key_data>&
        passphrase_key) {
  require_set("vaulder_hashed_passphrase::change_passphrase_policy_snapshot");
  // Salt, count and verifier stay untouched, so the same passphrase still validates; the MAC must
  // be renewed here or the next validate would refuse the record.
  policy_snapshot_ = policy_snapshot;
  compute_policy_mac(manager, passphrase_key, policy_mac_);
}

// The checks run in a fixed order: record shape, verifier, then MAC. The key record is opened only
// after the verifier matches, so a wrong passphrase leaves it closed.
bool vaulder_hashed_passphrase::validate(vaulder_crypto_manager& manager,
                                         const ObfuscatedString& passphrase,
                                         vaulder_passphrase_key& passphrase_key) {
  require_set("vaulder_hashed_passphrase::validate");
  // The record comes from the local database or the server: a count or salt that the fixed
  // hash would refuse (a fatal stop) makes it invalid instead.
  if (iteration_count_ < static_cast<int32_t>(vaulder_crypto_manager::kMinimumIterationCount) ||
      salt_.GetSize() != vaulder_crypto_manager::kPassphraseSaltLength || salt_.IsZero()) {
    // The count is compared as a signed number, so the unset value -1 falls below the minimum and
    // ends here.
    vaulder::WriteLogLine("vaulder_hashed_passphrase::validate: invalid record");
    return false;
  }
  ClearBuffer hashed;
  // The verifier can be reproduced only with the stored salt and count, so both are passed in
  // rather than made afresh.
  manager.make_fixed_hashed_passphrase(passphrase, salt_, iteration_count_, hashed);
  if (hashed != verifier_) {
    vaulder::WriteLogLine("vaulder_hashed_passphrase::validate: invalid passphrase");
    return false;
  }
  // The passphrase is right, so it opens the passphrase key; the MAC then shows whether the
  // creation time, lifetime and policy snapshot are the ones stored with it.
  ClearBuffer mac;
  compute_policy_mac(manager, passphrase_key.get_key(manager, passphrase), mac);
  if (mac != policy_mac_) {
    vaulder::WriteLogLine("vaulder_hashed_passphrase::validate: invalid policy MAC");
    return false;
  }
  return true;
}
