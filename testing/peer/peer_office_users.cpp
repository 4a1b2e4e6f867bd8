// The office's side of the users' requests: each change is checked with the record code as the
// server would check it, then stored with a new timestamp; a refusal changes nothing.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/lower_case.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_peer {

namespace {

bool refuse(std::string* refusal, const char* text) {
  *refusal = text;
  return false;
}

}  // namespace

bool same_name(const std::string& first, const std::string& second) {
  return first == second || lower_case(first) == lower_case(second);
}

size_t office::user_index_locked(const std::string& user_name) const {
  for (size_t i = 0; i < users_.size(); ++i) {
    if (users_[i]->get_username() == user_name) return i;
  }
  return users_.size();
}

size_t office::user_index_any_case_locked(const std::string& user_name) const {
  for (size_t i = 0; i < users_.size(); ++i) {
    if (same_name(users_[i]->get_username(), user_name)) return i;
  }
  return users_.size();
}

std::unique_ptr<vaulder_user> office::named_as_stored_locked(const vaulder_user& record) const {
  auto copy = record.clone();
  copy->set_officename(user_locked(record.get_username()).get_officename());
  return copy;
}

int64_t office::store_user_locked(std::unique_ptr<vaulder_user> record) {
  const size_t index = user_index_locked(record->get_username());
  if (index == users_.size()) VAULDER_FATAL("office::store_user_locked");
  // The office makes a member's private data with his keys, opened with the passphrase it gave
  // him; under another passphrase (changed, or set anew by a recovery) they no longer open.
  if (record->get_hashed_passphrase().get_verifier() !=
      users_[index]->get_hashed_passphrase().get_verifier()) {
    hold_all_made_private_data_locked(record->get_username());
  }
  const int64_t timestamp = next_timestamp_locked();
  record->set_timestamp(timestamp);
  database_.store_user(*record);
  // The newest timestamp goes last, so that users_after pages in timestamp order.
  users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(index));
  users_.push_back(std::move(record));
  return timestamp;
}

bool office::verifies_office_data_locked(const std::string& sender,
                                         const vaulder_office_data& office_data,
                                         const ClearBuffer& digest, std::string* refusal) {
  // A client without office data sends an empty digest (the first officer's configuration).
  ClearBuffer stored;
  if (office_data_.is_set()) office_data_.get_digest(manager_, stored);
  if (digest != stored) return refuse(refusal, "office data changed");
  if (!user_locked(sender).is_security_officer()) return refuse(refusal, "not a security officer");
  vaulder_office_data copy(office_data);
  if (!copy.verify_signature(manager_, database_, sender)) {
    return refuse(refusal, "invalid office data signature");
  }
  return true;
}

bool office::modify_user(const std::string& sender, const vaulder_user& record,
                         const vaulder_office_data* office_data, const ClearBuffer& digest,
                         int64_t* timestamp, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (record.get_username() != sender || !same_name(record.get_officename(), name())) {
    return refuse(refusal, "invalid user");
  }
  const vaulder_user& stored = user_locked(sender);
  // The user's own record travels whole: without the passphrase verifier nobody could log in.
  if (record.get_hashed_passphrase().get_verifier().GetSize() == 0 ||
      record.key_sets_differ_from(stored, true)) {
    return refuse(refusal, "invalid user record");
  }
  if (office_data != nullptr) {
    // The office data is signed with the key set the same message brings.
    database_.store_user(record);
    if (!verifies_office_data_locked(sender, *office_data, digest, refusal)) {
      database_.store_user(stored);
      return false;
    }
    office_data_.copy_from(*office_data);
  }
  *timestamp = store_user_locked(named_as_stored_locked(record));
  return true;
}

bool office::replace_user(const std::string& sender, const vaulder_user& record, bool officer_only,
                          int64_t* timestamp, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t index = user_index_locked(record.get_username());
  if (index == users_.size() || user_index_locked(sender) == users_.size() ||
      !same_name(record.get_officename(), name())) {
    return refuse(refusal, "invalid user");
  }
  if (officer_only && !user_locked(sender).is_security_officer_for(*users_[index])) {
    return refuse(refusal, "not a security officer for the user");
  }
  if (record.get_hashed_passphrase().get_verifier().GetSize() == 0) {
    return refuse(refusal, "invalid user record");
  }
  *timestamp = store_user_locked(named_as_stored_locked(record));
  return true;
}

std::unique_ptr<vaulder_user> office::recovery_material(const std::string& sender,
                                                        const std::string& target,
                                                        int64_t timestamp, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t index = user_index_locked(target);
  if (index == users_.size()) {
    refuse(refusal, "invalid user");
    return nullptr;
  }
  // A coordinator is a security officer over the user; an agent of the user's account
  // recovery fetches the record to disclose its split.
  const vaulder_master_keys& keys = users_[index]->get_master_keys();
  int32_t key_index = -1;
  const bool agent = keys.is_set() && keys.is_account_recovery_set() &&
                     keys.is_account_recovery_agent(sender, &key_index);
  if (!agent && !user_locked(sender).is_security_officer_for(*users_[index])) {
    refuse(refusal, "not a security officer for the user");
    return nullptr;
  }
  if (users_[index]->get_timestamp() != timestamp) {
    refuse(refusal, "user record changed");
    return nullptr;
  }
  return users_[index]->clone();
}

bool office::set_user_private_data(const std::string& sender, const vaulder_user& record,
                                   int32_t* revision, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (record.get_username() != sender || !same_name(record.get_officename(), name())) {
    return refuse(refusal, "invalid user");
  }
  if (record.get_private_data_package().GetSize() == 0) return refuse(refusal, "no private data");
  vaulder_user& stored = user_locked(sender);
  auto copy = record.clone();
  // Only the private data moves over; the stored record keeps its spelling of the office.
  copy->set_officename(stored.get_officename());
  copy->set_private_data_timestamp(stored.get_private_data_timestamp() + 1);
  copy->copy_private_data(stored);
  database_.store_user(stored);
  *revision = stored.get_private_data_timestamp();
  return true;
}

bool office::add_key_signatures(
    const std::string& sender, int64_t last_known_timestamp,
    const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
    std::vector<int64_t>* timestamps, std::vector<std::unique_ptr<vaulder_user>>* full_users,
    std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  const vaulder_user& signer = user_locked(sender);
  if (signer.get_key_set_count() == 0) return refuse(refusal, "no key set to sign with");
  // Every signature is checked before any is applied: the request is taken whole or not at all.
  for (const auto& signature : signatures) {
    const size_t index = user_index_locked(signature->user_name);
    if (index == users_.size() || signature->user_name == sender ||
        users_[index]->get_key_set_count() == 0) {
      return refuse(refusal, "invalid user");
    }
    const vaulder_user& target = *users_[index];
    const vaulder_digital_signature& made = signature->signature;
    if (made.get_signer_name() != sender || signature->key_index != target.get_key_index() ||
        made.get_key_index() != signer.get_key_index()) {
      return refuse(refusal, "invalid signature");
    }
    ClearBuffer digest;
    target.get_key_set(signature->key_index)
        .get_digest(manager_, signer.get_security_level(), digest);
    vaulder_digital_signature copy(made);
    if (!copy.verify(manager_, signer.get_security_level(),
                     signer.get_signing_public_key(made.get_key_index()), digest)) {
      return refuse(refusal, "invalid signature");
    }
  }
  for (const auto& signature : signatures) {
    const size_t index = user_index_locked(signature->user_name);
    // A record the client has not seen yet goes back whole instead of the timestamp alone.
    const bool unseen = users_[index]->get_timestamp() > last_known_timestamp;
    auto target = users_[index]->clone();
    target->get_key_set(signature->key_index).add_signature(signature->get_signature_copy());
    const int64_t timestamp = store_user_locked(std::move(target));
    if (unseen) {
      timestamps->push_back(0);
      full_users->push_back(users_.back()->clone_public());
    } else {
      timestamps->push_back(timestamp);
    }
  }
  return true;
}

bool office::set_share_groups(const std::string& sender, const vaulder_share_groups& share_groups,
                              const ClearBuffer& digest, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearBuffer stored;
  share_groups_.get_digest(manager_, stored);
  if (digest != stored) return refuse(refusal, "share groups changed");
  if (!user_locked(sender).is_security_officer()) return refuse(refusal, "not a security officer");
  vaulder_share_groups copy(share_groups);
  if (!copy.verify_signature(manager_, database_, sender)) {
    return refuse(refusal, "invalid share groups signature");
  }
  share_groups_.copy_from(share_groups);
  return true;
}

bool office::set_office_data(const std::string& sender, const vaulder_office_data& office_data,
                             const ClearBuffer& digest, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!verifies_office_data_locked(sender, office_data, digest, refusal)) return false;
  office_data_.copy_from(office_data);
  return true;
}

bool office::manage_users(const std::string& sender,
                          const std::vector<std::unique_ptr<vaulder_user>>& users,
                          const vaulder_object& log_object, std::vector<int64_t>* timestamps,
                          uint64_t* log_object_id, int64_t* log_object_timestamp,
                          std::string* refusal, bool* for_the_user) {
  std::lock_guard<std::mutex> lock(mutex_);
  *for_the_user = false;
  const vaulder_user& officer = user_locked(sender);
  for (const auto& user : users) {
    // The server knows the office and its users by their names without regard to case: a
    // record of another office is refused, and so is one whose name only differs in case
    // from a stored user's, which would otherwise become a second user.
    if (!same_name(user->get_officename(), name())) {
      return refuse(refusal, "invalid user record: another office");
    }
    const size_t index = user_index_locked(user->get_username());
    if (index == users_.size() &&
        user_index_any_case_locked(user->get_username()) != users_.size()) {
      return refuse(refusal, "invalid user record: the name of another user in another case");
    }
    if (!officer.is_security_officer_for(*user) ||
        (index != users_.size() && !officer.is_security_officer_for(*users_[index]))) {
      return refuse(refusal, "not a security officer for the user");
    }
    // A created user arrives whole, so that it can log in with its temporary password.
    if (index == users_.size() && user->get_hashed_passphrase().get_verifier().GetSize() == 0) {
      return refuse(refusal, "invalid user record: a new user without a passphrase");
    }
    if (user->get_username() == reserved_user_name_) {
      *for_the_user = true;
      return refuse(refusal, "The user name is reserved.");
    }
  }
  // The log is a new object of the officer's: its first audit a creation by the sender.
  if (log_object.get_object_id() != 0 || log_object.get_audits().empty() ||
      log_object.get_audits().front()->get_user_name() != sender) {
    return refuse(refusal, "invalid log object");
  }
  auto change = log_object.clone();
  change->set_object_id(objects_.empty() ? 1 : objects_.last_id() + 1);
  std::unique_ptr<vaulder_object> merged = merged_locked(*change, refusal);
  if (merged == nullptr) return false;
  for (const auto& user : users) {
    const size_t index = user_index_locked(user->get_username());
    if (index == users_.size()) {
      auto created = user->clone();
      created->set_timestamp(next_timestamp_locked());
      timestamps->push_back(created->get_timestamp());
      database_.store_user(*created);
      users_.push_back(std::move(created));
      auto activity = std::make_unique<vaulder_user_activity>();
      activity->user_name = user->get_username();
      activities_.push_back(std::move(activity));
    } else {
      auto changed = users_[index]->clone();
      // The managed fields move over; the stored record keeps its spelling of the office.
      auto managed = user->clone();
      managed->set_officename(changed->get_officename());
      changed->copy_manage_data(*managed);
      timestamps->push_back(store_user_locked(std::move(changed)));
    }
  }
  *log_object_id = change->get_object_id();
  *log_object_timestamp = static_cast<int64_t>(change->get_timestamp());
  objects_.put(change->get_object_id(), std::move(merged));
  return true;
}

void office::set_reserved_user_name(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  reserved_user_name_ = name;
}

}  // namespace vaulder::test_peer
