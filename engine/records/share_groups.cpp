/*
 * Holds the list of share groups and the collection signature, and copies, fingerprints, signs,
 * verifies and serializes them as one record. Signing and verifying share one digest helper that
 * walks the covered groups in list order, while the remaining groups are verified one by one
 * through their own signatures. Adding, removing, reordering or editing covered groups changes
 * what is signed, so sign must run again afterwards.
 */
#include "engine/records/share_groups.h"

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/records/record_signature.h"
#include "engine/serialization/serializer.h"

void vaulder_share_groups::clear() {
  set_ = false;
  groups_.clear();
  collection_signature_.clear();
}

void vaulder_share_groups::copy_from(const vaulder_share_groups& other) {
  // Without this test a self-copy would clear the record first and then copy the emptied members.
  if (&other == this) return;
  clear();
  set_ = other.set_;
  groups_ = other.groups_;
  collection_signature_ = other.collection_signature_;
}

size_t vaulder_share_groups::checked_index(int32_t index, const char* function) const {
  // With three groups, indexes 0 to 2 pass while -1 and 3 stop. The negative test has to precede
  // the cast, which would turn -1 into a huge size_t.
  if (!set_ || index < 0 || index >= static_cast<int32_t>(groups_.size())) {
    VAULDER_FATAL(function);
  }
  return static_cast<size_t>(index);
}

const vaulder_digital_signature& vaulder_share_groups::get_share_group_signature(
    int32_t index) const {
  const vaulder_share_group& group =
      *groups_[checked_index(index, "vaulder_share_groups::get_share_group_signature")];
  return group.is_covered() ? collection_signature_ : group.get_signature();
}

void vaulder_share_groups::remove_share_group(int32_t index) {
  // Later groups move down by one, so indexes held by a caller go stale.
  groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(checked_index(
                                      index, "vaulder_share_groups::remove_share_group")));
}

void vaulder_share_groups::get_digest(vaulder_crypto_manager& manager, ClearBuffer& digest) const {
  vaulder_share_group::hash_reference hash;
  manager.initialize_sha1_hash(hash);
  // Signatures are not in the feed, so signing again without other changes keeps the fingerprint.
  for (const auto& group : groups_) group->hash_into(manager, hash);
  manager.finalize_hash(hash, digest);
}

void vaulder_share_groups::get_collection_digest(vaulder_crypto_manager& manager, int32_t level,
                                                 ClearBuffer& digest) {
  vaulder_share_group::hash_reference hash;
  manager.initialize_hash(level, hash);
  for (const auto& group : groups_) {
    if (!group->is_covered()) continue;
    // The feed does not read this signature, so clearing it leaves the digest unchanged. It does
    // mean that verifying modifies the record.
    group->get_signature().clear();
    group->hash_into(manager, hash);
  }
  manager.finalize_hash(hash, digest);
}

void vaulder_share_groups::sign(vaulder_crypto_manager& manager, vaulder_user& user,
                                platform::Clock& clock) {
  if (!set_) VAULDER_FATAL("vaulder_share_groups::sign");
  ClearBuffer digest;
  get_collection_digest(manager, user.get_security_level(), digest);
  vaulder::sign_record(manager, user, digest, collection_signature_, clock);
}

bool vaulder_share_groups::verify_signature(vaulder_crypto_manager& manager,
                                            vaulder_record_database& database,
                                            const std::optional<std::string>& expected_signer) {
  static constexpr char kMethod[] = "vaulder_share_groups::verify_signature";
  if (!set_) return false;
  // Lists of all groups are checked before any signature, so a bad list in a group that is not
  // covered is also logged under this method's name.
  for (const auto& group : groups_) {
    if (!group->get_share_list().check_received()) {
      vaulder::WriteLogLine("vaulder_share_groups::verify_signature: invalid share list");
      return false;
    }
  }
  const std::unique_ptr<vaulder_user> signer = vaulder::find_record_signer(
      database, collection_signature_.get_signer_name(), expected_signer, kMethod);
  if (signer == nullptr) return false;
  if (!vaulder::verify_record_signature(
          manager, collection_signature_, *signer,
          [&](int32_t level, ClearBuffer& digest) {
            get_collection_digest(manager, level, digest);
          },
          kMethod)) {
    return false;
  }
  for (const auto& group : groups_) {
    // Covered groups were settled by the collection signature. The expected signer is passed on,
    // so when one is given it must have signed each remaining group too.
    if (!group->is_covered() && !group->verify_signature(manager, database, expected_signer)) {
      return false;
    }
  }
  return true;
}

void vaulder_share_groups::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(set_);
  serializer.bufferize(groups_);
  serializer.bufferize(collection_signature_);
  // The other methods dereference groups without a null test, so a read must not let a null
  // element in.
  if (serializer.is_storing()) return;
  for (const auto& group : groups_) {
    if (group == nullptr) {
      vaulder::throw_serialization_failure("vaulder_share_groups::bufferize: invalid groups");
    }
  }
}
