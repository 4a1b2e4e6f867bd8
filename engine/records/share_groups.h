// vaulder_share_groups: the office's named share groups, stored once in the local database.
// Groups whose covered flag is set are signed together by the collection signature; the
// others each carry their own signature.
//
// Serialized form (class tag 9, versions 2..2), members in this order:
//   set                    bool
//   groups                 object array of vaulder_share_group (tag 8), no null element
//   collection signature   embedded vaulder_digital_signature (tag 26)
// A read refuses a null group.
//
// Collection digest (signed): the hash of the signer's level over every covered group in
// order, each fed by vaulder_share_group::hash_into (with its own signature cleared).
// Fingerprint (get_digest, for change detection, not signed): SHA-1 over every group in
// order, covered or not, each fed the same way.
//
// Not locked: the local database uses its copy under its lock; others own theirs.
#ifndef ENGINE_RECORDS_SHARE_GROUPS_H
#define ENGINE_RECORDS_SHARE_GROUPS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/owned_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/record.h"
#include "engine/records/record_database.h"
#include "engine/records/share_group.h"
#include "engine/records/user.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class vaulder_share_groups : public vaulder::serialized_class<vaulder_share_groups, 9, 2, 2>,
                             public vaulder_record {
 public:
  using group_array = vaulder::owned_array<vaulder_share_group>;

  vaulder_share_groups() = default;
  vaulder_share_groups(const vaulder_share_groups& other)
      : serialized_class(other), vaulder_record() {
    copy_from(other);
  }
  vaulder_share_groups& operator=(const vaulder_share_groups&) = delete;

  // Not set, no groups, collection signature cleared.
  void clear();
  // Clears, then takes set, a copy of each group in order and the collection signature.
  void copy_from(const vaulder_share_groups& other);

  // The signature that covers group `index`: the collection signature for a covered group,
  // else the group's own. The record must be set and the index name a group.
  const vaulder_digital_signature& get_share_group_signature(int32_t index) const;
  // Deletes group `index`; the record must be set and the index name a group.
  void remove_share_group(int32_t index);

  // The fingerprint (SHA-1, 20 bytes).
  void get_digest(vaulder_crypto_manager& manager, ClearBuffer& digest) const;
  // Clears the covered groups' own signatures and signs the collection as `user` (kind 0,
  // current key index, the clock's time). Groups not covered are left alone: whoever edits
  // them signs each. The record must be set (else a broken invariant).
  void sign(vaulder_crypto_manager& manager, vaulder_user& user,
            platform::Clock& clock = platform::SystemClock());
  // False without a log line when not set. Otherwise false after a log line when a group's
  // share list is malformed, the collection signer is not `expected_signer` (if given) or not
  // held by `database` ("invalid user"), names a key set it lacks or has no known level, the
  // collection signature does not verify, or a group that is not covered fails its own check.
  // The covered groups' own signatures are cleared in passing.
  [[nodiscard]] bool verify_signature(vaulder_crypto_manager& manager,
                                      vaulder_record_database& database,
                                      const std::optional<std::string>& expected_signer);

  bool is_set() const { return set_; }
  void set_set(bool set) { set_ = set; }
  const group_array& get_groups() const { return groups_; }
  group_array& get_groups() { return groups_; }
  const vaulder_digital_signature& get_collection_signature() const {
    return collection_signature_;
  }
  vaulder_digital_signature& get_collection_signature() { return collection_signature_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  // The collection digest at `level`; clears the covered groups' own signatures.
  void get_collection_digest(vaulder_crypto_manager& manager, int32_t level, ClearBuffer& digest);
  // The group at `index`; a record that is not set, or an index outside the groups, stops
  // with `function`.
  size_t checked_index(int32_t index, const char* function) const;

  bool set_ = false;
  group_array groups_;
  vaulder_digital_signature collection_signature_;
};

#endif  // ENGINE_RECORDS_SHARE_GROUPS_H
