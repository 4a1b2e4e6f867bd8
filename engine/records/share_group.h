// vaulder_share_group: one named share group of the office, a share list that users pick
// when they share an object. A group is signed either by its own signature or, when it is
// covered, by the collection signature of its vaulder_share_groups (its own is then empty).
//
// Serialized form (class tag 8, versions 2..2), members in this order:
//   name         string
//   covered      bool
//   share list   embedded vaulder_object_share_list (tag 6)
//   signature    embedded vaulder_digital_signature (tag 26), the group's own
//
// Digest feed (hash_into): name bytes (no length, no terminator) || covered as one byte (1
// or 0) || the share list's feed. The group's own digest is the hash of the signer's level
// over that feed.
//
// Not locked: owned by one vaulder_share_groups.
#ifndef ENGINE_RECORDS_SHARE_GROUP_H
#define ENGINE_RECORDS_SHARE_GROUP_H

#include <cstdint>
#include <optional>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/record_database.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class vaulder_share_group : public vaulder::serialized_class<vaulder_share_group, 8, 2, 2> {
 public:
  using hash_reference = vaulder::crypto::reference<vaulder::crypto::hash_context_data>;

  void hash_into(vaulder_crypto_manager& manager, const hash_reference& hash) const;
  void get_digest(vaulder_crypto_manager& manager, int32_t level, ClearBuffer& digest) const;
  // Signs the group's own signature as `user` (kind 0, current key index, the clock's time).
  void sign(vaulder_crypto_manager& manager, vaulder_user& user,
            platform::Clock& clock = platform::SystemClock());
  // The group's own signature: false after a log line when its share list is malformed, its
  // signer is not `expected_signer` (if given) or not held by `database` ("invalid user"),
  // names a key set the signer lacks or has no known level, or it does not verify.
  [[nodiscard]] bool verify_signature(vaulder_crypto_manager& manager,
                                      vaulder_record_database& database,
                                      const std::optional<std::string>& expected_signer);

  const std::string& get_name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  bool is_covered() const { return covered_; }
  void set_covered(bool covered) { covered_ = covered; }
  const vaulder_object_share_list& get_share_list() const { return share_list_; }
  vaulder_object_share_list& get_share_list() { return share_list_; }
  const vaulder_digital_signature& get_signature() const { return signature_; }
  vaulder_digital_signature& get_signature() { return signature_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  std::string name_;
  bool covered_ = false;
  vaulder_object_share_list share_list_;
  vaulder_digital_signature signature_;
};

#endif  // ENGINE_RECORDS_SHARE_GROUP_H
