// vaulder_user: password reset and account recovery, the operations that rebuild a user's
// encryption master key when the passphrase is lost. The material lives in the target's
// master keys; these operations pick the right users' keys, check that the named users play
// their roles, and set up the new passphrase after a recovery.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/record_database.h"
#include "engine/records/user.h"

// Rebuilds access to a user's encryption master key through one of two routes: a password reset
// helped by one coordinator, or an account recovery in which enrolled agents disclose their splits
// to a coordinator. Setup and disclosure load the other users from the database and pass their key
// sets to master_keys_, which holds the split material. Both recoveries follow the same order:
// check the roles, replace the passphrase key and hash, rebuild the master key under the new
// passphrase key, then mark the signing keys lost. A role or state that does not fit ends in
// VAULDER_FATAL before master_keys_ is changed.
std::unique_ptr<vaulder_user> vaulder_user::key_set_holder(vaulder_record_database& database,
                                                           const std::string& name,
                                                           int64_t timestamp,
                                                           const vaulder_key_set** key_set) {
  std::unique_ptr<vaulder_user> holder = database.get_safe_user(name);
  // The lookup reports through this index which key set goes with the timestamp; the public key it
  // returns is not needed, hence the discarded result.
  int32_t key_index = -1;
  static_cast<void>(holder->get_encryption_public_key_by_timestamp(timestamp, &key_index));
  *key_set = &holder->get_key_set(key_index);
  // key_set points into the returned user, so the caller must keep that user alive for as long as
  // it uses the pointer.
  return holder;
}

void vaulder_user::reset_passphrase(vaulder_crypto_manager& manager,
                                    const ObfuscatedString& passphrase, platform::Clock& clock) {
  // The key is made first because the hash on the next step is set with passphrase_key_.get_key().
  passphrase_key_.make_key(manager, passphrase);
  // The time becomes the passphrase's creation time. The -1 and 0 are what the policy snapshot
  // later returns as expiry days and policy.
  hashed_passphrase_.set_passphrase(manager, clock.Now(), -1, 0, passphrase,
                                    passphrase_key_.get_key());
  // The history package and its dates describe the same entries, so both are emptied together.
  passphrase_history_.Clear();
  passphrase_history_dates_.clear();
}

void vaulder_user::lose_signing_keys() {
  // Marks every key set, older ones included, not just the current one.
  for (const auto& key_set : key_sets_) key_set->mark_signing_key_lost();
}

void vaulder_user::distribute_password_reset_data(vaulder_crypto_manager& manager,
                                                  vaulder_record_database& database,
                                                  const std::string& coordinator_name,
                                                  int64_t timestamp) {
  // The half to hand out exists only after the reset was set up with questions and answers, so
  // this must come first.
  if (!master_keys_.is_password_reset_set()) {
    VAULDER_FATAL("vaulder_user::distribute_password_reset_data");
  }
  const vaulder_key_set* key_set = nullptr;
  // The local coordinator owns the key set and has to stay in scope until the distribution below
  // has read it.
  const auto coordinator = key_set_holder(database, coordinator_name, timestamp, &key_set);
  master_keys_.distribute_other_half_for_password_reset(manager, *key_set);
}

void vaulder_user::get_password_reset_questions(vaulder_user& coordinator,
                                                vaulder_crypto_manager& manager,
                                                std::vector<ObfuscatedString>& questions) const {
  static constexpr char kFunction[] = "vaulder_user::get_password_reset_questions";
  int32_t key_index = -1;
  // The coordinator check also fills key_index, which selects the coordinator's encryption key
  // below. A user who never received a half is refused here.
  if (!master_keys_.is_password_reset_set() ||
      !master_keys_.is_password_reset_coordinator(coordinator.get_username(), &key_index)) {
    VAULDER_FATAL(kFunction);
  }
  master_keys_.get_distributed_password_reset_questions(
      manager, coordinator.get_username(), coordinator.get_encryption_key(manager, key_index),
      questions);
}

void vaulder_user::recover_encryption_master_key_by_password_reset(
    vaulder_crypto_manager& manager, vaulder_user& coordinator,
    const std::vector<ObfuscatedString>& questions, const std::vector<ObfuscatedString>& answers,
    const ObfuscatedString& new_passphrase, platform::Clock& clock) {
  static constexpr char kFunction[] =
      "vaulder_user::recover_encryption_master_key_by_password_reset";
  int32_t key_index = -1;
  // Roles are checked before anything changes, so a wrong coordinator leaves the old passphrase
  // data as it was. The check also supplies key_index for the coordinator's key.
  if (!master_keys_.is_password_reset_set() ||
      !master_keys_.is_password_reset_coordinator(coordinator.get_username(), &key_index)) {
    VAULDER_FATAL(kFunction);
  }
  // Must precede the rebuild, which takes the new passphrase_key_ as an argument.
  reset_passphrase(manager, new_passphrase, clock);
  master_keys_.recover_encryption_master_key_by_password_reset(
      manager, coordinator.get_username(), coordinator.get_encryption_key(manager, key_index),
      questions, answers, passphrase_key_);
  // The signing keys do not come back with the encryption master key, so the key sets are marked
  // to show it.
  lose_signing_keys();
}

bool vaulder_user::requires_account_recovery_enrollment(vaulder_record_database& database,
                                                        bool office_recovery_on,
                                                        int32_t office_threshold,
                                                        int32_t office_agent_count) const {
  const bool enrolled = master_keys_.is_account_recovery_set();
  // With office recovery off the answer is reversed: a user still enrolled needs attention, one
  // not enrolled needs nothing.
  if (!office_recovery_on) return enrolled;
  // The stored numbers must equal the office's exactly. A user enrolled as 2 of 2 is due again
  // when the office asks for 1 of 2 or 2 of 3.
  if (!enrolled || master_keys_.get_account_recovery_threshold() != office_threshold ||
      master_keys_.get_account_recovery_agent_count() != office_agent_count) {
    return true;
  }
  std::vector<std::string> agents;
  master_keys_.get_account_recovery_agents(agents);
  // One unusable agent is enough to make a new enrolment due, even if the others would still reach
  // the threshold.
  for (const std::string& agent : agents) {
    bool exists = false;
    bool enabled = false;
    database.fetch_user_cached(agent, &exists, &enabled);
    if (!exists) {
      // Only an agent missing from the database is logged; a disabled one gives the same answer
      // silently.
      vaulder::WriteLogLine("vaulder_user::requires_account_recovery_enrollment: unknown agent " +
                            agent + " of " + user_name_);
      return true;
    }
    if (!enabled) return true;
  }
  return false;
}

void vaulder_user::get_account_recovery_agents(std::vector<std::string>& names) const {
  if (!master_keys_.is_account_recovery_set()) {
    VAULDER_FATAL("vaulder_user::get_account_recovery_agents");
  }
  master_keys_.get_account_recovery_agents(names);
}

void vaulder_user::get_account_recovery_disclosures(const std::string& coordinator_name,
                                                    std::vector<std::string>& agent_names,
                                                    std::vector<bool>& disclosed) const {
  if (!master_keys_.is_account_recovery_set()) {
    VAULDER_FATAL("vaulder_user::get_account_recovery_disclosures");
  }
  // Fills the names first, because disclosed is built by walking them: disclosed[i] tells whether
  // agent_names[i] has disclosed to this coordinator.
  master_keys_.get_account_recovery_agents(agent_names);
  disclosed.clear();
  for (const std::string& agent : agent_names) {
    // The lookup needs somewhere to put the index, but only its yes or no answer matters here.
    int32_t key_index = -1;
    disclosed.push_back(
        master_keys_.get_disclosed_account_recovery_split(coordinator_name, agent, &key_index));
  }
}

void vaulder_user::enroll_in_account_recovery(vaulder_crypto_manager& manager,
                                              vaulder_record_database& database, int32_t threshold,
                                              int32_t agent_count,
                                              const std::vector<std::string>& agent_names,
                                              int64_t timestamp) {
  static constexpr char kFunction[] = "vaulder_user::enroll_in_account_recovery";
  // The threshold must lie from 1 to agent_count, with one name for each agent; 3 of 2 is refused.
  // Testing the threshold first means agent_count is at least 1 when it is cast, so a negative
  // count cannot wrap to a huge size.
  if (threshold <= 0 || threshold > agent_count ||
      agent_names.size() != static_cast<size_t>(agent_count)) {
    VAULDER_FATAL(kFunction);
  }
  // Owns the loaded agents while key_sets holds plain pointers into them; both must last until the
  // split is done. Growth of the vector moves the owning pointers, not the users.
  std::vector<std::unique_ptr<vaulder_user>> holders;
  std::vector<const vaulder_key_set*> key_sets;
  for (const std::string& name : agent_names) {
    const vaulder_key_set* key_set = nullptr;
    holders.push_back(key_set_holder(database, name, timestamp, &key_set));
    key_sets.push_back(key_set);
  }
  master_keys_.split_encryption_master_key_for_account_recovery(manager, threshold, agent_count,
                                                                key_sets);
}

void vaulder_user::disclose_account_recovery_splits(
    vaulder_crypto_manager& manager, vaulder_record_database& database, vaulder_user& agent,
    const std::vector<std::string>& coordinator_names, int64_t timestamp) {
  static constexpr char kFunction[] = "vaulder_user::disclose_account_recovery_splits";
  int32_t agent_key_index = -1;
  // Besides refusing a user who is no agent, this finds which of the agent's encryption keys opens
  // its split.
  if (!master_keys_.is_account_recovery_set() ||
      !master_keys_.is_account_recovery_agent(agent.get_username(), &agent_key_index)) {
    VAULDER_FATAL(kFunction);
  }
  // Earlier disclosures by this agent go first, so the given list replaces them rather than adding
  // to them. An empty list therefore withdraws everything the agent had disclosed.
  master_keys_.remove_disclosed_account_recovery_splits_by_agent(agent.get_username());
  for (const std::string& coordinator_name : coordinator_names) {
    const vaulder_key_set* key_set = nullptr;
    const auto coordinator = key_set_holder(database, coordinator_name, timestamp, &key_set);
    master_keys_.disclose_account_recovery_split(manager, agent.get_username(),
                                                 agent.get_encryption_key(manager, agent_key_index),
                                                 *key_set);
  }
}

void vaulder_user::recover_encryption_master_key_by_account_recovery(
    vaulder_crypto_manager& manager, vaulder_user& coordinator,
    const ObfuscatedString& new_passphrase, platform::Clock& clock) {
  static constexpr char kFunction[] =
      "vaulder_user::recover_encryption_master_key_by_account_recovery";
  if (!master_keys_.is_account_recovery_set()) VAULDER_FATAL(kFunction);
  std::vector<std::string> agents;
  master_keys_.get_account_recovery_agents(agents);
  std::vector<vaulder_master_keys::asymmetric_reference> coordinator_keys;
  // Collects one coordinator key for each split disclosed to this coordinator, in agent order, and
  // skips agents that have not disclosed. The key index may differ from split to split.
  for (const std::string& agent : agents) {
    int32_t key_index = -1;
    if (master_keys_.get_disclosed_account_recovery_split(coordinator.get_username(), agent,
                                                          &key_index)) {
      coordinator_keys.push_back(coordinator.get_encryption_key(manager, key_index));
    }
  }
  const int64_t disclosed = static_cast<int64_t>(coordinator_keys.size());
  // With a threshold of 2 and 3 agents, 1 disclosure is refused while 2 or 3 go on. This check
  // comes before reset_passphrase, so a refused recovery changes nothing in the user.
  if (disclosed < master_keys_.get_account_recovery_threshold() ||
      disclosed > master_keys_.get_account_recovery_agent_count()) {
    VAULDER_FATAL(kFunction);
  }
  reset_passphrase(manager, new_passphrase, clock);
  master_keys_.recover_encryption_master_key_by_account_recovery(
      manager, coordinator.get_username(), coordinator_keys, passphrase_key_);
  lose_signing_keys();
}
