// vaulder_object: the actions, each leaving one signed audit, and the extraction of the change
// that the engine client sends to the server. Actions run on the local database's copy of a
// record; their preconditions are this client's own invariants, so a violation is fatal.
#include <algorithm>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object.h"

// Takes the next number by post-increment, so each audit uses up one number even if it is later
// overwritten. The order inside matters: reset() clears the share-list change, and sign() hashes
// it, so the change has to be copied in between them.
void vaulder_object::append_audit(vaulder_crypto_manager& manager, vaulder_user& user,
                                  int32_t action, int32_t version_id,
                                  const vaulder_object_share_list_change* change) {
  auto audit = std::make_unique<vaulder_object_audit>();
  audit->reset(action, user.get_username(), version_id, static_cast<int32_t>(next_audit_number_++));
  if (change != nullptr) audit->get_share_list_change() = *change;
  audit->sign(manager, user);
  audits_.push_back(std::move(audit));
}

// Reuses the last slot of the trail instead of adding an entry, but still takes a fresh audit
// number. A reader that already holds the old number therefore gets the rewritten audit from
// get_change, whose filter is by number. This leaves gaps: create 1, lock 2, withdraw 3 keeps the
// numbers 1 and 3. audits_ must not be empty, which callers ensure by testing newest_action()
// first.
void vaulder_object::rewrite_newest_audit(vaulder_crypto_manager& manager, vaulder_user& user,
                                          int32_t action, int32_t version_id) {
  vaulder_object_audit& audit = *audits_.back();
  audit.reset(action, user.get_username(), version_id, static_cast<int32_t>(next_audit_number_++));
  audit.sign(manager, user);
}

// Fills an empty record in a fixed order: share list, object key, header, Create audit, then the
// optional lock and first version, and last the key entries for the members. The result is that of
// share_object_key.
bool vaulder_object::action_create(vaulder_crypto_manager& manager, vaulder_user& user,
                                   const vaulder_object_share_list& share_list, int64_t timestamp,
                                   vaulder_record_database& database, uint32_t type,
                                   vaulder_serialized_object* header,
                                   vaulder_serialized_object* metadata,
                                   const vaulder_object_unique_id& unique_id,
                                   uint32_t first_version_kind,
                                   vaulder_serialized_object* first_version_metadata, bool lock) {
  static constexpr char kMethod[] = "vaulder_object::action_create";
  if (!audits_.empty() || !object_keys_.empty() || !versions_.empty()) VAULDER_FATAL(kMethod);
  type_ = type;
  object_id_ = 0;
  timestamp_ = 0;
  share_list.copy_to(share_list_);
  // The list version starts at 1 whatever the caller's list held, and is set before the signing so
  // that the list is signed in its final form.
  share_list_.set_list_version(1);
  sign_share_list(manager, user);
  if (!vaulder_object_share_list::validate(share_list_)) VAULDER_FATAL(kMethod);

  const symmetric_reference& local_key = user.get_local_database_symmetric_key(manager);
  symmetric_reference object_key;
  manager.make_symmetric_key(local_key, object_key);
  manager.encrypt_symmetric_key_with_symmetric_key(local_key, object_key, local_object_key_);
  // Records which of the user's local keys wraps local_object_key_. action_modify_share_list asks
  // for the key by this index, so the two members must change together.
  local_key_index_ = user.get_key_index();
  set_header_metadata(object_key, manager, header, metadata);
  // The plain key is dropped as soon as the header is encrypted. Later steps obtain it again
  // through require_object_key.
  object_key.reset();
  unique_id.copy_to(unique_id_);
  sign_header_metadata_unique_id(manager, user);
  append_audit(manager, user, vaulder_object_audit::kCreate, -1);

  // A first version implies a lock even when `lock` is false: the audits are then Create, Lock,
  // Create Version (1, 2, 9).
  if (lock || first_version_metadata != nullptr) action_lock(manager, user);
  if (first_version_metadata != nullptr) {
    uint32_t version_id = 0;
    // Delta parent 0 means that the version builds on no other. The new id is not handed to the
    // caller.
    action_create_version(manager, user, first_version_kind, 0, first_version_metadata,
                          &version_id);
  }
  // Comes last because the first version above still needs the object key. When the creation
  // returns, the local wrapping is gone: the key is empty and its index is -1.
  return share_object_key(manager, user, timestamp, database);
}

// A client can hold one token per record, so locking twice is fatal. The token itself is not part
// of the audit. A lock taken right after a withdrawn one overwrites that audit, so repeated
// locking and withdrawing does not lengthen the trail.
void vaulder_object::action_lock(vaulder_crypto_manager& manager, vaulder_user& user) {
  if (lock_token_ != 0) VAULDER_FATAL_TEXT("vaulder_object::action_lock", "invalid lock token");
  uint8_t token[8];
  // Non-zero bytes: a token of 0 would read as "no lock of this client".
  manager.make_pseudorandom_bytes(sizeof token, true, token);
  lock_token_ = 0;
  // Folds the bytes in with the first one most significant: 0x01 then 0x02 gives 0x0102.
  for (const uint8_t byte : token) lock_token_ = (lock_token_ << 8) | byte;
  // Who withdrew the lock does not matter here, since the rewrite puts the new locker's name in
  // the audit.
  if (newest_action() == vaulder_object_audit::kWithdrawnLock) {
    rewrite_newest_audit(manager, user, vaulder_object_audit::kLock, -1);
  } else {
    append_audit(manager, user, vaulder_object_audit::kLock, -1);
  }
}

// Looking at the last version is enough, because action_create_version refuses to add one behind
// an incomplete version. A record's only version is kept even when it is incomplete.
void vaulder_object::rollback_newest_incomplete(vaulder_crypto_manager& manager,
                                                vaulder_user& user) {
  if (versions_.size() > 1 && !versions_.back()->is_complete()) {
    action_rollback_version(manager, user, versions_.back()->get_version_id());
  }
}

// Ends this client's lock in the trail but leaves lock_token_ set, so another action_lock on this
// copy stays fatal until the token is cleared elsewhere.
void vaulder_object::action_unlock(vaulder_crypto_manager& manager, vaulder_user& user,
                                   bool withdraw) {
  if (lock_token_ == 0) VAULDER_FATAL_TEXT("vaulder_object::action_unlock", "invalid lock token");
  // Runs before the newest audit is examined. If it rolls a version back, the newest audit becomes
  // Rollback Version, and a requested withdrawal turns into an ordinary Unlock audit.
  rollback_newest_incomplete(manager, user);
  // A lock can be withdrawn only while nothing has followed it and the same user took it.
  // Otherwise later audits would stand in the trail without the lock they were made under.
  if (withdraw && newest_action() == vaulder_object_audit::kLock &&
      audits_.back()->get_user_name() == user.get_username()) {
    rewrite_newest_audit(manager, user, vaulder_object_audit::kWithdrawnLock, -1);
  } else {
    append_audit(manager, user, vaulder_object_audit::kUnlock, -1);
  }
}

// Needs no token and leaves lock_token_ alone, since the lock being overridden may belong to
// someone else.
void vaulder_object::action_override_lock(vaulder_crypto_manager& manager, vaulder_user& user) {
  rollback_newest_incomplete(manager, user);
  append_audit(manager, user, vaulder_object_audit::kOverrideLock, -1);
}

// Encrypts the new header and metadata under the existing object key, so neither the members' key
// entries nor the version keys need to change.
void vaulder_object::action_modify_metadata(vaulder_crypto_manager& manager, vaulder_user& user,
                                            const vaulder_object_unique_id& unique_id,
                                            vaulder_serialized_object* header,
                                            vaulder_serialized_object* metadata) {
  symmetric_reference object_key;
  require_object_key(manager, user, "vaulder_object::action_modify_metadata", object_key);
  set_header_metadata(object_key, manager, header, metadata);
  object_key.reset();
  unique_id.copy_to(unique_id_);
  sign_header_metadata_unique_id(manager, user);
  append_audit(manager, user, vaulder_object_audit::kModifyMetadata, -1);
}

// Replaces or merges the list, signs it, then moves the header key and all version keys from the
// old object key to a new one. The audit records the difference, and share_object_key finally
// makes the new key available to the members.
bool vaulder_object::action_modify_share_list(vaulder_crypto_manager& manager, vaulder_user& user,
                                              const vaulder_object_share_list& share_list,
                                              int64_t timestamp, vaulder_record_database& database,
                                              bool merge) {
  static constexpr char kMethod[] = "vaulder_object::action_modify_share_list";
  // The copy must be taken before any edit, as make_change compares the final list with it.
  const vaulder_object_share_list old_list(share_list_);
  if (merge) {
    // The result is ignored: even a merge that alters nothing raises the list version, changes the
    // key and leaves an audit.
    static_cast<void>(share_list_.update_from(share_list));
  } else {
    share_list.copy_to(share_list_);
  }
  share_list_.remove_unshared();
  // Counts up from the version share_list_ holds at this point, for example from 1 to 2.
  share_list_.set_list_version(share_list_.get_list_version() + 1);
  sign_share_list(manager, user);
  if (!vaulder_object_share_list::validate(share_list_)) VAULDER_FATAL(kMethod);

  // A new object key: a member who left must not read what comes after.
  symmetric_reference old_key;
  // Must be fetched before local_object_key_ is overwritten below: the header key and version keys
  // are still wrapped by the old key and can be re-wrapped only with it.
  require_object_key(manager, user, kMethod, old_key);
  // Uses the local key of the recorded index, so local_key_index_ stays correct for the newly
  // wrapped key without being updated.
  const symmetric_reference& local_key =
      user.get_local_database_symmetric_key(manager, local_key_index_);
  symmetric_reference new_key;
  manager.make_symmetric_key(local_key, new_key);
  manager.encrypt_symmetric_key_with_symmetric_key(local_key, new_key, local_object_key_);
  ClearBuffer header_key;
  // Only the wrapping of the header key changes. The encrypted header and metadata stay as they
  // are, which is why get_change sends just header_key_ for this action.
  manager.reencrypt_symmetric_key_with_symmetric_key(old_key, header_key_, new_key, header_key);
  header_key_ = header_key;
  for (auto& version : versions_) {
    // One version left under the old key could no longer be opened with the new one, so a single
    // failure stops the process.
    if (!version->rewrap_keys(manager, old_key, new_key)) VAULDER_FATAL(kMethod);
  }
  old_key.reset();
  new_key.reset();

  vaulder_object_share_list_change change;
  share_list_.make_change(old_list, change);
  append_audit(manager, user, vaulder_object_audit::kModifyShareList, -1, &change);
  return share_object_key(manager, user, timestamp, database);
}

// Lets a user leave without a new object key or a new list signature. get_change matches this by
// sending the list without its signature. A withdrawn lock at the end of the trail is overwritten,
// as in action_lock.
void vaulder_object::action_unshare(vaulder_crypto_manager& manager, vaulder_user& user) {
  share_list_.unshare(user.get_username());
  if (newest_action() == vaulder_object_audit::kWithdrawnLock) {
    rewrite_newest_audit(manager, user, vaulder_object_audit::kModifyUnshareList, -1);
  } else {
    append_audit(manager, user, vaulder_object_audit::kModifyUnshareList, -1);
  }
}

// Adds an empty, incomplete version at the end of the data stream. Its content arrives through
// action_upload_version_chunk.
void vaulder_object::action_create_version(vaulder_crypto_manager& manager, vaulder_user& user,
                                           uint32_t kind, uint32_t delta_parent_id,
                                           vaulder_serialized_object* metadata,
                                           uint32_t* version_id) {
  static constexpr char kMethod[] = "vaulder_object::action_create_version";
  auto version = std::make_unique<vaulder_object_version>();
  version->set_kind(kind);
  // Ids are not reused: a rollback does not lower next_version_id_, so old audits keep naming the
  // version they were written for.
  version->set_version_id(next_version_id_++);
  version->set_delta_parent_version_id(delta_parent_id);
  *version_id = version->get_version_id();
  symmetric_reference object_key;
  require_object_key(manager, user, kMethod, object_key);
  version->set_metadata(manager, object_key, metadata);
  version->generate_datastream_key(manager, object_key);
  object_key.reset();
  ClearBuffer iv;
  manager.make_iv(iv);
  version->set_iv(iv);
  int64_t offset = 0;
  if (!versions_.empty()) {
    const vaulder_object_version& newest = *versions_.back();
    // The newest version's size is final only once it is complete, and the new offset is computed
    // from it. A version at offset 0 with size 30 puts the next one at 30.
    if (!newest.is_complete()) VAULDER_FATAL_TEXT(kMethod, "invalid version");
    offset = newest.get_offset() + newest.get_size();
  }
  version->set_offset(offset);
  version->set_size(0);
  version->set_complete(false);
  version->sign_metadata(manager, user);
  // Keeps versions_ in strictly ascending id order, on which a rollback relies when it erases
  // everything from one index to the end.
  if (!versions_.empty() && versions_.back()->get_version_id() >= *version_id) {
    VAULDER_FATAL(kMethod);
  }
  versions_.push_back(std::move(version));
  append_audit(manager, user, vaulder_object_audit::kCreateVersion,
               static_cast<int32_t>(*version_id));
}

// The two vectors are matched by position. Each pair leaves its own audit, so an id listed twice
// leaves two audits and empty vectors leave none.
void vaulder_object::action_modify_version_metadata(
    vaulder_crypto_manager& manager, vaulder_user& user, const std::vector<uint32_t>& version_ids,
    const std::vector<vaulder_serialized_object*>& metadata) {
  static constexpr char kMethod[] = "vaulder_object::action_modify_version_metadata";
  if (version_ids.size() != metadata.size()) VAULDER_FATAL(kMethod);
  symmetric_reference object_key;
  require_object_key(manager, user, kMethod, object_key);
  for (size_t i = 0; i < version_ids.size(); ++i) {
    vaulder_object_version* version = fetch_version(version_ids[i], nullptr, false);
    version->set_metadata(manager, object_key, metadata[i]);
    version->sign_metadata(manager, user);
    // The signature was just replaced, so an earlier verification result no longer applies.
    version->set_metadata_verified(false);
    append_audit(manager, user, vaulder_object_audit::kModifyVersionMetadata,
                 static_cast<int32_t>(version_ids[i]));
  }
}

// Adds one chunk's size to a version; the last chunk also brings the completion buffers and
// triggers the data-stream signature. Consecutive chunks by one user for one version share a
// single audit.
void vaulder_object::action_upload_version_chunk(vaulder_crypto_manager& manager,
                                                 vaulder_user& user, uint32_t version_id,
                                                 const ClearBuffer& first_buffer,
                                                 const ClearBuffer& second_buffer,
                                                 int32_t chunk_size, bool complete,
                                                 double upload_value) {
  const bool buffers_given = first_buffer.GetSize() != 0 && second_buffer.GetSize() != 0;
  const bool buffers_empty = first_buffer.GetSize() == 0 && second_buffer.GetSize() == 0;
  // The final chunk must bring both buffers and any other chunk neither. One filled and one empty
  // buffer is fatal in both cases.
  if (complete ? !buffers_given : !buffers_empty) {
    VAULDER_FATAL("vaulder_object::action_upload_version_chunk");
  }
  vaulder_object_version* version = fetch_version(version_id, nullptr, false);
  version->set_size(version->get_size() + int64_t{chunk_size});
  version->set_synchronized_datastream_size(version->get_size());
  version->set_upload_value(upload_value);
  version->set_complete(complete);
  if (complete) {
    version->set_first_completion_buffer(first_buffer);
    version->set_second_completion_buffer(second_buffer);
    const uint32_t parent_id = version->get_delta_parent_version_id();
    const vaulder_object_version* previous =
        parent_id == 0 ? nullptr : fetch_version(parent_id, nullptr, false);
    // Signs only after the size and both completion buffers are in place. The delta parent is
    // passed along, or null when the parent id is 0.
    version->sign_datastream(manager, user, previous);
    version->set_datastream_verified(false);
  }
  const int32_t id = static_cast<int32_t>(version_id);
  // Any other audit in between, or another user or version, starts a new upload audit. The rewrite
  // still takes a new number, so chunks added after a change was sent are picked up by the next
  // get_change.
  if (newest_action() == vaulder_object_audit::kUploadVersion &&
      audits_.back()->get_user_name() == user.get_username() &&
      audits_.back()->get_version_id() == id) {
    rewrite_newest_audit(manager, user, vaulder_object_audit::kUploadVersion, id);
  } else {
    append_audit(manager, user, vaulder_object_audit::kUploadVersion, id);
  }
}

// Removes the named version and every later one. With versions 1 to 4, rolling back 2 leaves only
// version 1, and the audit carries id 2.
void vaulder_object::action_rollback_version(vaulder_crypto_manager& manager, vaulder_user& user,
                                             uint32_t version_id) {
  int32_t index = 0;
  if (fetch_version(version_id, &index, true) == nullptr) {
    VAULDER_FATAL_TEXT("vaulder_object::action_rollback_version", "invalid version id");
  }
  versions_.erase(versions_.begin() + index, versions_.end());
  append_audit(manager, user, vaulder_object_audit::kRollbackVersion,
               static_cast<int32_t>(version_id));
}

// ---- Change extraction ------------------------------------------------------------------------

vaulder_object_version& vaulder_object::change_version(vaulder_object& change,
                                                       uint32_t version_id) {
  // If the id is absent, the index is used as the place to insert it, which keeps the change's
  // versions in id order whatever order the audits ask for them.
  int32_t index = 0;
  if (vaulder_object_version* found = change.fetch_version(version_id, &index, true)) return *found;
  auto added = std::make_unique<vaulder_object_version>();
  added->set_version_id(version_id);
  return **change.versions_.insert(change.versions_.begin() + index, std::move(added));
}

// Builds a partial record by replaying the audits newer than last_audit_number. What it copies is
// the record's present state, not the state at the time of the audit, so several audits for one
// part simply copy it again.
std::unique_ptr<vaulder_object> vaulder_object::get_change(const std::string& user_name,
                                                           int32_t last_audit_number,
                                                           bool full) const {
  auto change = std::make_unique<vaulder_object>();
  change->type_ = type_;
  change->object_id_ = object_id_;
  change->timestamp_ = timestamp_;
  change->next_audit_number_ = next_audit_number_;
  change->next_version_id_ = next_version_id_;
  // The token goes only into a full copy; a partial change leaves it 0.
  if (full) change->lock_token_ = lock_token_;
  const auto copy_keys = [&](bool all) {
    if (all) {
      change->copy_object_keys(*this);
    } else {
      // Cleared first so that a second audit asking for keys does not add the same entry twice.
      // The named user must have an entry, since the result of fetch_key is dereferenced.
      change->object_keys_.clear();
      change->object_keys_.push_back(
          std::make_unique<vaulder_object_key>(*fetch_key(user_name, false)));
    }
  };
  const auto copy_header = [&]() {
    unique_id_.copy_to(change->unique_id_);
    change->encrypted_header_ = encrypted_header_;
    change->encrypted_metadata_ = encrypted_metadata_;
    change->header_key_ = header_key_;
    change->header_signature_ = header_signature_;
  };
  for (const auto& audit : audits_) {
    // Number last_audit_number itself is already known to the receiver. Passing 0 takes in the
    // whole trail, as numbering starts at 1.
    if (audit->get_audit_number() <= last_audit_number) continue;
    const int32_t action = audit->get_action();
    const int32_t id = audit->get_version_id();
    switch (action) {
      case vaulder_object_audit::kCreate:
        share_list_.copy_to(change->share_list_);
        change->share_list_signature_ = share_list_signature_;
        copy_header();
        copy_keys(full);
        break;
      case vaulder_object_audit::kModifyMetadata:
        copy_header();
        break;
      case vaulder_object_audit::kModifyShareList:
        share_list_.copy_to(change->share_list_);
        change->share_list_signature_ = share_list_signature_;
        change->header_key_ = header_key_;
        for (const auto& version : versions_) {
          // Versions not yet in the change get an entry holding just their keys; a later Create
          // Version audit fills in the rest.
          version->copy_keys(change_version(*change, version->get_version_id()));
        }
        // If an earlier Create or share-list audit already put an entry in the change, all entries
        // are copied. Otherwise a partial change gets only the named user's.
        copy_keys(full || !change->object_keys_.empty());
        break;
      case vaulder_object_audit::kModifyUnshareList:
        share_list_.copy_to(change->share_list_);
        break;
      case vaulder_object_audit::kCreateVersion:
      case vaulder_object_audit::kUploadVersion:
      case vaulder_object_audit::kModifyVersionMetadata: {
        // A version that was rolled back is no longer in versions_, so there is nothing to copy.
        // The break leaves only the switch: the audit is still sent, and the trail has no hole.
        if (id < 1 || is_version_rolled_back(static_cast<uint32_t>(id))) break;
        const uint32_t version_id = static_cast<uint32_t>(id);
        const vaulder_object_version& version = *fetch_version(version_id, nullptr, false);
        vaulder_object_version& copy = change_version(*change, version_id);
        if (action == vaulder_object_audit::kCreateVersion) {
          copy = version;
        } else if (action == vaulder_object_audit::kUploadVersion) {
          version.copy_upload_state(copy, full);
        } else {
          version.copy_metadata_state(copy);
        }
        break;
      }
      case vaulder_object_audit::kRollbackVersion:
        std::erase_if(change->versions_, [id](const std::unique_ptr<vaulder_object_version>& v) {
          // Both sides are widened to 64 bits so that the signed id and the unsigned version id
          // compare by value.
          return int64_t{v->get_version_id()} >= int64_t{id};
        });
        break;
      case vaulder_object_audit::kLock:
      case vaulder_object_audit::kUnlock:
      case vaulder_object_audit::kWithdrawnLock:
      case vaulder_object_audit::kOverrideLock:
        break;
      default:
        VAULDER_FATAL("vaulder_object::get_change");
    }
    // Reached for each newer audit, including locks and skipped versions, so the copies keep the
    // trail's order.
    change->audits_.push_back(std::make_unique<vaulder_object_audit>(*audit));
  }
  return change;
}
