// vaulder_user: key sets: making them, finding them by key index or by time, the keys they
// hold, and comparing the key sets of two copies of one user.
#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/user.h"

// Common lookup behind the indexed getters. A bad index stops the program under the caller's name
// instead of reaching the vector: with two sets, 0 and 1 pass and 2 is fatal. The method is const
// yet returns a mutable set, which works because key_sets_ holds pointers and constness does not
// pass through them; so both get_key_set overloads can use it.
vaulder_key_set& vaulder_user::key_set_at(int32_t key_index, const char* function) const {
  if (key_sets_.empty() || key_index < 0 || key_index >= get_key_set_count()) {
    VAULDER_FATAL(function);
  }
  return *key_sets_[static_cast<size_t>(key_index)];
}

// The current key set is the last one, because make_key_set appends. An empty vector is fatal, so
// back() is not reached on it.
vaulder_key_set& vaulder_user::current_key_set(const char* function) const {
  if (key_sets_.empty()) VAULDER_FATAL(function);
  return *key_sets_.back();
}

// The order of steps matters. The older sets are rewrapped while master_keys_ still holds the old
// pair, and the new set is signed only once the new pair is in place, because get_signing_key
// opens the set's private key with master_keys_.
void vaulder_user::make_key_set(vaulder_crypto_manager& manager, int32_t expiry_months,
                                platform::Clock& clock) {
  // A user whose level is still unset, -1, stops here, before any key is touched.
  if (security_level_ < 0 || security_level_ > 2) VAULDER_FATAL("vaulder_user::make_key_set");
  vaulder_master_keys new_master_keys;
  new_master_keys.generate(manager, passphrase_key_, security_level_);
  // A set left out of this loop would stay wrapped under the old pair, which is overwritten below.
  for (const auto& key_set : key_sets_) {
    key_set->change_master_key(manager, master_keys_, new_master_keys);
  }
  auto key_set = std::make_unique<vaulder_key_set>();
  // The count is taken before the push, so it equals the new set's index: with two sets present it
  // is 2.
  key_set->generate(manager, new_master_keys, user_name_, office_name_, get_key_set_count(),
                    expiry_months, clock);
  key_sets_.push_back(std::move(key_set));
  // Every key set is wrapped under the one current pair of master keys; new master keys
  // carry no password-reset or account-recovery enrolment.
  master_keys_ = new_master_keys;
  // The user signs its own newest set. sign_user_key_set has already attached a copy to that set,
  // so the returned signature can be dropped.
  static_cast<void>(sign_user_key_set(*this, manager, true, clock));
}

// Judges the newest set alone; an older set that is still good does not make the user usable.
bool vaulder_user::has_usable_key(int32_t expiry_months, platform::Clock& clock) const {
  if (key_sets_.empty()) return false;
  const vaulder_key_set& current = *key_sets_.back();
  return !current.is_signing_key_lost() && !current.is_expired(expiry_months, clock);
}

// A user without key sets gets false here and from has_usable_key too, so the two are not
// opposites.
bool vaulder_user::has_expired_key(int32_t expiry_months, platform::Clock& clock) const {
  return !key_sets_.empty() && key_sets_.back()->is_expired(expiry_months, clock);
}

// Searches from the newest set back for the first one stamped at or before the given time. With
// stamps 100, 200 and 0 and a request for 150, the unstamped set is skipped, 200 is too late, and
// index 0 is returned. If no set qualifies the program stops.
const ClearBuffer& vaulder_user::get_encryption_public_key_by_timestamp(int64_t timestamp,
                                                                        int32_t* key_index) const {
  for (int32_t i = get_key_set_count() - 1; i >= 0; --i) {
    const vaulder_key_set& key_set = *key_sets_[static_cast<size_t>(i)];
    if (key_set.get_timestamp() != 0 && key_set.get_timestamp() <= timestamp) {
      *key_index = i;
      return key_set.get_encryption_public_key();
    }
  }
  VAULDER_FATAL("vaulder_user::get_encryption_public_key_by_timestamp");
}

const vaulder_key_set& vaulder_user::get_key_set(int32_t key_index) const {
  return key_set_at(key_index, "vaulder_user::get_key_set");
}

vaulder_key_set& vaulder_user::get_key_set(int32_t key_index) {
  return key_set_at(key_index, "vaulder_user::get_key_set");
}

int32_t vaulder_user::get_key_index() const {
  if (key_sets_.empty()) VAULDER_FATAL("vaulder_user::get_key_index");
  return get_key_set_count() - 1;
}

// The private key is opened with master_keys_, so that pair must be the one the set was last
// wrapped under; make_key_set keeps the two in step.
const vaulder_user::asymmetric_reference& vaulder_user::get_signing_key(
    vaulder_crypto_manager& manager) {
  return current_key_set("vaulder_user::get_signing_key").get_signing_key(manager, master_keys_);
}

const vaulder_user::asymmetric_reference& vaulder_user::get_signing_key(
    vaulder_crypto_manager& manager, int32_t key_index) {
  return key_set_at(key_index, "vaulder_user::get_signing_key")
      .get_signing_key(manager, master_keys_);
}

const ClearBuffer& vaulder_user::get_signing_public_key(int32_t key_index) const {
  return key_set_at(key_index, "vaulder_user::get_signing_public_key").get_signing_public_key();
}

const vaulder_user::asymmetric_reference& vaulder_user::get_encryption_key(
    vaulder_crypto_manager& manager, int32_t key_index) {
  return key_set_at(key_index, "vaulder_user::get_encryption_key")
      .get_encryption_key(manager, master_keys_);
}

const ClearBuffer& vaulder_user::get_encryption_public_key(int32_t key_index) const {
  return key_set_at(key_index, "vaulder_user::get_encryption_public_key")
      .get_encryption_public_key();
}

const vaulder_user::symmetric_reference& vaulder_user::get_private_data_symmetric_key(
    vaulder_crypto_manager& manager) {
  return current_key_set("vaulder_user::get_private_data_symmetric_key")
      .get_private_data_symmetric_key(manager, master_keys_);
}

const vaulder_user::symmetric_reference& vaulder_user::get_private_data_symmetric_key(
    vaulder_crypto_manager& manager, int32_t key_index) {
  return key_set_at(key_index, "vaulder_user::get_private_data_symmetric_key")
      .get_private_data_symmetric_key(manager, master_keys_);
}

const vaulder_user::symmetric_reference& vaulder_user::get_local_database_symmetric_key(
    vaulder_crypto_manager& manager) {
  return current_key_set("vaulder_user::get_local_database_symmetric_key")
      .get_local_database_symmetric_key(manager, master_keys_);
}

const vaulder_user::symmetric_reference& vaulder_user::get_local_database_symmetric_key(
    vaulder_crypto_manager& manager, int32_t key_index) {
  return key_set_at(key_index, "vaulder_user::get_local_database_symmetric_key")
      .get_local_database_symmetric_key(manager, master_keys_);
}

const vaulder_user::symmetric_reference& vaulder_user::get_cached_verification_symmetric_key(
    vaulder_crypto_manager& manager, int32_t key_index) {
  return key_set_at(key_index, "vaulder_user::get_cached_verification_symmetric_key")
      .get_cached_verification_symmetric_key(manager, master_keys_);
}

// Compares whole key sets in order, unlike key_sets_differ_from, which looks at public keys and
// timestamps.
bool vaulder_user::key_sets_changed(const vaulder_user& other) const {
  if (key_sets_.size() != other.key_sets_.size()) return true;
  for (size_t i = 0; i < key_sets_.size(); ++i) {
    if (*key_sets_[i] != *other.key_sets_[i]) return true;
  }
  return false;
}

int64_t vaulder_user::get_key_timestamp(int32_t key_index) const {
  return key_set_at(key_index, "vaulder_user::get_key_timestamp").get_timestamp();
}

// Asks whether this copy is something other than the older one with key sets appended. The older
// sets must all be here, at the same positions with the same public keys; added sets are then
// judged by their timestamps.
bool vaulder_user::key_sets_differ_from(const vaulder_user& older, bool only_untimestamped) const {
  const int32_t older_count = older.get_key_set_count();
  const int32_t count = get_key_set_count();
  if (count < older_count) return true;
  for (int32_t i = 0; i < older_count; ++i) {
    if (!older.key_sets_[static_cast<size_t>(i)]->is_same_public_key(
            *key_sets_[static_cast<size_t>(i)])) {
      return true;
    }
  }
  // Without added sets, or with no older set to measure against, the timestamps are not looked at.
  if (older_count == 0 || count == older_count) return false;
  const int64_t older_last = older.get_key_timestamp(older_count - 1);
  for (int32_t i = older_count; i < count; ++i) {
    const int64_t stamp = get_key_timestamp(i);
    // An added set must either still be unstamped, or carry a stamp no earlier than the older
    // record and its last set and no later than this record. With an older record at 300, its last
    // set at 250 and this record at 500, stamps from 300 to 500 pass.
    if (only_untimestamped) {
      if (stamp != 0) return true;
    } else if (stamp == 0 || stamp < older.timestamp_ || stamp < older_last || stamp > timestamp_) {
      return true;
    }
  }
  return false;
}
