// vaulder_object: folding the server's changes into a stored record.
//
// A change comes from other members through the server, so nothing in it is trusted until it
// has been checked: the merge works on a copy of the record, and only a copy that keeps the
// record's shape, opens its header and passes the signature and right checks of the merged
// audits replaces the record. A refused change leaves the record exactly as it was.
//
// Counters only move forward: a stale change must not lower the timestamp, the next audit
// number or the next version id, or the next action would reuse an id.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object.h"

namespace {

constexpr char kMerge[] = "vaulder_object::merge_change";

// Takes the method name as well, because check_structure logs under the name its caller passes in.
bool refuse(const char* method, const char* reason) {
  vaulder::WriteLogLine(std::string(method) + ": " + reason);
  return false;
}

// Relies on the version actions having consecutive codes, both ends included. merge_audit handles
// the rollback in its switch before it asks this.
bool is_version_action(int32_t action) {
  return action >= vaulder_object_audit::kCreateVersion &&
         action <= vaulder_object_audit::kModifyVersionMetadata;
}

}  // namespace

// Takes the change's object key in one of two forms: as the wrapped entries of all members, or
// unwrapped for one user and stored under that user's local key. The second form needs a user.
bool vaulder_object::take_object_keys(vaulder_crypto_manager& manager,
                                      vaulder_record_database& database, vaulder_user* user,
                                      const vaulder_object& change, bool localize) {
  if (!localize) {
    copy_object_keys(change);
    return true;
  }
  if (user == nullptr) return refuse(kMerge, "missing user");
  return localize_object_key(manager, *user, database, change);
}

// Applies the effect of audit i of the change to this record, before place_audit adds the audit
// itself. The contents come from the state the change carries, not from the audit. A refusal can
// leave this record half changed, so it must be called on a working copy that is then dropped.
bool vaulder_object::merge_audit(vaulder_crypto_manager& manager, vaulder_record_database& database,
                                 vaulder_user* user, const vaulder_object& change, size_t i,
                                 bool localize, bool copy_synchronized_size, bool* rolled_back) {
  const vaulder_object_audit& audit = *change.audits_[i];
  const int32_t action = audit.get_action();
  // Header, metadata, unique id, key and signature are taken together, as one signed set. Clearing
  // the flag keeps an earlier verification from being applied to the new bytes.
  const auto copy_header = [&]() {
    change.unique_id_.copy_to(unique_id_);
    encrypted_header_ = change.encrypted_header_;
    encrypted_metadata_ = change.encrypted_metadata_;
    header_key_ = change.header_key_;
    header_signature_ = change.header_signature_;
    header_signature_verified_ = false;
  };
  // The list and its signature travel together too, and the flag is cleared for the same reason.
  const auto copy_share_list = [&]() {
    change.share_list_.copy_to(share_list_);
    share_list_signature_ = change.share_list_signature_;
    share_list_signature_verified_ = false;
  };
  switch (action) {
    case vaulder_object_audit::kCreate:
      // A Create is accepted only as the very first audit of the record.
      if (!audits_.empty()) return refuse(kMerge, "invalid audit");
      copy_share_list();
      copy_header();
      return take_object_keys(manager, database, user, change, localize);
    // Without a user the token is kept whoever took the lock. With one, bob's lock merged for
    // alice sets her token to 0, while bob's own copy keeps the token.
    case vaulder_object_audit::kLock:
      if (audits_.empty()) return refuse(kMerge, "invalid audit");
      // Only a lock this user took holds a token here; another member's lock is theirs.
      lock_token_ =
          user == nullptr || audit.get_user_name() == user->get_username() ? change.lock_token_ : 0;
      return true;
    case vaulder_object_audit::kUnlock:
    case vaulder_object_audit::kWithdrawnLock:
    case vaulder_object_audit::kOverrideLock:
      lock_token_ = 0;
      return true;
    case vaulder_object_audit::kModifyMetadata:
      copy_header();
      return true;
    case vaulder_object_audit::kModifyShareList:
      copy_share_list();
      // Only the header key is replaced here: the encrypted header and metadata stay as the record
      // has them.
      header_key_ = change.header_key_;
      for (const auto& rewrapped : change.versions_) {
        // A version the record does not hold is passed over. If a later audit of the same change
        // creates it, it is copied whole from the change, keys included.
        vaulder_object_version* version = fetch_version(rewrapped->get_version_id(), nullptr, true);
        if (version != nullptr) rewrapped->copy_keys(*version);
      }
      return take_object_keys(manager, database, user, change, localize);
    case vaulder_object_audit::kModifyUnshareList: {
      // Leaving touches the leaver's own entry only; merge_change compares the result with the
      // change's list once the audits that follow are in. A whole record brings its final list
      // with its Create, from which the leaver is gone already: nothing is left to touch.
      if (share_list_.is_shared_with(audit.get_user_name())) {
        share_list_.unshare(audit.get_user_name());
        return true;
      }
      if (share_list_.equals(change.share_list_)) return true;
      return refuse(kMerge, "invalid share list");
    }
    case vaulder_object_audit::kRollbackVersion: {
      const int64_t id = audit.get_version_id();
      const size_t before = versions_.size();
      // Removes the named version and all newer ones: rolling back 2 out of 1, 2 and 3 leaves 1.
      // next_version_id_ is not lowered, so the removed ids are not given out again.
      std::erase_if(versions_, [id](const std::unique_ptr<vaulder_object_version>& version) {
        return int64_t{version->get_version_id()} >= id;
      });
      // Reported only if a version was really removed; a rollback of versions this record never
      // received leaves the flag alone.
      if (versions_.size() != before) *rolled_back = true;
      return true;
    }
    default:
      break;
  }
  if (!is_version_action(action)) return refuse(kMerge, "invalid audit code");
  // Version ids start at 1, so 0 and negative values are refused before the conversion to an
  // unsigned id.
  if (audit.get_version_id() < 1) return refuse(kMerge, "invalid version id");
  const uint32_t version_id = static_cast<uint32_t>(audit.get_version_id());
  // The change carries its final state, so a version created and rolled back within it has audits
  // but no contents. Those audits are accepted without an effect on versions_.
  if (change.is_version_rolled_back(version_id)) return true;
  const vaulder_object_version* source = change.fetch_version(version_id, nullptr, true);
  if (source == nullptr) return refuse(kMerge, "invalid version id");
  vaulder_object_version* target = fetch_version(version_id, nullptr, true);
  if (action == vaulder_object_audit::kCreateVersion) {
    if (target != nullptr) return refuse(kMerge, "duplicate version id");
    // Appending keeps versions_ ascending. With 3 as the newest id, 4 is accepted, 3 is a
    // duplicate, and 2 is refused here if the record no longer holds it.
    if (!versions_.empty() && versions_.back()->get_version_id() >= version_id) {
      return refuse(kMerge, "invalid version id");
    }
    if (source->get_size() < 0) return refuse(kMerge, "invalid size");
    auto added = std::make_unique<vaulder_object_version>(*source);
    // The creator's bytes are not held here until they are downloaded.
    if (!copy_synchronized_size) added->set_synchronized_datastream_size(0);
    versions_.push_back(std::move(added));
    return true;
  }
  // Uploads and metadata edits change a version that is already held, created by an earlier merge
  // or by an earlier audit of this change.
  if (target == nullptr) return refuse(kMerge, "missing version");
  if (action == vaulder_object_audit::kUploadVersion) {
    source->copy_upload_state(*target, copy_synchronized_size);
  } else {
    source->copy_metadata_state(*target);
  }
  return true;
}

// Adds audit i of the change to the trail, or lets it replace the newest one where the acting
// member's copy did the same. `first` tells that no audit of this change has been placed yet.
void vaulder_object::place_audit(const vaulder_object& change, size_t i, bool first) {
  const vaulder_object_audit& audit = *change.audits_[i];
  if (!audits_.empty()) {
    vaulder_object_audit& newest = *audits_.back();
    const int32_t action = audit.get_action();
    const bool same_signer = newest.get_user_name() == audit.get_user_name();
    // The in-place rewrites of the actions, mirrored so that both copies keep one trail.
    const bool retaken = (action == vaulder_object_audit::kLock ||
                          action == vaulder_object_audit::kModifyUnshareList) &&
                         newest.get_action() == vaulder_object_audit::kWithdrawnLock;
    const bool withdrawn = action == vaulder_object_audit::kWithdrawnLock &&
                           newest.get_action() == vaulder_object_audit::kLock && same_signer;
    // Lock rewrites are limited to the first merged audit. If the trail ends with bob's Lock 5 and
    // the change starts with his WithdrawnLock 6, the 6 replaces the 5. Later audits of a change
    // come from a trail that kept them apart, so they are appended.
    const bool rewritten_lock = first && (retaken || withdrawn);
    // Further chunks of one version by one member share a single audit, wherever in the change
    // they come.
    const bool renewed_upload = action == vaulder_object_audit::kUploadVersion &&
                                newest.get_action() == vaulder_object_audit::kUploadVersion &&
                                same_signer && newest.get_version_id() == audit.get_version_id();
    if (rewritten_lock || renewed_upload) {
      // Assigns the whole audit, number included, so the trail still ascends although its length
      // stays the same.
      newest = audit;
      return;
    }
  }
  // The record gets an audit of its own, as the change keeps its list.
  audits_.push_back(std::make_unique<vaulder_object_audit>(audit));
}

// Replays the change's new audits on a working copy, then checks structure, audits and header in
// that order, and takes over the copy only at the end. False means refused, with the reason logged
// by the check that failed. A change without new audits succeeds.
bool vaulder_object::merge_change(vaulder_crypto_manager& manager,
                                  vaulder_record_database& database, vaulder_user* user,
                                  const vaulder_object& change, bool localize,
                                  bool copy_synchronized_size, bool* rolled_back) {
  *rolled_back = false;
  const std::unique_ptr<vaulder_object> copy = working_copy();
  copy->type_ = change.type_;
  copy->object_id_ = change.object_id_;
  // The larger value wins for all three counters: a record at timestamp 9000 that receives a
  // change from 7000 stays at 9000.
  copy->timestamp_ = std::max(timestamp_, change.timestamp_);
  copy->next_audit_number_ = std::max(next_audit_number_, change.next_audit_number_);
  copy->next_version_id_ = std::max(next_version_id_, change.next_version_id_);
  // Asks this record, not the copy, whose trail grows during the loop.
  const bool was_new = audits_.empty();
  bool created = false;
  bool header_changed = false;
  bool unshared_last = false;
  // Held locally until the end, so a refused merge reports false even if its replay removed
  // versions.
  bool rolled = false;
  // The maximum stands for "nothing merged yet" and is tested as such below.
  size_t first_merged = std::numeric_limits<size_t>::max();
  for (size_t i = 0; i < change.audits_.size(); ++i) {
    const vaulder_object_audit& audit = *change.audits_[i];
    // Skips audits the record already has, which makes repeated and stale changes harmless: if the
    // trail ends at 5, a change with 4, 5 and 6 merges only 6. The copy's trail is compared, so
    // audits merged a moment ago count as well.
    if (!copy->audits_.empty() &&
        copy->audits_.back()->get_audit_number() >= audit.get_audit_number()) {
      continue;
    }
    const int32_t action = audit.get_action();
    if (action < vaulder_object_audit::kCreate || action > vaulder_object_audit::kRollbackVersion) {
      return refuse(kMerge, "invalid audit code");
    }
    // Must come before place_audit: the check for Create, for one, looks at whether the trail is
    // still empty.
    if (!copy->merge_audit(manager, database, user, change, i, localize, copy_synchronized_size,
                           &rolled)) {
      return false;
    }
    copy->place_audit(change, i, first_merged == std::numeric_limits<size_t>::max());
    // Index of the earliest audit that was added or rewritten, from which check_audits starts.
    // With four audits, an append gives 4 and a rewrite of the newest gives 3.
    first_merged = std::min(first_merged, copy->audits_.size() - 1);
    created |= action == vaulder_object_audit::kCreate;
    // Remembers whether the header or its key was replaced; only then is there a reason to open
    // the header again.
    header_changed |= action == vaulder_object_audit::kCreate ||
                      action == vaulder_object_audit::kModifyMetadata ||
                      action == vaulder_object_audit::kModifyShareList;
    if (action == vaulder_object_audit::kModifyUnshareList) unshared_last = true;
    // These two actions copy the change's list whole, so an earlier unshare no longer needs the
    // comparison after the loop. Only unshares that follow the last full list do.
    if (action == vaulder_object_audit::kCreate ||
        action == vaulder_object_audit::kModifyShareList) {
      unshared_last = false;
    }
  }
  // An empty record can only begin with a Create; a change that holds just later audits has
  // nothing to build on.
  if (was_new && !created) return refuse(kMerge, "missing audit");
  // After the last merged unshare the stored list must be the change's: any other difference
  // is an edit that no signed audit vouches for.
  if (unshared_last && !copy->share_list_.equals(change.share_list_)) {
    return refuse(kMerge, "invalid share list");
  }
  // Runs before the signature checks, so they work on a trail and versions whose order and ids are
  // already known to hold.
  if (!copy->check_structure(kMerge)) return false;
  if (first_merged != std::numeric_limits<size_t>::max()) {
    bool changed = false;
    const verification cache{kMerge, user, &changed};
    if (!copy->check_audits(first_merged, manager, database, cache)) return false;
  }
  // Opening the header takes a user and a locally stored object key. A merge without a user, or
  // one that copied only wrapped entries, skips this test.
  if (header_changed && user != nullptr && copy->local_object_key_.GetSize() != 0 &&
      !copy->header_opens(manager, *user)) {
    return refuse(kMerge, "invalid header");
  }
  // The single place where this record changes; each refusal above returns before it.
  take_contents(std::move(*copy));
  *rolled_back = rolled;
  return true;
}

// Checks the rules a record keeps about itself, without any key or signature: numbering, version
// chain, sizes, key order and unique id. The first broken rule is logged under the caller's name
// and ends the check. A record without audits is not refused for lacking a Create.
bool vaulder_object::check_structure(const char* method) const {
  if (!audits_.empty() && audits_.front()->get_action() != vaulder_object_audit::kCreate) {
    return refuse(method, "missing audit");
  }
  // The lowest value sets no lower bound for the first audit.
  int64_t previous_number = std::numeric_limits<int64_t>::min();
  for (size_t k = 0; k < audits_.size(); ++k) {
    const vaulder_object_audit& audit = *audits_[k];
    const int32_t action = audit.get_action();
    if (action < vaulder_object_audit::kCreate || action > vaulder_object_audit::kRollbackVersion ||
        (k > 0 && action == vaulder_object_audit::kCreate)) {
      return refuse(method, "invalid audit code");
    }
    // Numbers rise strictly but may have gaps, since rewritten audits take new numbers: 1, 2, 5
    // passes while the next number is 6, and fails if it is 5. Both sides are widened so that the
    // comparison is signed.
    if (audit.get_audit_number() <= previous_number ||
        int64_t{audit.get_audit_number()} >= int64_t{next_audit_number_}) {
      return refuse(method, "invalid audit number");
    }
    previous_number = audit.get_audit_number();
  }
  for (size_t k = 0; k < versions_.size(); ++k) {
    const vaulder_object_version& version = *versions_[k];
    const uint32_t id = version.get_version_id();
    // Ids are nonzero, rise strictly and stay below the next id to be given out. Gaps are normal
    // after a rollback.
    if (id == 0 || id >= next_version_id_ || (k > 0 && versions_[k - 1]->get_version_id() >= id)) {
      return refuse(method, "invalid version id");
    }
    const uint32_t parent = version.get_delta_parent_version_id();
    // Parent 0 means no delta. Any other parent must be older and still held: version 3 can build
    // on 2 or 1, but not on 3 or on a version that was removed.
    if (parent != 0 && (parent >= id || fetch_version(parent, nullptr, true) == nullptr)) {
      return refuse(method, "invalid delta parent");
    }
    if (version.get_synchronized_size() < 0 ||
        version.get_synchronized_size() > version.get_size()) {
      return refuse(method, "invalid size");
    }
    // Only the newest version may still be uploading.
    if (!version.is_complete() && k + 1 != versions_.size()) {
      return refuse(method, "invalid version");
    }
  }
  // Starts at 1 because each entry is compared with the one before it. Equal names are refused as
  // well as descending ones, so fetch_key finds at most one entry per member.
  for (size_t k = 1; k < object_keys_.size(); ++k) {
    if (object_keys_[k - 1]->get_recipient_user_name() >=
        object_keys_[k]->get_recipient_user_name()) {
      return refuse(method, "invalid key order");
    }
  }
  const uint32_t id_size = unique_id_.get_id().GetSize();
  // A null id is accepted. Any other needs a nonzero size divisible by 4: 16 bytes pass, 18 do
  // not.
  if (!unique_id_.is_null() && (id_size == 0 || id_size % 4 != 0)) {
    return refuse(method, "invalid unique id");
  }
  // Without audits there is no received share list to check yet.
  if (!audits_.empty() && !share_list_.check_received()) return false;
  return true;
}
