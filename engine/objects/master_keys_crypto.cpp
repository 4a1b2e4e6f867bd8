// vaulder_master_keys: the operations that compute through the crypto manager.

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/key_set.h"
#include "engine/objects/master_keys.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/objects/passphrase_key.h"
#include "engine/secure/obfuscated_string.h"

namespace {

// Creates, opens, rewraps, splits and recovers a user's two master keys, leaving the cryptography
// to the crypto manager and keeping its results in the record. A key is used through a cached
// handle, which generate fills and the getters open from the wrapped buffer; both splits need open
// handles beforehand. A split comes first, then halves are distributed or shares disclosed, then
// recovery. Both recoveries end in adopt_recovered_key, which wraps the encryption key under a new
// passphrase key and drops the signing key.
const std::string& half_name(const vaulder_master_keys::distributed_other_half& half) {
  return half.coordinator_name;
}
// Serves both levels of splits: in the record's own array the name is an agent's, in an agent's
// disclosed splits it is a coordinator's.
const std::string& split_name(const vaulder_master_keys::split& split) { return split.name; }

constexpr int32_t kMaximumAgents = 255;

}  // namespace

// Fills both wrapped buffers and both handles, so either split can follow in the same session
// without a getter call.
void vaulder_master_keys::generate(vaulder_crypto_manager& manager,
                                   const vaulder_passphrase_key& passphrase_key, int32_t level) {
  set_ = true;
  signing_master_key_missing_ = false;
  const auto& key = passphrase_key.get_key();
  manager.make_master_key(key, level, wrapped_signing_, signing_handle_);
  manager.make_master_key(key, level, wrapped_encryption_, encryption_handle_);
  // Packages, halves and shares made from an earlier encryption key cannot rebuild the new one, so
  // both enrolments are withdrawn and have to be set up again.
  clear_password_reset();
  clear_account_recovery();
}

// Only the wrapping changes. The master keys keep their values, so open handles stay usable and
// the reset and recovery material, untouched here, still rebuilds the same encryption key.
void vaulder_master_keys::change_passphrase_key(vaulder_crypto_manager& manager,
                                                const vaulder_passphrase_key& old_passphrase_key,
                                                const vaulder_passphrase_key& new_passphrase_key) {
  require_set("vaulder_master_keys::change_passphrase_key");
  const auto& old_key = old_passphrase_key.get_key();
  const auto& new_key = new_passphrase_key.get_key();
  ClearBuffer rewrapped;
  // After a recovery the wrapped signing key is an empty buffer, so only the encryption key is
  // rewrapped.
  if (!signing_master_key_missing_) {
    manager.rewrap_master_key(old_key, new_key, wrapped_signing_, rewrapped);
    wrapped_signing_ = rewrapped;
  }
  manager.rewrap_master_key(old_key, new_key, wrapped_encryption_, rewrapped);
  wrapped_encryption_ = rewrapped;
}

// An open handle is returned as it is; the level and passphrase key matter only on the call that
// opens it. The result refers to the member itself, so a later generate or recovery changes what
// the caller sees.
const vaulder_master_keys::master_reference& vaulder_master_keys::get_signing_master_key(
    vaulder_crypto_manager& manager, int32_t level, const vaulder_passphrase_key& passphrase_key) {
  if (!set_ || signing_master_key_missing_) {
    VAULDER_FATAL("vaulder_master_keys::get_signing_master_key");
  }
  if (!signing_handle_.is_valid()) {
    manager.set_master_key(passphrase_key.get_key(), level, wrapped_signing_, signing_handle_);
  }
  return signing_handle_;
}

// Unlike the signing getter this works after a recovery: the handle was reset there, so the first
// call opens the buffer wrapped under the new passphrase key.
const vaulder_master_keys::master_reference& vaulder_master_keys::get_encryption_master_key(
    vaulder_crypto_manager& manager, int32_t level, const vaulder_passphrase_key& passphrase_key) {
  require_set("vaulder_master_keys::get_encryption_master_key");
  if (!encryption_handle_.is_valid()) {
    manager.set_master_key(passphrase_key.get_key(), level, wrapped_encryption_,
                           encryption_handle_);
  }
  return encryption_handle_;
}

void vaulder_master_keys::split_encryption_master_key_for_password_reset(
    vaulder_crypto_manager& manager, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers) {
  static constexpr char kFunction[] =
      "vaulder_master_keys::split_encryption_master_key_for_password_reset";
  require_set(kFunction);
  // A record that came out of a recovery stops here: its signing handle was reset and the signing
  // getter refuses to open another until generate has made new keys.
  if (!encryption_handle_.is_valid() || !signing_handle_.is_valid()) VAULDER_FATAL(kFunction);
  manager.split_master_key_for_password_reset(
      encryption_handle_, signing_handle_, questions, answers, verifier_salt_, verifier_count_,
      verifier_, answers_package_, user_questions_package_, qa_key_salt_, qa_key_count_,
      first_share_, s_under_e_, second_share_, coordinator_questions_package_,
      reset_master_key_package_);
  // The halves carry the S of the previous split, whose packages have just been replaced, so each
  // coordinator needs a new half.
  halves_.clear();
  password_reset_set_ = true;
}

bool vaulder_master_keys::check_password_reset_questions_and_answers(
    vaulder_crypto_manager& manager, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers) const {
  require_password_reset("vaulder_master_keys::check_password_reset_questions_and_answers");
  // Works from the verifier, its salt and its count, so no master key has to be open.
  return manager.check_password_reset_questions_and_answers(questions, answers, verifier_salt_,
                                                            verifier_count_, verifier_);
}

void vaulder_master_keys::get_password_reset_questions_and_answers(
    vaulder_crypto_manager& manager, std::vector<ObfuscatedString>& questions,
    std::vector<ObfuscatedString>& answers) const {
  static constexpr char kFunction[] =
      "vaulder_master_keys::get_password_reset_questions_and_answers";
  require_password_reset(kFunction);
  if (!encryption_handle_.is_valid() || !signing_handle_.is_valid()) VAULDER_FATAL(kFunction);
  manager.decrypt_password_reset_questions_and_answers(encryption_handle_, signing_handle_,
                                                       user_questions_package_, answers_package_,
                                                       questions, answers);
}

// Turns S under the encryption key into S under the coordinator's public key. The key index is
// kept beside it because the coordinator must later bring the private key of that same key set.
void vaulder_master_keys::distribute_other_half_for_password_reset(
    vaulder_crypto_manager& manager, const vaulder_key_set& coordinator_key_set) {
  static constexpr char kFunction[] =
      "vaulder_master_keys::distribute_other_half_for_password_reset";
  require_password_reset(kFunction);
  if (!encryption_handle_.is_valid()) VAULDER_FATAL(kFunction);
  auto half = std::make_unique<distributed_other_half>();
  manager.distribute_other_half_for_password_reset(coordinator_key_set.get_encryption_public_key(),
                                                   encryption_handle_, s_under_e_,
                                                   half->encrypted_s);
  half->coordinator_name = coordinator_key_set.get_user_name();
  half->coordinator_key_index = coordinator_key_set.get_key_index();
  vaulder::put_owned_by_name(halves_, std::move(half), half_name);
}

void vaulder_master_keys::get_distributed_password_reset_questions(
    vaulder_crypto_manager& manager, const std::string& coordinator_name,
    const asymmetric_reference& coordinator_key, std::vector<ObfuscatedString>& questions) const {
  static constexpr char kFunction[] =
      "vaulder_master_keys::get_distributed_password_reset_questions";
  require_password_reset(kFunction);
  const distributed_other_half* half =
      vaulder::get_owned_by_name(halves_, coordinator_name, half_name);
  if (half == nullptr) VAULDER_FATAL(kFunction);
  // The coordinator's own key opens the half, and the half leads to the questions, so the user's
  // master keys can stay closed. The answers are not part of this result.
  manager.decrypt_password_reset_questions(coordinator_key, half->encrypted_s,
                                           coordinator_questions_package_, questions);
}

void vaulder_master_keys::recover_encryption_master_key_by_password_reset(
    vaulder_crypto_manager& manager, const std::string& coordinator_name,
    const asymmetric_reference& coordinator_key, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers,
    const vaulder_passphrase_key& new_passphrase_key) {
  static constexpr char kFunction[] =
      "vaulder_master_keys::recover_encryption_master_key_by_password_reset";
  require_password_reset(kFunction);
  const distributed_other_half* half =
      vaulder::get_owned_by_name(halves_, coordinator_name, half_name);
  if (half == nullptr) VAULDER_FATAL(kFunction);
  master_reference recovered;
  // Needs both sides at once: the coordinator's key for the half and the user's answers, with the
  // stored salt and count, for the first share.
  manager.recover_master_key_by_password_reset(half->encrypted_s, coordinator_key, second_share_,
                                               questions, answers, qa_key_salt_, qa_key_count_,
                                               first_share_, reset_master_key_package_, recovered);
  adopt_recovered_key(manager, recovered, new_passphrase_key);
}

void vaulder_master_keys::adopt_recovered_key(vaulder_crypto_manager& manager,
                                              master_reference& recovered,
                                              const vaulder_passphrase_key& new_passphrase_key) {
  // With the old handles closed, the next call of the encryption getter has to open the newly
  // wrapped buffer under the new passphrase key.
  signing_handle_.reset();
  encryption_handle_.reset();
  manager.wrap_master_key(recovered, new_passphrase_key.get_key(), wrapped_encryption_);
  signing_master_key_missing_ = true;
  wrapped_signing_.Clear();
  recovered.reset();
}

void vaulder_master_keys::split_encryption_master_key_for_account_recovery(
    vaulder_crypto_manager& manager, int32_t threshold, int32_t agent_count,
    const std::vector<const vaulder_key_set*>& agent_key_sets) {
  static constexpr char kFunction[] =
      "vaulder_master_keys::split_encryption_master_key_for_account_recovery";
  require_set(kFunction);
  // Allows 1 <= k <= n <= 255. As k is at least 1, n is positive too, which makes the later casts
  // of agent_count to size_t exact.
  if (!encryption_handle_.is_valid() || threshold <= 0 || threshold > agent_count ||
      agent_count > kMaximumAgents) {
    VAULDER_FATAL(kFunction);
  }
  splits_.clear();
  if (agent_key_sets.size() != static_cast<size_t>(agent_count)) VAULDER_FATAL(kFunction);
  std::vector<ClearBuffer> public_keys;
  for (const vaulder_key_set* key_set : agent_key_sets) {
    if (key_set == nullptr) VAULDER_FATAL(kFunction);
    // Position i stands for one agent in the key sets, the public keys and the shares alike.
    // Reordering one of them would file a share under the wrong name.
    public_keys.push_back(key_set->get_encryption_public_key());
  }
  std::vector<ClearBuffer> shares;
  manager.split_master_key_for_account_recovery(encryption_handle_, threshold, agent_count,
                                                public_keys, shares, recovery_master_key_package_);
  account_recovery_set_ = true;
  threshold_ = threshold;
  agent_count_ = agent_count;
  if (shares.size() != static_cast<size_t>(agent_count)) VAULDER_FATAL(kFunction);
  for (size_t i = 0; i < shares.size(); ++i) {
    auto agent = std::make_unique<split>();
    agent->name = agent_key_sets[i]->get_user_name();
    agent->key_index = agent_key_sets[i]->get_key_index();
    agent->encrypted_share = shares[i];
    int insertion_point = -1;
    // A negative result means the name is new and gives its sorted place. Agents passed as dave,
    // carol, erin go in at 0, 0 and 2, giving carol, dave, erin. One agent named twice would hold
    // two shares, so that is refused.
    if (vaulder::find_owned_by_name(splits_, agent->name, split_name, &insertion_point) >= 0) {
      VAULDER_FATAL(kFunction);
    }
    splits_.insert(splits_.begin() + insertion_point, std::move(agent));
  }
}

void vaulder_master_keys::disclose_account_recovery_split(
    vaulder_crypto_manager& manager, const std::string& agent_name,
    const asymmetric_reference& agent_key, const vaulder_key_set& coordinator_key_set) {
  static constexpr char kFunction[] = "vaulder_master_keys::disclose_account_recovery_split";
  require_account_recovery(kFunction);
  split* agent = vaulder::get_owned_by_name(splits_, agent_name, split_name);
  if (agent == nullptr) VAULDER_FATAL(kFunction);
  auto disclosed = std::make_unique<split>();
  // The agent's share is decrypted with the agent's key and encrypted again for the coordinator;
  // the agent's original stays in place for other coordinators.
  manager.disclose_master_key_split_for_account_recovery(
      agent_key, agent->encrypted_share, coordinator_key_set.get_encryption_public_key(),
      disclosed->encrypted_share);
  disclosed->name = coordinator_key_set.get_user_name();
  disclosed->key_index = coordinator_key_set.get_key_index();
  vaulder::put_owned_by_name(agent->disclosed_splits, std::move(disclosed), split_name);
}

void vaulder_master_keys::recover_encryption_master_key_by_account_recovery(
    vaulder_crypto_manager& manager, const std::string& coordinator_name,
    const std::vector<asymmetric_reference>& coordinator_keys,
    const vaulder_passphrase_key& new_passphrase_key) {
  static constexpr char kFunction[] =
      "vaulder_master_keys::recover_encryption_master_key_by_account_recovery";
  require_account_recovery(kFunction);
  const int64_t handles = static_cast<int64_t>(coordinator_keys.size());
  // One handle is expected for each share. With k = 2 and n = 3, two or three handles pass, while
  // one or four stop.
  if (handles < threshold_ || handles > agent_count_) VAULDER_FATAL(kFunction);
  std::vector<ClearBuffer> shares;
  for (const auto& agent : splits_) {
    // A coordinator who is also an agent can open its own share directly, so no disclosure is
    // needed. The continue keeps that agent from being counted twice.
    if (agent->name == coordinator_name) {
      shares.push_back(agent->encrypted_share);
      continue;
    }
    const split* disclosed =
        vaulder::get_owned_by_name(agent->disclosed_splits, coordinator_name, split_name);
    if (disclosed != nullptr) shares.push_back(disclosed->encrypted_share);
  }
  // The manager gets keys and shares as parallel lists, so the caller must supply the handles in
  // split order, one for each agent that contributes.
  if (shares.size() != coordinator_keys.size()) VAULDER_FATAL(kFunction);
  master_reference recovered;
  manager.recover_master_key_by_account_recovery(threshold_, agent_count_, coordinator_keys, shares,
                                                 recovery_master_key_package_, recovered);
  adopt_recovered_key(manager, recovered, new_passphrase_key);
}
