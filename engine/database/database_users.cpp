// vaulder_database: the current local user, the read-only questions about stored users, and
// the key-signature record the current user makes.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/security_levels.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"

namespace {
// The text goes with the fatal stop in fetch_current_local_user, which the methods below use to
// reach the current user.
constexpr char kNoCurrentUser[] = "no current local user";

// Logs the damage of an offline start's records and answers false with it.
bool damaged_user_records(const char* function, const std::string& why, std::string* reason) {
  *reason = why;
  vaulder::WriteLogLine(std::string(function) + ": damaged: " + why);
  return false;
}

}  // namespace

// ---- Current local user -------------------------------------------------------------------------

void vaulder_database::set_current_local_user(const std::string& user_name,
                                              vaulder_crypto_manager& manager,
                                              const ObfuscatedString& passphrase) {
  critical_section_guard lock(&section_);
  // The old user and both containers are dropped before the lookup, so nothing held under the
  // previous user carries over to the next one.
  current_local_user_.reset();
  checked_objects_.clear();
  verdicts_.clear();
  // The session works on a clone, so the keys opened below stay out of the cached record. The
  // price is that two objects describe the same user: merge_managed_users therefore updates this
  // copy first and writes the stored record from it.
  current_local_user_ =
      require_user(user_name, "vaulder_database::set_current_local_user")->clone();
  // This must come before open_master_keys: merge_local_users left the passphrase key it opened in
  // opened_own_passphrase_key_, and adopting it spares deriving the same key from the passphrase
  // again.
  current_local_user_->adopt_open_passphrase_key(opened_own_passphrase_key_);
  current_local_user_->open_master_keys(manager, passphrase);
}

// The reference is to the live session object, not a copy. It outlasts the lock taken here but not
// the next set_current_local_user, which destroys the object.
vaulder_user& vaulder_database::fetch_current_local_user() {
  critical_section_guard lock(&section_);
  if (current_local_user_ == nullptr) {
    VAULDER_FATAL_TEXT("vaulder_database::fetch_current_local_user", kNoCurrentUser);
  }
  return *current_local_user_;
}

std::unique_ptr<vaulder_user> vaulder_database::fetch_current_local_user_copy() {
  critical_section_guard lock(&section_);
  // The called method takes section_ again while it is held here, so the critical section has to
  // allow re-entry by the same thread. Other methods here rely on this too.
  return fetch_current_local_user().clone();
}

bool vaulder_database::get_current_user_private_data(
    vaulder_crypto_manager& manager, vaulder_object_builder builder,
    std::unique_ptr<vaulder_serialized_object>& out) {
  critical_section_guard lock(&section_);
  // The data is read from the session's copy, not from the stored record, so
  // set_current_local_user must have run first; otherwise the fetch is fatal.
  return fetch_current_local_user().get_private_data(manager, builder, out);
}

std::unique_ptr<vaulder_user> vaulder_database::make_current_user_private_data_record(
    vaulder_crypto_manager& manager, vaulder_serialized_object* object) {
  critical_section_guard lock(&section_);
  // Sealing happens on a clone, so the current user keeps its old private data until the record
  // comes back through merge_local_user_private_data.
  std::unique_ptr<vaulder_user> sealed = fetch_current_local_user().clone();
  sealed->set_private_data(manager, object);
  auto record = std::make_unique<vaulder_user>();
  record->set_username(sealed->get_username());
  record->set_officename(sealed->get_officename());
  // Only the two names and the private data go into the new record. Its key sets, for instance,
  // stay empty, so it must not be merged as a full user record.
  sealed->copy_private_data(*record);
  return record;
}

// ---- Lookups ------------------------------------------------------------------------------------

std::unique_ptr<vaulder_user> vaulder_database::get_safe_user(const std::string& user_name) {
  critical_section_guard lock(&section_);
  // The safe clone keeps the key sets but carries neither hashed passphrase nor master keys. Each
  // call makes a new copy that the caller owns.
  return require_user(user_name, "vaulder_database::get_safe_user")->clone_safe();
}

std::shared_ptr<const vaulder_user> vaulder_database::find_safe_user(const std::string& user_name) {
  critical_section_guard lock(&section_);
  vaulder_record_pointer<vaulder_user> stored = find_user(user_name);
  // Leaving before the map is touched keeps unknown names from adding entries to safe_users_.
  if (!stored) return nullptr;
  // The first request for a name creates an empty entry here. Its null source differs from the
  // stored record, so the test below also covers the first copy.
  safe_user_copy& held = safe_users_[user_name];
  // Identity of the record object stands for its version: a different object counts as changed,
  // and no fields are compared.
  if (held.source.get() != stored.get()) {
    // The clone has to be taken before the move below empties `stored`. Assigning a new copy
    // leaves the earlier one intact for callers that still hold it.
    held.copy = stored->clone_safe();
    held.source = std::move(stored);
  }
  return held.copy;
}

// An unknown user sets both answers to false, so *enabled may be read without looking at *exists
// first.
void vaulder_database::user_exists(const std::string& user_name, bool* exists, bool* enabled) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  *exists = static_cast<bool>(user);
  *enabled = user && user->is_enabled();
}

// For an unknown user *full_name is emptied, not left as the caller had it.
bool vaulder_database::get_user_full_name(const std::string& user_name, std::string* full_name) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  *full_name = user ? user->get_full_name() : std::string();
  return static_cast<bool>(user);
}

// An unknown user answers 0, the same as a stored record whose private data timestamp is 0;
// user_exists tells the two apart.
int32_t vaulder_database::fetch_user_private_data_revision(const std::string& user_name) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  return user ? user->get_private_data_timestamp() : 0;
}

// ---- Checks before an offline session -----------------------------------------------------------

bool vaulder_database::check_local_user_records(const std::string& user_name, std::string* reason) {
  static constexpr char kFunction[] = "vaulder_database::check_local_user_records";
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  if (!user) {
    return damaged_user_records(kFunction, "the record of " + user_name + " is missing", reason);
  }
  // These are the conditions under which check_user_passphrase refuses every passphrase. Found
  // here, they are reported as damage and do not look like a mistyped passphrase.
  if (!user->get_hashed_passphrase().is_set() || !user->get_passphrase_key().is_sound()) {
    return damaged_user_records(
        kFunction, "the record of " + user_name + " has no usable passphrase material", reason);
  }
  // The level is tested only together with master keys; a record without them passes whatever its
  // level says.
  if (user->get_master_keys().is_set() && !vaulder::IsSecurityLevel(user->get_security_level())) {
    return damaged_user_records(
        kFunction, "the record of " + user_name + " has an invalid security level", reason);
  }
  vaulder_user_info users;
  list_local_users(users, false, true);
  // The merges raise the remembered timestamp to the newest one they take. With records at 1001,
  // 1002 and 1003 it is 1003; if the last of them is lost, the list answers 1002 and the offline
  // start is refused.
  if (users.get_newest_timestamp() != global_values(kFunction).last_known_user_timestamp) {
    return damaged_user_records(
        kFunction, "the users' newest timestamp is not the one the database remembers", reason);
  }
  return true;
}

bool vaulder_database::check_local_user_master_keys(const std::string& user_name,
                                                    vaulder_crypto_manager& manager,
                                                    const ObfuscatedString& passphrase,
                                                    std::string* reason) {
  static constexpr char kFunction[] = "vaulder_database::check_local_user_master_keys";
  critical_section_guard lock(&section_);
  // The result is used untested, so the user must be known to exist; check_local_user_records is
  // the check that reports a missing record.
  const vaulder_record_pointer<vaulder_user> user = require_user(user_name, kFunction);
  // A copy, so that the cached record keeps no key opened here.
  const bool open = user->clone()->master_keys_open(manager, passphrase);
  // A wrong passphrase fails here as well and would be reported as damage, so the passphrase
  // should have passed check_user_passphrase before.
  if (!open) {
    return damaged_user_records(kFunction, "the master keys of " + user_name + " do not open",
                                reason);
  }
  return true;
}

// ---- User state tests ---------------------------------------------------------------------------

bool vaulder_database::check_user_passphrase(const std::string& user_name,
                                             vaulder_crypto_manager& manager,
                                             const ObfuscatedString& passphrase) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user =
      require_user(user_name, "vaulder_database::check_user_passphrase");
  // The record comes from the server: one without a passphrase validates nothing.
  if (!user->get_hashed_passphrase().is_set()) {
    // The caller gets the same false as for a wrong passphrase; only the log line tells the cases
    // apart.
    vaulder::WriteLogLine("vaulder_database::check_user_passphrase: no passphrase set");
    return false;
  }
  // Nor does one whose passphrase key cannot be rebuilt (a disk's damage).
  if (!user->get_passphrase_key().is_sound()) {
    vaulder::WriteLogLine("vaulder_database::check_user_passphrase: invalid passphrase key");
    return false;
  }
  // Copies, so that the cached record keeps no key opened by a guess.
  vaulder_hashed_passphrase hashed = user->get_hashed_passphrase();
  vaulder_passphrase_key key = user->get_passphrase_key();
  return hashed.validate(manager, passphrase, key);
}

bool vaulder_database::user_has_null_key(const std::string& user_name) {
  critical_section_guard lock(&section_);
  return require_user(user_name, "vaulder_database::user_has_null_key")->get_key_set_count() == 0;
}

bool vaulder_database::user_has_recovered_key(const std::string& user_name) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user =
      require_user(user_name, "vaulder_database::user_has_recovered_key");
  // Key sets are only added at the end, so back() is the newest, and an earlier set with a lost
  // signing key no longer counts once another follows it. The count is tested first because back()
  // on an empty list is undefined.
  return user->get_key_set_count() != 0 && user->get_key_sets().back()->is_signing_key_lost();
}

bool vaulder_database::user_has_expired_key(const std::string& user_name, int32_t month_limit) {
  critical_section_guard lock(&section_);
  // A key set 61 days old is past a limit of 1 month but not of 3. A user without key sets does
  // not count as expired.
  return require_user(user_name, "vaulder_database::user_has_expired_key")
      ->has_expired_key(month_limit, clock_);
}

bool vaulder_database::user_has_obsolete_passphrase(const std::string& user_name,
                                                    vaulder_crypto_manager& manager,
                                                    const ClearBuffer& passphrase_policy) {
  static constexpr char kFunction[] = "vaulder_database::user_has_obsolete_passphrase";
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user = require_user(user_name, kFunction);
  // Unlike check_user_passphrase, a record without a hashed passphrase is fatal here, so callers
  // must rule that out first.
  if (!user->get_hashed_passphrase().is_set()) VAULDER_FATAL(kFunction);
  uint32_t current = 0;
  manager.make_passphrase_policy_snapshot(passphrase_policy, current);
  int32_t expiry_days = 0;
  uint32_t stored = 0;
  // The getter hands out both values; expiry_days is needed only for the call and plays no part in
  // the answer.
  user->get_hashed_passphrase().get_passphrase_policy_snapshot(&expiry_days, &stored);
  // Any difference makes the passphrase obsolete, whether the policy became stricter or looser.
  return stored != current;
}

bool vaulder_database::user_has_expired_passphrase(const std::string& user_name,
                                                   int32_t day_limit) {
  critical_section_guard lock(&section_);
  // The age counts from the passphrase's creation time: at 40 days it is expired under a limit of
  // 30 but not under 60.
  return require_user(user_name, "vaulder_database::user_has_expired_passphrase")
      ->get_hashed_passphrase()
      .is_expired(day_limit, clock_);
}

bool vaulder_database::user_requires_password_reset_enrollment(
    const std::string& user_name, bool office_requires_password_reset) {
  critical_section_guard lock(&section_);
  // True on a mismatch in either direction: not enrolled although the office requires it, or
  // enrolled although it does not.
  return require_user(user_name, "vaulder_database::user_requires_password_reset_enrollment")
             ->get_master_keys()
             .is_password_reset_set() != office_requires_password_reset;
}

bool vaulder_database::is_user_account_recovery_threshold_exceeded(const std::string& user_name) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user =
      require_user(user_name, "vaulder_database::is_user_account_recovery_threshold_exceeded");
  const vaulder_master_keys& keys = user->get_master_keys();
  // The threshold is asked for only when account recovery is set up; without it the answer is
  // false.
  return keys.is_account_recovery_set() && keys.is_account_recovery_threshold_exceeded();
}

// ---- Key signatures -----------------------------------------------------------------------------

std::unique_ptr<vaulder_user_key_signature> vaulder_database::make_user_key_signature(
    vaulder_user& target, vaulder_crypto_manager& manager, bool transitive) {
  critical_section_guard lock(&section_);
  auto record = std::make_unique<vaulder_user_key_signature>();
  record->user_name = target.get_username();
  // The index travels with the signature because merge_local_user_key_signatures uses it to pick
  // the key set that receives the signature.
  record->key_index = target.get_key_index();
  // The current user signs, so one must be set. This method writes nothing to the database itself,
  // and a signature on the current user's own keys would be refused at the merge.
  const std::unique_ptr<vaulder_digital_signature> signature =
      fetch_current_local_user().sign_user_key_set(target, manager, transitive, clock_);
  record->signature = *signature;
  return record;
}
