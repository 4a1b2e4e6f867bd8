// The user interface's gated entry to passphrases, password reset and account recovery.
//
// Every operation takes the client lock for its whole run (crypto work included, so it
// serialises with the event thread and the background thread) and first asks whether the
// session is ready: an offline session, or an authenticated online one whose users are synchronised
// (the logged-in user's record is then the database's current user, which most operations work
// with). Not ready: false, and no output is written. Otherwise the work runs and the result is
// true; the outputs say what a check found.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"

// Callers hold the client lock, so the state cannot change between this answer and the work that
// follows. An offline session passes on its state alone; an online one needs authentication and
// local_user_set_ as well, so an online session still synchronising its users gets false.
bool vaulder_client::passphrase_gate() {
  if (state_ == kOfflineSession) return true;
  return state_ == kOnlineSession && online_state_ == kAuthenticated && local_user_set_;
}

// The return value says whether the check could run, and match says what it found. A wrong
// passphrase therefore gives true with match false; when the result is false, match has not been
// written and must not be read.
bool vaulder_client::check_current_user_passphrase(const ObfuscatedString& typed, bool& match) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  ObfuscatedString kept;
  read_passphrase(kept, "vaulder_client::check_current_user_passphrase");
  match = ObfuscatedString::Compare(kept, typed) == 0;
  return true;
}

// Hands out the same kept passphrase that check_current_user_passphrase compares with, read
// through read_passphrase under this method's name.
bool vaulder_client::get_current_user_passphrase(ObfuscatedString& out) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  read_passphrase(out, "vaulder_client::get_current_user_passphrase");
  return true;
}

bool vaulder_client::make_temporary_passphrase(ObfuscatedString& out) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // Made in a local first, so out is assigned only once the length check has passed.
  ObfuscatedString made;
  get_crypto_manager().make_temporary_passphrase(made);
  if (made.GetLength() == 0) VAULDER_FATAL("vaulder_client::make_temporary_passphrase");
  out = made;
  return true;
}

// Changes the caller's user record in place. An empty passphrase is fatal and is caught before
// anything in the record is touched.
bool vaulder_client::set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                                         const ClearBuffer& policy_data,
                                         const ObfuscatedString& passphrase) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  if (passphrase.GetLength() == 0) VAULDER_FATAL("vaulder_client::set_user_passphrase");
  uint32_t snapshot = 0;
  // The snapshot ties the new passphrase to the policy it was chosen under, so it has to be made
  // before change_passphrase, which takes it together with the passphrase.
  get_crypto_manager().make_passphrase_policy_snapshot(policy_data, snapshot);
  user.change_passphrase(get_crypto_manager(), expiry_days, snapshot, passphrase);
  // Kept with the record until the server has accepted it; the modify-user answer then makes
  // it the session's passphrase.
  user.set_pending_passphrase(passphrase);
  return true;
}

// Renews only the policy snapshot in the record; no passphrase is passed, and no pending one is
// set as in set_user_passphrase.
bool vaulder_client::change_passphrase_policy_snapshot(vaulder_user& user,
                                                       const ClearBuffer& policy_data) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  user.change_passphrase_policy_snapshot(get_crypto_manager(), policy_data);
  return true;
}

bool vaulder_client::get_passphrase_history(const vaulder_user& user,
                                            std::vector<ObfuscatedString>& passphrases,
                                            std::vector<int64_t>& dates) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  user.get_passphrase_history(get_crypto_manager(), passphrases, dates);
  return true;
}

// One entry for several yes-or-no checks on the logged-in user, looked up in the database by
// user_name_. The meaning of value depends on the test: the two expiry tests pass it on as their
// limit, the password reset enrollment test uses it as a flag, and the others ignore it.
bool vaulder_client::current_user_test(user_test test, int32_t value,
                                       const ClearBuffer* policy_data, bool& out) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  switch (test) {
    case user_test::null_key:
      out = database_->user_has_null_key(user_name_);
      break;
    case user_test::recovered_key:
      out = database_->user_has_recovered_key(user_name_);
      break;
    case user_test::recovery_threshold_exceeded:
      out = database_->is_user_account_recovery_threshold_exceeded(user_name_);
      break;
    case user_test::expired_key:
      out = database_->user_has_expired_key(user_name_, value);
      break;
    case user_test::obsolete_passphrase:
      // The only case that reads policy_data. The caller must pass a non-null pointer for this
      // test and may pass null for the rest.
      out = database_->user_has_obsolete_passphrase(user_name_, get_crypto_manager(), *policy_data);
      break;
    case user_test::expired_passphrase:
      out = database_->user_has_expired_passphrase(user_name_, value);
      break;
    case user_test::requires_password_reset_enrollment:
      // Here value is a flag: 0 becomes false, and any other number, such as 1 or -1, becomes
      // true.
      out = database_->user_requires_password_reset_enrollment(user_name_, value != 0);
      break;
  }
  return true;
}

// Kept apart from current_user_test because it needs three policy values, and it asks the user
// record itself, handing it the database, instead of asking the database by name.
bool vaulder_client::current_user_requires_account_recovery_enrollment(bool recovery_on,
                                                                       int32_t threshold,
                                                                       int32_t agent_count,
                                                                       bool& out) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  out = database_->fetch_current_local_user().requires_account_recovery_enrollment(
      *database_, recovery_on, threshold, agent_count);
  return true;
}

bool vaulder_client::set_security_level() {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // Dropping the flag first makes the next call load the office parameters afresh, so the test
  // below looks at the present level and not at one kept from earlier.
  office_parameters_loaded_ = false;
  get_office_data_parameters();
  if (office_security_level_ != -1) VAULDER_FATAL("vaulder_client::set_security_level");
  return true;
}

bool vaulder_client::make_user_key_set(vaulder_user& user, int32_t security_level,
                                       int32_t expiry_months) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // The level has to be in place before make_key_set, which gets no level argument of its own. A
  // record already at the requested level is not set again.
  if (user.get_security_level() != security_level) user.set_security_level(security_level);
  user.make_key_set(get_crypto_manager(), expiry_months);
  return true;
}

bool vaulder_client::get_key_set_fingerprint(const vaulder_key_set& key_set, std::string& hex_text,
                                             std::string& word_text) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // The fingerprint depends on the office security level, so the parameters are loaded afresh
  // before office_security_level_ is read. Both texts are filled by the same call and so describe
  // the same key set at the same level.
  office_parameters_loaded_ = false;
  get_office_data_parameters();
  key_set.get_fingerprint(get_crypto_manager(), office_security_level_, hex_text, word_text);
  return true;
}

bool vaulder_client::split_encryption_master_key_for_password_reset(
    vaulder_user& user, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // Questions and answers are handed over as two parallel lists, so the caller must keep each
  // answer at the position of its question. The result is kept in the user's master keys.
  user.get_master_keys().split_encryption_master_key_for_password_reset(get_crypto_manager(),
                                                                        questions, answers);
  return true;
}

bool vaulder_client::get_password_reset_questions_and_answers(
    const vaulder_user& user, std::vector<ObfuscatedString>& questions,
    std::vector<ObfuscatedString>& answers) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // Calling this for a user without password reset data is a caller's error and fatal, not a false
  // result. Check is_password_reset_set first.
  if (!user.get_master_keys().is_password_reset_set()) {
    VAULDER_FATAL("vaulder_client::get_password_reset_questions_and_answers");
  }
  user.get_master_keys().get_password_reset_questions_and_answers(get_crypto_manager(), questions,
                                                                  answers);
  return true;
}

bool vaulder_client::check_password_reset_questions_and_answers(
    const vaulder_user& user, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers, bool& correct) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  if (!user.get_master_keys().is_password_reset_set()) {
    VAULDER_FATAL("vaulder_client::check_password_reset_questions_and_answers");
  }
  // Wrong answers are an ordinary outcome: the method still returns true and sets correct to
  // false. Only a session that is not ready returns false, and then correct is left unwritten.
  correct = user.get_master_keys().check_password_reset_questions_and_answers(get_crypto_manager(),
                                                                              questions, answers);
  return true;
}

bool vaulder_client::get_password_reset_questions(const vaulder_user& target,
                                                  std::vector<ObfuscatedString>& questions) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // The logged-in user acts as the coordinator here, while target is the user being helped.
  // Working on a copy keeps the database's current user out of the operation.
  std::unique_ptr<vaulder_user> coordinator = database_->fetch_current_local_user_copy();
  target.get_password_reset_questions(*coordinator, get_crypto_manager(), questions);
  return true;
}

// Run by a coordinator, who is the logged-in user, for another user's record. The questions and
// answers are the caller's input, and target is changed in place and gets new_passphrase.
bool vaulder_client::recover_user_encryption_master_key_by_password_reset(
    vaulder_user& target, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers, const ObfuscatedString& new_passphrase) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // Checked before the coordinator is fetched and before target is changed, so an empty passphrase
  // never reaches the recovery.
  if (new_passphrase.GetLength() == 0) {
    VAULDER_FATAL("vaulder_client::recover_user_encryption_master_key_by_password_reset");
  }
  std::unique_ptr<vaulder_user> coordinator = database_->fetch_current_local_user_copy();
  target.recover_encryption_master_key_by_password_reset(get_crypto_manager(), *coordinator,
                                                         questions, answers, new_passphrase);
  return true;
}

bool vaulder_client::clear_password_reset_data(vaulder_user& user) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // Clears the password reset part of the master keys; account recovery has its own call,
  // clear_account_recovery_data, so dropping both takes two calls.
  user.get_master_keys().clear_password_reset();
  return true;
}

bool vaulder_client::clear_account_recovery_data(vaulder_user& user) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  user.get_master_keys().clear_account_recovery();
  return true;
}

// Brings the holders of the user's password reset data in line with the present security officers.
// Each other local user is judged on three facts: eligible, holder and usable. A usable officer
// without a share gets one, and a holder who is no longer an officer loses it. An officer who
// holds a share keeps it even when his key is no longer usable. changed tells the caller whether
// the record was altered.
bool vaulder_client::update_password_reset_distribution(vaulder_user& user, bool& changed) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  changed = false;
  vaulder_user_info users;
  database_->get_local_user_info(users, true);
  const vaulder_master_keys& keys = user.get_master_keys();
  for (const auto& other : users.get_users()) {
    const std::string& name = other->get_username();
    // The user never becomes a coordinator of his own password reset.
    if (name == user.get_username()) continue;
    const bool eligible = other->is_security_officer_for(user);
    int32_t key_index = 0;
    // The coordinator lookup is made only if password reset is set. The key_index it fills is not
    // used here.
    const bool holder =
        keys.is_password_reset_set() && keys.is_password_reset_coordinator(name, &key_index);
    // Needed before the next statement, which reads key_expiry_months_.
    get_office_data_parameters();
    // Usable means at least one key set, no null key and no expired key. The cheap count comes
    // first, so a user without key sets is ruled out before the database is asked.
    const bool usable = other->get_key_set_count() > 0 && !database_->user_has_null_key(name) &&
                        !other->has_expired_key(key_expiry_months_);
    // Examples: an officer without a share whose key has expired gets nothing now, but a later
    // call can add him once he has a new key. Someone who is neither officer nor holder matches
    // neither branch, so a second run with nothing new leaves changed false.
    if (eligible && !holder && usable) {
      user.distribute_password_reset_data(get_crypto_manager(), *database_, name,
                                          users.get_newest_timestamp());
      changed = true;
    } else if (!eligible && holder) {
      user.get_master_keys().undistribute_other_half_for_password_reset(name);
      changed = true;
    }
  }
  return true;
}

// False has two causes here: a session that is not ready, or numbers that cannot work, which also
// writes a log line. A threshold of 2 of 3 agents with 3 names is accepted; 4 of 3, 0 of 3, or 2
// of 3 with only 2 names are refused. The first two tests also rule out a negative agent_count
// before it is cast to size_t: with -1, every positive threshold is already greater.
bool vaulder_client::enroll_in_account_recovery(vaulder_user& user, int32_t threshold,
                                                int32_t agent_count,
                                                const std::vector<std::string>& agent_names) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // The threshold and count are the office policy's, as the server sent it.
  if (threshold <= 0 || threshold > agent_count ||
      agent_names.size() != static_cast<size_t>(agent_count)) {
    vaulder::WriteLogLine("vaulder_client::enroll_in_account_recovery: a threshold of " +
                          std::to_string(threshold) + " of " + std::to_string(agent_count) +
                          " agents cannot be enrolled with " + std::to_string(agent_names.size()) +
                          " agents");
    return false;
  }
  user.enroll_in_account_recovery(get_crypto_manager(), *database_, threshold, agent_count,
                                  agent_names, database_->fetch_last_known_user_timestamp());
  return true;
}

bool vaulder_client::disclose_account_recovery_splits(
    vaulder_user& target, const std::vector<std::string>& coordinator_names) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  // The logged-in user is the agent who discloses, target is the user to be recovered, and
  // coordinator_names are those the splits are disclosed to. The agent's record is a copy, so
  // target is the record to keep afterwards.
  std::unique_ptr<vaulder_user> agent = database_->fetch_current_local_user_copy();
  target.disclose_account_recovery_splits(get_crypto_manager(), *database_, *agent,
                                          coordinator_names,
                                          database_->fetch_last_known_user_timestamp());
  return true;
}

// Takes back splits disclosed to users who are no longer security officers for this user. The
// caller must make sure account recovery is set, since its absence is fatal. Only names in the
// local user list are examined.
bool vaulder_client::remove_invalid_account_recovery_disclosures(vaulder_user& user,
                                                                 bool& removed) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  if (!user.get_master_keys().is_account_recovery_set()) {
    VAULDER_FATAL("vaulder_client::remove_invalid_account_recovery_disclosures");
  }
  removed = false;
  vaulder_user_info users;
  database_->get_local_user_info(users, true);
  for (const auto& other : users.get_users()) {
    const std::string& name = other->get_username();
    // The user himself and present officers are skipped, so whatever was disclosed to them stays.
    if (name == user.get_username() || other->is_security_officer_for(user)) continue;
    // Testing first keeps removed exact: it turns true only if a split was really there to take
    // away.
    if (user.get_master_keys().has_disclosed_account_recovery_split(name)) {
      user.get_master_keys().remove_disclosed_account_recovery_splits_by_coordinator(name);
      removed = true;
    }
  }
  return true;
}

// The account recovery counterpart of the password reset recovery: the logged-in user is again the
// coordinator, but no questions or answers are passed, since this way rests on the splits that
// agents disclosed.
bool vaulder_client::recover_user_encryption_master_key_by_account_recovery(
    vaulder_user& target, const ObfuscatedString& new_passphrase) {
  critical_section_guard lock(&lock_);
  if (!passphrase_gate()) return false;
  if (new_passphrase.GetLength() == 0) {
    VAULDER_FATAL("vaulder_client::recover_user_encryption_master_key_by_account_recovery");
  }
  std::unique_ptr<vaulder_user> coordinator = database_->fetch_current_local_user_copy();
  target.recover_encryption_master_key_by_account_recovery(get_crypto_manager(), *coordinator,
                                                           new_passphrase);
  return true;
}
