// vaulder_object: what is signed, signing, and the checks of the audit trail.
//
// Share-list digest: the share list's own feed (removed marks masked, so that a member who
// leaves does not void the list's signature). Header digest: encrypted header bytes ||
// encrypted metadata bytes || one byte (1: unique id null, 0: not) || unique id bytes; the
// ciphertexts as stored, so that the signature covers exactly what the server keeps.
//
// The trail check walks from the newest audit down. Each audit's own signature comes first, so
// that the share-list change it records can be trusted to undo the list to the one in force
// before it; the signer's right is taken from that list:
//   Lock 0x2; Unlock and withdrawn lock 0x2, Override Lock 0x4, or the lock's holder;
//   Modify Metadata 0x8, or 0x10 and 0x20; Modify Share List 0x800; Modify Unshare List an
//   active entry; Create, Upload and Modify Version Metadata 0x40, 0x80 and 0x100; Rollback
//   0x200, unless the same signer's Unlock or Override Lock follows it (the rollback of an
//   unfinished upload that unlocking makes).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object.h"
#include "engine/records/record_signature.h"

namespace {

using hash_reference = vaulder_digital_signature::hash_reference;

// Logs the reason under the public method's name and returns false, so that a check can log and
// leave in one statement.
bool fail(const char* method, const char* reason) {
  vaulder::WriteLogLine(std::string(method) + ": " + reason);
  return false;
}

// The list in force before `audit`, from the one in force after it.
void undo_share_list_change(vaulder_object_share_list& list, const vaulder_object_audit& audit) {
  switch (audit.get_action()) {
    case vaulder_object_audit::kCreate:
      // Nothing was in force before the object existed, so the list ends up empty. The Create case
      // of `has_right` does not consult it.
      list.remove_all();
      break;
    case vaulder_object_audit::kModifyShareList:
      // Additions must go before removals come back. An entry changed from 0x1F3 to 0xFFF is
      // recorded as an addition with 0xFFF and a removal with 0x1F3; removing first and then
      // setting restores 0x1F3, while the other order would delete the member.
      for (const auto& entry : audit.get_share_list_change().get_additions()) {
        static_cast<void>(list.remove(entry->get_user_name()));
      }
      for (const auto& entry : audit.get_share_list_change().get_removals()) {
        list.set_permissions(entry->get_user_name(), entry->get_permissions());
      }
      break;
    case vaulder_object_audit::kModifyUnshareList: {
      uint32_t word = 0;
      if (list.get_permissions(audit.get_user_name(), &word)) break;
      if ((word & vaulder_object_share_list::kRemovedMark) != 0) {
        list.set_permissions(audit.get_user_name(),
                             word & ~vaulder_object_share_list::kRemovedMark);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// ---- Digests and signing ----------------------------------------------------------------------

void vaulder_object::calculate_share_list_digest(vaulder_crypto_manager& manager, int32_t level,
                                                 ClearBuffer& digest) const {
  // Signing and verifying both take their digest from here, so a change in what is hashed voids
  // the signatures already stored. The level has to be the same on both sides.
  hash_reference hash;
  manager.initialize_hash(level, hash);
  share_list_.hash_into(manager, hash);
  manager.finalize_hash(hash, digest);
}

void vaulder_object::calculate_header_metadata_unique_id_digest(vaulder_crypto_manager& manager,
                                                                int32_t level,
                                                                ClearBuffer& digest) const {
  hash_reference hash;
  manager.initialize_hash(level, hash);
  manager.hash_chunk(hash, encrypted_header_.GetData(), encrypted_header_.GetSize());
  manager.hash_chunk(hash, encrypted_metadata_.GetData(), encrypted_metadata_.GetSize());
  // The flag byte keeps a null id apart from one that is set but has the same bytes, so that
  // neither can be exchanged for the other under one signature.
  const uint8_t null_flag = unique_id_.is_null() ? 1 : 0;
  manager.hash_chunk(hash, &null_flag, 1);
  manager.hash_chunk(hash, unique_id_.get_id().GetData(), unique_id_.get_id().GetSize());
  manager.finalize_hash(hash, digest);
}

// Signs the list as it stands, at the user's own security level. The list must be complete before
// the call, because a later change to what is hashed no longer matches the signature.
void vaulder_object::sign_share_list(vaulder_crypto_manager& manager, vaulder_user& user) {
  ClearBuffer digest;
  calculate_share_list_digest(manager, user.get_security_level(), digest);
  vaulder::sign_record(manager, user, digest, share_list_signature_, platform::SystemClock());
  // The flag spoke for the old signature. Left at true, it would make `check_audits` skip the new
  // one.
  share_list_signature_verified_ = false;
}

void vaulder_object::sign_header_metadata_unique_id(vaulder_crypto_manager& manager,
                                                    vaulder_user& user) {
  // One signature covers header, metadata and unique id together, so changing one of them means
  // signing all three again.
  ClearBuffer digest;
  calculate_header_metadata_unique_id_digest(manager, user.get_security_level(), digest);
  vaulder::sign_record(manager, user, digest, header_signature_, platform::SystemClock());
  header_signature_verified_ = false;
}

// ---- Verification -----------------------------------------------------------------------------

bool vaulder_object::verify_signature(vaulder_crypto_manager& manager,
                                      vaulder_digital_signature& signature,
                                      const vaulder_user& signer, int32_t* key_index,
                                      const verification& cache,
                                      const std::function<void(int32_t, ClearBuffer&)>& digest_at) {
  // A null `verifying` selects the plain check, otherwise the result is cached for that user. The
  // digest comes through a callback because the verifier, not this method, chooses the level at
  // which it is computed.
  const bool valid =
      cache.verifying == nullptr
          ? vaulder::verify_record_signature(manager, signature, signer, digest_at, cache.method)
          : vaulder::verify_record_signature_with_caching(manager, signature, signer,
                                                          *cache.verifying, cache.changed,
                                                          digest_at, cache.method);
  // The index is handed out even when the check fails, so a caller may use it only together with a
  // true result.
  if (key_index != nullptr) *key_index = signature.get_key_index();
  return valid;
}

bool vaulder_object::verify_share_list(vaulder_crypto_manager& manager, const vaulder_user& signer,
                                       int32_t* key_index, const verification& cache) {
  // The flag takes the outcome either way: a failed check also clears an earlier success. This
  // method does not look at the flag first, so each call verifies anew; skipping is left to
  // `check_audits`.
  share_list_signature_verified_ =
      verify_signature(manager, share_list_signature_, signer, key_index, cache,
                       [&](int32_t level, ClearBuffer& digest) {
                         calculate_share_list_digest(manager, level, digest);
                       });
  return share_list_signature_verified_;
}

bool vaulder_object::verify_header(vaulder_crypto_manager& manager, const vaulder_user& signer,
                                   int32_t* key_index, const verification& cache) {
  // The header has its own flag, separate from the share list's, because the two may have been
  // signed by different users at different times.
  header_signature_verified_ =
      verify_signature(manager, header_signature_, signer, key_index, cache,
                       [&](int32_t level, ClearBuffer& digest) {
                         calculate_header_metadata_unique_id_digest(manager, level, digest);
                       });
  return header_signature_verified_;
}

bool vaulder_object::verify_share_list_signature(vaulder_crypto_manager& manager,
                                                 const vaulder_user& signer, int32_t* key_index) {
  // The braces fill method name, verifying user and `changed`. The two nulls select the plain
  // check, and the name is the one that appears in the log.
  return verify_share_list(manager, signer, key_index,
                           {"vaulder_object::verify_share_list_signature", nullptr, nullptr});
}

bool vaulder_object::verify_share_list_signature_with_caching(vaulder_crypto_manager& manager,
                                                              const vaulder_user& signer,
                                                              int32_t* key_index,
                                                              vaulder_user& verifying,
                                                              bool* changed) {
  return verify_share_list(
      manager, signer, key_index,
      {"vaulder_object::verify_share_list_signature_with_caching", &verifying, changed});
}

bool vaulder_object::verify_header_metadata_unique_id_signature(vaulder_crypto_manager& manager,
                                                                const vaulder_user& signer,
                                                                int32_t* key_index) {
  return verify_header(
      manager, signer, key_index,
      {"vaulder_object::verify_header_metadata_unique_id_signature", nullptr, nullptr});
}

bool vaulder_object::verify_header_metadata_unique_id_signature_with_caching(
    vaulder_crypto_manager& manager, const vaulder_user& signer, int32_t* key_index,
    vaulder_user& verifying, bool* changed) {
  return verify_header(manager, signer, key_index,
                       {"vaulder_object::verify_header_metadata_unique_id_signature_with_caching",
                        &verifying, changed});
}

// ---- The audit trail --------------------------------------------------------------------------

bool vaulder_object::is_version_rolled_back(uint32_t version_id) const {
  // Walks from the newest audit, so the latest event decides. After Create 3, Create 4, Rollback
  // 3, both 3 and 4 count as rolled back, since a rollback covers its own id and those above. If a
  // new Create 3 follows, version 3 is live again, while 4 still meets the rollback.
  for (auto audit = audits_.rbegin(); audit != audits_.rend(); ++audit) {
    const int32_t action = (*audit)->get_action();
    // Both ids are compared as 64-bit signed values. In unsigned 32-bit arithmetic an audit's -1
    // would turn into 4294967295.
    const int64_t id = (*audit)->get_version_id();
    if (action == vaulder_object_audit::kRollbackVersion && id <= int64_t{version_id}) return true;
    if (action == vaulder_object_audit::kCreateVersion && id == int64_t{version_id}) return false;
  }
  return false;
}

// Finds where the trail check may stop: the position of the change's first audit, matched by audit
// number. If the trail is numbered 1 to 5 and the change begins with 4, the result is index 3 and
// only the last two audits are checked. Without a change, or without a match, the result is 0 and
// the whole trail is checked.
size_t vaulder_object::check_start(const vaulder_object* change) const {
  if (change == nullptr || change->audits_.empty()) return 0;
  const int32_t first = change->audits_.front()->get_audit_number();
  for (size_t k = audits_.size(); k-- > 0;) {
    if (audits_[k]->get_audit_number() == first) return k;
  }
  return 0;
}

namespace {

// The signer of the newest Lock before audit `k` while it holds, else empty.
std::string lock_holder_before(const vaulder_object::audit_array& audits, size_t k) {
  // Looks back from the audit before `k`. With Lock by alice, Upload Version, Unlock at `k`, the
  // upload is passed over and alice is the holder. An Unlock or Override Lock met first means that
  // the older lock has already ended.
  for (size_t j = k; j-- > 0;) {
    const int32_t action = audits[j]->get_action();
    if (action == vaulder_object_audit::kUnlock || action == vaulder_object_audit::kOverrideLock) {
      return {};
    }
    if (action == vaulder_object_audit::kLock) return audits[j]->get_user_name();
  }
  return {};
}

// The signers met in one walk over a trail, each looked up once: members take turns in a
// trail.
class walk_signers {
 public:
  walk_signers(vaulder_record_database& database, const char* method)
      : database_(database), method_(method) {}
  // The signer of that name, or null (logged) when the database holds none.
  const vaulder_user* find(const std::string& name) {
    // A linear search is enough here, as the list holds one entry per distinct signer and not per
    // audit.
    for (const auto& held : held_) {
      if (held->get_username() == name) return held.get();
    }
    std::shared_ptr<const vaulder_user> signer =
        vaulder::find_shared_record_signer(database_, name, method_);
    // A failed lookup is not remembered; `check_audits` gives up at once when it gets null.
    if (signer == nullptr) return nullptr;
    held_.push_back(std::move(signer));
    // The pointer stays good while this object lives: `held_` shares ownership of the user, and
    // growing the vector moves the shared pointers, not the users.
    return held_.back().get();
  }

 private:
  vaulder_record_database& database_;
  // Only the pointer is kept, so the name must outlive the walk. The callers here pass string
  // literals.
  const char* const method_;
  std::vector<std::shared_ptr<const vaulder_user>> held_;
};

// Decides whether the signer of audit `k` was allowed to act. `before` must already have that
// audit's own change undone, and the whole trail is passed because lock and rollback rights also
// depend on neighbouring audits.
bool has_right(const vaulder_object::audit_array& audits, size_t k,
               const vaulder_object_share_list& before) {
  using list = vaulder_object_share_list;
  const vaulder_object_audit& audit = *audits[k];
  const std::string& signer = audit.get_user_name();
  // A lambda, so that the walk back through the trail runs only when the permission itself is
  // missing. It lets a lock's holder release it even after losing the right to lock.
  const auto holds = [&]() { return lock_holder_before(audits, k) == signer; };
  switch (audit.get_action()) {
    case vaulder_object_audit::kCreate:
      return true;
    case vaulder_object_audit::kLock:
      return before.has_rights(signer, list::kLock);
    case vaulder_object_audit::kUnlock:
    case vaulder_object_audit::kWithdrawnLock:
      return before.has_rights(signer, list::kLock) || holds();
    case vaulder_object_audit::kOverrideLock:
      return before.has_rights(signer, list::kOverrideLock) || holds();
    // Either call is enough. A member with 0x1F3 lacks 0x8 but has both 0x10 and 0x20, and so may
    // modify the metadata.
    case vaulder_object_audit::kModifyMetadata:
      return before.has_rights(signer, list::kRights008) ||
             before.has_rights(signer, list::kRights030);
    case vaulder_object_audit::kModifyShareList:
      return before.has_rights(signer, list::kModifyShareList);
    case vaulder_object_audit::kModifyUnshareList:
      return before.is_shared_with(signer);
    case vaulder_object_audit::kCreateVersion:
    case vaulder_object_audit::kUploadVersion:
    case vaulder_object_audit::kModifyVersionMetadata:
      return before.has_rights(signer, list::kRights1C0);
    case vaulder_object_audit::kRollbackVersion: {
      if (before.has_rights(signer, list::kRights200)) return true;
      // The newest audit has no successor, so without the permission a rollback at the end of the
      // trail is refused.
      if (k + 1 >= audits.size()) return false;
      // The following audit is newer, so the walk in `check_audits` has already verified its
      // signature by the time it is used as evidence here.
      const vaulder_object_audit& next = *audits[k + 1];
      return next.get_user_name() == signer &&
             (next.get_action() == vaulder_object_audit::kUnlock ||
              next.get_action() == vaulder_object_audit::kOverrideLock);
    }
    // An action without a case is refused, which fails the whole check. A new action code needs
    // its rule here, and in `undo_share_list_change` if it alters the list.
    default:
      return false;
  }
}

}  // namespace

// Runs from the newest audit down to `start`, which is itself included, and stops at the first
// failure. For each audit it settles signer, signature and right, then checks the object's or
// version's signature that the audit vouches for. The verified flags set on the way stay set when
// a later step fails.
bool vaulder_object::check_audits(size_t start, vaulder_crypto_manager& manager,
                                  vaulder_record_database& database, const verification& cache) {
  const char* method = cache.method;
  // The undoing works on a copy, as the object's own list must stay the current one and is still
  // needed for its signature check.
  vaulder_object_share_list in_force(share_list_);
  walk_signers signers(database, method);
  const vaulder_user* signer = nullptr;
  for (size_t k = audits_.size(); k-- > start;) {
    vaulder_object_audit& audit = *audits_[k];
    // Runs of audits by one member reuse the signer at hand; a change of name goes to `signers`,
    // which asks the database only for names not met before.
    if (signer == nullptr || signer->get_username() != audit.get_user_name()) {
      signer = signers.find(audit.get_user_name());
      if (signer == nullptr) return false;
    }
    const bool audit_valid = cache.verifying == nullptr
                                 ? audit.verify_signature(manager, *signer)
                                 : audit.verify_signature_with_caching(
                                       manager, *signer, *cache.verifying, cache.changed);
    if (!audit_valid) return fail(method, "invalid signature");
    // The undo must come before the right is judged. If a member's Modify Share List grants 0x800
    // to that same member, the list after it would justify the very audit that created the right.
    undo_share_list_change(in_force, audit);
    if (!has_right(audits_, k, in_force)) return fail(method, "invalid right");

    const int32_t action = audit.get_action();
    const bool share_list_signed =
        action == vaulder_object_audit::kCreate || action == vaulder_object_audit::kModifyShareList;
    const bool header_signed =
        action == vaulder_object_audit::kCreate || action == vaulder_object_audit::kModifyMetadata;
    // Only the newest Create or Modify Share List audit names the signer of the current list. It
    // is met first, and success sets the flag, so the older ones, whose lists have since been
    // replaced, are passed over.
    if (share_list_signed && !share_list_signature_verified_ &&
        !verify_share_list(manager, *signer, nullptr, cache)) {
      return fail(method, "invalid signature");
    }
    // The same holds for the header: the newest Create or Modify Metadata audit supplies the
    // signer, and the flag keeps older ones from being tried against it.
    if (header_signed && !header_signature_verified_ &&
        !verify_header(manager, *signer, nullptr, cache)) {
      return fail(method, "invalid signature");
    }
    // The range test relies on Create Version, Upload Version and Modify Version Metadata having
    // consecutive codes, 9 to 11.
    if (action < vaulder_object_audit::kCreateVersion ||
        action > vaulder_object_audit::kModifyVersionMetadata) {
      continue;
    }
    const uint32_t version_id = static_cast<uint32_t>(audit.get_version_id());
    // Ids below 1 are dropped before the unsigned value is used. A rolled back version is skipped
    // too, so that its absence is not reported as a missing version; its audit's signature and
    // right have been checked by now.
    if (audit.get_version_id() < 1 || is_version_rolled_back(version_id)) continue;
    int32_t index = 0;
    vaulder_object_version* version = fetch_version(version_id, &index, true);
    if (version == nullptr) return fail(method, "missing version");
    // Starts as true because there may be nothing to do: the part may be verified already, or the
    // upload may not be complete.
    bool valid = true;
    // Create Version and Modify Version Metadata vouch for the version's metadata, Upload Version
    // for its datastream. Each part has its own flag, so the newest audit for a part decides and
    // older ones are passed over.
    if (action != vaulder_object_audit::kUploadVersion) {
      if (!version->is_metadata_verified()) {
        valid = cache.verifying == nullptr ? version->verify_metadata_signature(manager, *signer)
                                           : version->verify_metadata_signature_with_caching(
                                                 manager, *signer, *cache.verifying, cache.changed);
        version->set_metadata_verified(valid);
      }
    } else if (version->is_complete() && !version->is_datastream_verified()) {
      const vaulder_object_version* previous = nullptr;
      // A parent id of 0 means that the version is no delta. Otherwise the parent is handed to the
      // datastream check, and a parent that cannot be found fails the trail.
      if (version->get_delta_parent_version_id() != 0) {
        previous = fetch_version(version->get_delta_parent_version_id(), &index, true);
        if (previous == nullptr) return fail(method, "missing version");
      }
      valid = cache.verifying == nullptr
                  ? version->verify_datastream_signature(manager, *signer, previous)
                  : version->verify_datastream_signature_with_caching(
                        manager, *signer, previous, *cache.verifying, cache.changed);
      version->set_datastream_verified(valid);
    }
    if (!valid) return fail(method, "invalid signature");
  }
  return true;
}

bool vaulder_object::check_signatures(const vaulder_object* change, vaulder_crypto_manager& manager,
                                      vaulder_record_database& database) {
  // The null verifying user travels through every step of the walk and keeps all of them on the
  // plain check.
  return check_audits(check_start(change), manager, database,
                      {"vaulder_object::check_signatures", nullptr, nullptr});
}

bool vaulder_object::check_signatures_with_caching(const vaulder_object* change,
                                                   vaulder_crypto_manager& manager,
                                                   vaulder_record_database& database,
                                                   vaulder_user& verifying, bool* changed) {
  *changed = false;
  // `changed` is written before the walk begins, so it must not be null, and it has a defined
  // value even if the first signer cannot be found.
  return check_audits(check_start(change), manager, database,
                      {"vaulder_object::check_signatures_with_caching", &verifying, changed});
}

// A shorter check for the share list alone: it verifies audits from the newest down to the one
// that signed the list, then the list against that signer. With Create by alice, Modify Share List
// by bob and Lock by carol, it verifies carol's audit, bob's audit and the list with bob's key,
// and never reaches alice. Rights are not examined here.
bool vaulder_object::check_share_list_audits(vaulder_crypto_manager& manager,
                                             vaulder_record_database& database,
                                             const verification& cache) {
  // Only the current signer is held. The walk usually ends early, so members who alternate are
  // simply looked up again.
  std::shared_ptr<const vaulder_user> signer;
  for (size_t k = audits_.size(); k-- > 0;) {
    vaulder_object_audit& audit = *audits_[k];
    if (signer == nullptr || signer->get_username() != audit.get_user_name()) {
      signer = vaulder::find_shared_record_signer(database, audit.get_user_name(), cache.method);
      if (signer == nullptr) return false;
    }
    const bool audit_valid = cache.verifying == nullptr
                                 ? audit.verify_signature(manager, *signer)
                                 : audit.verify_signature_with_caching(
                                       manager, *signer, *cache.verifying, cache.changed);
    if (!audit_valid) return fail(cache.method, "invalid signature");
    if (audit.get_action() == vaulder_object_audit::kCreate ||
        audit.get_action() == vaulder_object_audit::kModifyShareList) {
      // Called without regard to the verified flag, so the list's signature is checked each time
      // this runs.
      if (!verify_share_list(manager, *signer, nullptr, cache)) {
        return fail(cache.method, "invalid signature");
      }
      return true;
    }
  }
  // Reached when the trail is empty or holds neither a Create nor a Modify Share List audit:
  // nobody can then be named as the list's signer, so the check fails.
  return fail(cache.method, "missing audit");
}

bool vaulder_object::check_share_list_signature(vaulder_crypto_manager& manager,
                                                vaulder_record_database& database) {
  return check_share_list_audits(manager, database,
                                 {"vaulder_object::check_share_list_signature", nullptr, nullptr});
}

bool vaulder_object::check_share_list_signature_with_caching(vaulder_crypto_manager& manager,
                                                             vaulder_record_database& database,
                                                             vaulder_user& verifying,
                                                             bool* changed) {
  *changed = false;
  // Uses the same walk as the plain variant; the verifying user given here makes both the audits
  // and the list go through the cache.
  return check_share_list_audits(
      manager, database,
      {"vaulder_object::check_share_list_signature_with_caching", &verifying, changed});
}
