// vaulder_object_audit: one signed entry of an object's audit trail: who took which action,
// when, on which version, with which share-list change.
//
// Serialized form (class tag 10, versions 2..2), members in this order:
//   user name           string (the signer)
//   action              varint32 (codes below)
//   time                time (8 bytes)
//   version id          varint32 (signed; -1 for actions that concern no version)
//   audit number        varint32 (signed; the audit's place in the object's trail)
//   share-list change   embedded vaulder_object_share_list_change (tag 7)
//   signature           embedded vaulder_digital_signature (tag 26)
//
// Digest (get_digest): the hash of the level over
//   u32 LE action || user name bytes (no length, no terminator) || u32 LE version id
//   || u32 LE audit number || the share-list change's feed
// The time is not in the digest: the signature carries its own.
//
// Not locked: owned by one object record.
#ifndef ENGINE_RECORDS_OBJECT_AUDIT_H
#define ENGINE_RECORDS_OBJECT_AUDIT_H

#include <cstdint>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/share_list_change.h"
#include "engine/records/user.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class vaulder_object_audit : public vaulder::serialized_class<vaulder_object_audit, 10, 2, 2> {
 public:
  // Action codes.
  static constexpr int32_t kCreate = 1;
  static constexpr int32_t kLock = 2;
  static constexpr int32_t kUnlock = 3;
  static constexpr int32_t kWithdrawnLock = 4;
  static constexpr int32_t kOverrideLock = 5;
  static constexpr int32_t kModifyMetadata = 6;
  static constexpr int32_t kModifyShareList = 7;
  static constexpr int32_t kModifyUnshareList = 8;
  static constexpr int32_t kCreateVersion = 9;
  static constexpr int32_t kUploadVersion = 10;
  static constexpr int32_t kModifyVersionMetadata = 11;
  static constexpr int32_t kRollbackVersion = 12;

  vaulder_object_audit() = default;
  vaulder_object_audit(const vaulder_object_audit& other) = default;
  vaulder_object_audit& operator=(const vaulder_object_audit& other) = default;

  // "Create", "Lock", ... for codes 1 to 12; empty for 4 (a withdrawn lock) and any other.
  static std::string get_action_text(int32_t action);

  // Sets the four members, empties the share-list change and the signature; keeps the time.
  void reset(int32_t action, const std::string& user_name, int32_t version_id,
             int32_t audit_number);
  // The action, its text, the signer, the time, and the version id in decimal (empty for -1).
  void get_info(int32_t* action, std::string* action_text, std::string* user_name, int64_t* time,
                std::string* version_text) const;

  void get_digest(vaulder_crypto_manager& manager, int32_t level, ClearBuffer& digest) const;
  // Signs the digest as `user` (kind 0, current key index, the clock's time). The caller has
  // set the user name to the same user.
  void sign(vaulder_crypto_manager& manager, vaulder_user& user,
            platform::Clock& clock = platform::SystemClock());
  // `signer` is the user the audit names, fetched by the caller. False after a log line.
  [[nodiscard]] bool verify_signature(vaulder_crypto_manager& manager, const vaulder_user& signer);
  // The same, answering from a cache value under `verifying`'s cached-verification key; a new
  // cache value sets `*changed` and the caller stores the object again.
  [[nodiscard]] bool verify_signature_with_caching(vaulder_crypto_manager& manager,
                                                   const vaulder_user& signer,
                                                   vaulder_user& verifying, bool* changed);

  const std::string& get_user_name() const { return user_name_; }
  void set_user_name(const std::string& name) { user_name_ = name; }
  int32_t get_action() const { return action_; }
  void set_action(int32_t action) { action_ = action; }
  int64_t get_time() const { return time_; }
  void set_time(int64_t time) { time_ = time; }
  int32_t get_version_id() const { return version_id_; }
  void set_version_id(int32_t version_id) { version_id_ = version_id; }
  int32_t get_audit_number() const { return audit_number_; }
  void set_audit_number(int32_t audit_number) { audit_number_ = audit_number; }
  const vaulder_object_share_list_change& get_share_list_change() const {
    return share_list_change_;
  }
  vaulder_object_share_list_change& get_share_list_change() { return share_list_change_; }
  const vaulder_digital_signature& get_signature() const { return signature_; }
  vaulder_digital_signature& get_signature() { return signature_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  std::string user_name_;
  int32_t action_ = 0;
  int64_t time_ = 0;
  int32_t version_id_ = -1;
  int32_t audit_number_ = 0;
  vaulder_object_share_list_change share_list_change_;
  vaulder_digital_signature signature_;
};

#endif  // ENGINE_RECORDS_OBJECT_AUDIT_H
