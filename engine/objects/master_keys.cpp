// vaulder_master_keys: lifecycle, serialized form and the lookups over the halves and splits.
// The operations that compute are in master_keys_crypto.cpp.
#include "engine/objects/master_keys.h"

#include <map>

#include "engine/base/fatal_error.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/serialization/serializer.h"

namespace {

// Key functions for the sorted-array helpers. They return a reference into the record, so a lookup
// compares names without copying them.
const std::string& half_name(const vaulder_master_keys::distributed_other_half& half) {
  return half.coordinator_name;
}
const std::string& split_name(const vaulder_master_keys::split& split) { return split.name; }

}  // namespace

// One method both writes and reads, so the order of these calls is the stored format. Reordering
// them makes existing records unreadable.
void vaulder_master_keys::distributed_other_half::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(coordinator_name);
  serializer.bufferize(coordinator_key_index);
  serializer.bufferize(encrypted_s);
}

void vaulder_master_keys::split::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(name);
  serializer.bufferize(key_index);
  serializer.bufferize(encrypted_share);
  // The entries are splits themselves and have a list of their own. How deep this may go is
  // checked by the enclosing record, not here.
  serializer.bufferize(disclosed_splits);
  // Only reading is checked. Lookups by name need the list sorted and free of duplicates, so a
  // record that breaks this is refused.
  if (!serializer.is_storing() &&
      !vaulder::is_sorted_by_unique_name(disclosed_splits, split_name)) {
    vaulder::throw_serialization_failure(
        "vaulder_master_keys::split::bufferize: invalid disclosed splits");
  }
}

// The call order is the stored format, for writing as well as reading. After a read the open
// handles are dropped and the lists are checked before the record can be used.
void vaulder_master_keys::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(set_);
  serializer.bufferize(signing_master_key_missing_);
  serializer.bufferize(wrapped_signing_);
  serializer.bufferize(wrapped_encryption_);
  serializer.bufferize(password_reset_set_);
  serializer.bufferize(verifier_salt_);
  serializer.bufferize(verifier_count_);
  serializer.bufferize(verifier_);
  serializer.bufferize(answers_package_);
  serializer.bufferize(user_questions_package_);
  serializer.bufferize(qa_key_salt_);
  serializer.bufferize(qa_key_count_);
  serializer.bufferize(first_share_);
  serializer.bufferize(s_under_e_);
  serializer.bufferize(second_share_);
  serializer.bufferize(coordinator_questions_package_);
  serializer.bufferize(reset_master_key_package_);
  serializer.bufferize(halves_);
  serializer.bufferize(account_recovery_set_);
  serializer.bufferize(threshold_);
  serializer.bufferize(agent_count_);
  serializer.bufferize(recovery_master_key_package_);
  serializer.bufferize(splits_);
  if (serializer.is_storing()) return;
  // The handles are not stored. Any still held belong to the keys this object had before the read,
  // so they must go before the new wrapped keys are used.
  signing_handle_.reset();
  encryption_handle_.reset();
  // The lookups rely on the order; a split inside a split goes no deeper.
  if (!vaulder::is_sorted_by_unique_name(halves_, half_name)) {
    vaulder::throw_serialization_failure(
        "vaulder_master_keys::bufferize: invalid distributed halves");
  }
  if (!vaulder::is_sorted_by_unique_name(splits_, split_name)) {
    vaulder::throw_serialization_failure("vaulder_master_keys::bufferize: invalid splits");
  }
  // Two levels are allowed: an agent's split and the splits disclosed under it. A disclosed split
  // with a list of its own is refused.
  for (const auto& agent : splits_) {
    for (const auto& disclosed : agent->disclosed_splits) {
      if (!disclosed->disclosed_splits.empty()) {
        vaulder::throw_serialization_failure(
            "vaulder_master_keys::bufferize: invalid disclosed splits");
      }
    }
  }
}

void vaulder_master_keys::require_set(const char* function) const {
  if (!set_) VAULDER_FATAL(function);
}

// Callers pass their own name, so the fatal report points to the operation that was called too
// early.
void vaulder_master_keys::require_password_reset(const char* function) const {
  if (!set_ || !password_reset_set_) VAULDER_FATAL(function);
}

void vaulder_master_keys::require_account_recovery(const char* function) const {
  if (!set_ || !account_recovery_set_) VAULDER_FATAL(function);
}

// Returns the handle without opening anything. The overload that takes a manager and a passphrase
// key must have run before, and a record whose signing master key is missing is always fatal here.
const vaulder_master_keys::master_reference& vaulder_master_keys::get_signing_master_key() const {
  if (!set_ || signing_master_key_missing_ || !signing_handle_.is_valid()) {
    VAULDER_FATAL("vaulder_master_keys::get_signing_master_key");
  }
  return signing_handle_;
}

const vaulder_master_keys::master_reference& vaulder_master_keys::get_encryption_master_key()
    const {
  // Does not test the missing flag: that concerns the signing master key alone, and this one stays
  // usable after a password reset.
  if (!set_ || !encryption_handle_.is_valid()) {
    VAULDER_FATAL("vaulder_master_keys::get_encryption_master_key");
  }
  return encryption_handle_;
}

// Returns the reset material to its unset state: empty buffers, counts of -1 and no halves. The
// wrapped master keys and the account recovery data are left alone.
void vaulder_master_keys::clear_password_reset() {
  password_reset_set_ = false;
  for (ClearBuffer* buffer :
       {&verifier_salt_, &verifier_, &answers_package_, &user_questions_package_, &qa_key_salt_,
        &first_share_, &s_under_e_, &second_share_, &coordinator_questions_package_,
        &reset_master_key_package_}) {
    buffer->Clear();
  }
  verifier_count_ = -1;
  qa_key_count_ = -1;
  halves_.clear();
}

void vaulder_master_keys::clear_account_recovery() {
  account_recovery_set_ = false;
  threshold_ = -1;
  agent_count_ = -1;
  recovery_master_key_package_.Clear();
  // The splits must go together with the threshold. With the threshold at -1, a single disclosed
  // split left behind would make is_account_recovery_threshold_exceeded answer true.
  splits_.clear();
}

// The name must belong to a current coordinator; an unknown one is fatal. Callers can ask
// is_password_reset_coordinator first.
void vaulder_master_keys::undistribute_other_half_for_password_reset(
    const std::string& coordinator_name) {
  static constexpr char kFunction[] =
      "vaulder_master_keys::undistribute_other_half_for_password_reset";
  require_password_reset(kFunction);
  // Required by the lookup, which also reports where a missing name would go; only the index is
  // used here.
  int insertion_point = -1;
  const int index =
      vaulder::find_owned_by_name(halves_, coordinator_name, half_name, &insertion_point);
  if (index < 0) VAULDER_FATAL(kFunction);
  // Erasing one entry keeps the others in order, so no new sort is needed.
  halves_.erase(halves_.begin() + index);
}

bool vaulder_master_keys::is_password_reset_coordinator(const std::string& name,
                                                        int32_t* key_index) const {
  require_password_reset("vaulder_master_keys::is_password_reset_coordinator");
  const distributed_other_half* half = vaulder::get_owned_by_name(halves_, name, half_name);
  // On false, `*key_index` keeps the caller's value.
  if (half == nullptr) return false;
  *key_index = half->coordinator_key_index;
  return true;
}

void vaulder_master_keys::get_account_recovery_agents(std::vector<std::string>& names) const {
  require_account_recovery("vaulder_master_keys::get_account_recovery_agents");
  // Earlier contents of `names` are dropped. The agents come out in the order of the list, which
  // is by name.
  names.clear();
  for (const auto& agent : splits_) names.push_back(agent->name);
}

bool vaulder_master_keys::is_account_recovery_agent(const std::string& name,
                                                    int32_t* key_index) const {
  require_account_recovery("vaulder_master_keys::is_account_recovery_agent");
  const split* agent = vaulder::get_owned_by_name(splits_, name, split_name);
  if (agent == nullptr) return false;
  *key_index = agent->key_index;
  return true;
}

// Looks only at disclosed splits. An agent's own split does not count, even when that agent is the
// coordinator asked about.
bool vaulder_master_keys::has_disclosed_account_recovery_split(
    const std::string& coordinator_name) const {
  require_account_recovery("vaulder_master_keys::has_disclosed_account_recovery_split");
  for (const auto& agent : splits_) {
    if (vaulder::get_owned_by_name(agent->disclosed_splits, coordinator_name, split_name) !=
        nullptr) {
      return true;
    }
  }
  return false;
}

// Answers false both for an unknown agent and for one who has disclosed nothing to this
// coordinator. On true, `*key_index` tells which key index the split is recorded with.
bool vaulder_master_keys::get_disclosed_account_recovery_split(const std::string& coordinator_name,
                                                               const std::string& agent_name,
                                                               int32_t* key_index) const {
  require_account_recovery("vaulder_master_keys::get_disclosed_account_recovery_split");
  const split* agent = vaulder::get_owned_by_name(splits_, agent_name, split_name);
  if (agent == nullptr) return false;
  // An agent acting as coordinator has no need of a disclosure: the agent's own split serves, with
  // its own key index.
  if (agent_name == coordinator_name) {
    *key_index = agent->key_index;
    return true;
  }
  const split* disclosed =
      vaulder::get_owned_by_name(agent->disclosed_splits, coordinator_name, split_name);
  if (disclosed == nullptr) return false;
  *key_index = disclosed->key_index;
  return true;
}

void vaulder_master_keys::remove_disclosed_account_recovery_splits_by_agent(
    const std::string& agent_name) {
  static constexpr char kFunction[] =
      "vaulder_master_keys::remove_disclosed_account_recovery_splits_by_agent";
  require_account_recovery(kFunction);
  split* agent = vaulder::get_owned_by_name(splits_, agent_name, split_name);
  if (agent == nullptr) VAULDER_FATAL(kFunction);
  // Removes what this agent disclosed to coordinators. The agent's own entry and encrypted share
  // stay.
  agent->disclosed_splits.clear();
}

void vaulder_master_keys::remove_disclosed_account_recovery_splits_by_coordinator(
    const std::string& coordinator_name) {
  require_account_recovery(
      "vaulder_master_keys::remove_disclosed_account_recovery_splits_by_coordinator");
  // Unlike the removal by agent, a name that is not found is no error: agents who disclosed
  // nothing to this coordinator are skipped.
  for (const auto& agent : splits_) {
    int insertion_point = -1;
    const int index = vaulder::find_owned_by_name(agent->disclosed_splits, coordinator_name,
                                                  split_name, &insertion_point);
    // One erase for each agent is enough, since a name occurs at most once in a list.
    if (index >= 0) agent->disclosed_splits.erase(agent->disclosed_splits.begin() + index);
  }
}

namespace {

// A split's name and key index, and those of its disclosed splits, without a share.
std::unique_ptr<vaulder_master_keys::split> public_split(const vaulder_master_keys::split& from) {
  auto out = std::make_unique<vaulder_master_keys::split>();
  out->name = from.name;
  out->key_index = from.key_index;
  for (const auto& disclosed : from.disclosed_splits) {
    // Recurses into the disclosed splits and stops where a list is empty. Appending in source
    // order keeps the copy sorted.
    out->disclosed_splits.push_back(public_split(*disclosed));
  }
  return out;
}

}  // namespace

// Starts from an empty record and copies only flags, names, key indexes, threshold and agent
// count. Wrapped keys, packages, salts and shares stay at their defaults. No handle is copied
// either, so the getters without a manager are fatal on the result.
vaulder_master_keys vaulder_master_keys::public_part() const {
  vaulder_master_keys out;
  out.set_ = set_;
  out.signing_master_key_missing_ = signing_master_key_missing_;
  out.password_reset_set_ = password_reset_set_;
  for (const auto& half : halves_) {
    auto copy = std::make_unique<distributed_other_half>();
    copy->coordinator_name = half->coordinator_name;
    copy->coordinator_key_index = half->coordinator_key_index;
    out.halves_.push_back(std::move(copy));
  }
  out.account_recovery_set_ = account_recovery_set_;
  out.threshold_ = threshold_;
  out.agent_count_ = agent_count_;
  for (const auto& agent : splits_) out.splits_.push_back(public_split(*agent));
  return out;
}

// Counts for each coordinator how many agents have disclosed a split to them, and answers true
// once one coordinator reaches the threshold. With a threshold of 2 and two agents who both
// disclosed to "carol", the count goes to 1, then 2, and the second agent ends the search.
bool vaulder_master_keys::is_account_recovery_threshold_exceeded() const {
  // No checks: a record without recovery material has no splits and answers false.
  std::map<std::string, int32_t> counts;
  for (const auto& agent : splits_) {
    for (const auto& disclosed : agent->disclosed_splits) {
      // A new map entry starts at zero, so the first disclosure counts as 1. Reaching the
      // threshold is enough; it need not be passed.
      if (++counts[disclosed->name] >= threshold_) return true;
    }
  }
  return false;
}
