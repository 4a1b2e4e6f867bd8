// vaulder_object_info: the summary of one object record that the user interface reads
// instead of the record. It is filled for a mask of parts; every getter first checks that
// its part was asked for and stops the process when it was not, so a view that forgets a
// bit stops at once instead of showing empty data. Getters return references: the object
// record fills the summary through them, and the engine client writes the transfer flags
// and the default private-data object the same way.
//
// A plain in-memory class, never serialized. It belongs to the thread that asked for it and
// holds no engine handles, only copies and decrypted objects, which it owns.
#ifndef ENGINE_RECORDS_OBJECT_INFO_H
#define ENGINE_RECORDS_OBJECT_INFO_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/smart_array.h"
#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/object_audit_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version_info.h"
#include "engine/records/record_database.h"
#include "engine/records/share_list.h"
#include "engine/serialization/serialized_object.h"
#include "engine/serialization/serializer.h"

class vaulder_object_info {
 public:
  // Mask bits; the user interface uses the same values.
  static constexpr uint32_t kCreation = 0x1;
  static constexpr uint32_t kModification = 0x2;
  static constexpr uint32_t kLock = 0x4;
  static constexpr uint32_t kPermissions = 0x8;
  static constexpr uint32_t kShareList = 0x10;
  static constexpr uint32_t kShareListSummary = 0x20;
  static constexpr uint32_t kShareListSignature = 0x40;
  static constexpr uint32_t kUniqueId = 0x80;
  static constexpr uint32_t kHeader = 0x100;
  static constexpr uint32_t kMetadata = 0x200;
  static constexpr uint32_t kHeaderSignature = 0x400;
  static constexpr uint32_t kAudits = 0x800;
  static constexpr uint32_t kAuditSignatures = 0x1000;  // refines kAudits
  static constexpr uint32_t kVersions = 0x2000;
  static constexpr uint32_t kVersionSummary = 0x4000;
  static constexpr uint32_t kPrivateData = 0x8000;
  static constexpr uint32_t kVersionMetadata = 0x10000;    // refines kVersions
  static constexpr uint32_t kVersionSignatures = 0x20000;  // refines kVersions

  vaulder_object_info() = default;
  vaulder_object_info(const vaulder_object_info&) = delete;
  vaulder_object_info& operator=(const vaulder_object_info&) = delete;
  virtual ~vaulder_object_info() = default;

  // Deletes the audit and version infos and the decrypted objects and empties every member:
  // a summary refilled for another object keeps nothing of the previous one.
  void reset();
  // Resets, then records the mask asked for and the three parts every summary has.
  void begin(uint32_t mask, uint32_t type, uint64_t object_id, uint64_t timestamp);

  // The current local user's private data of this object from `database` (read with
  // `builder` as class `class_tag`); null when there is none or it does not open. Needs
  // kPrivateData.
  void fill_private_data(vaulder_record_database& database, vaulder_crypto_manager& manager,
                         vaulder_object_builder builder, uint32_t class_tag);

  uint32_t get_present_mask() const { return parts_.present_mask; }
  uint32_t get_type() const { return parts_.type; }
  uint64_t get_object_id() const { return parts_.object_id; }
  uint64_t get_timestamp() const { return parts_.timestamp; }

  std::string& get_create_username();
  int64_t& get_create_time();
  std::string& get_modify_username();
  int64_t& get_modify_time();
  bool& get_is_locked();
  bool& get_is_locked_locally();
  bool& get_is_locked_remotely();
  std::string& get_lock_username();
  int64_t& get_lock_time();
  uint32_t& get_current_user_permissions();
  vaulder_object_share_list& get_share_list();
  uint32_t& get_share_list_timestamp();
  std::string& get_share_list_modify_username();
  int64_t& get_share_list_modify_time();
  vaulder_digital_signature& get_share_list_signature();
  vaulder_object_unique_id& get_unique_id();
  std::unique_ptr<vaulder_serialized_object>& get_header_object();
  std::unique_ptr<vaulder_serialized_object>& get_metadata_object();
  uint32_t& get_header_metadata_size();
  vaulder_digital_signature& get_header_metadata_unique_id_signature();
  CSmartArray<vaulder_object_audit_info*>& get_audits();
  CSmartArray<vaulder_object_version_info*>& get_versions();
  uint32_t& get_last_complete_version_id();
  std::string& get_last_complete_version_create_username();
  int64_t& get_last_complete_version_create_time();
  uint32_t& get_current_version_id();
  bool& get_has_incomplete_version();
  double& get_current_version_upload_value();
  bool& get_is_uploading();
  uint32_t& get_last_synchronized_version_id();
  bool& get_is_unsynchronized();
  bool& get_is_synchronizing();
  double& get_synchronize_progress();
  uint64_t& get_versions_size();
  uint64_t& get_unsynchronized_versions_size();
  std::unique_ptr<vaulder_serialized_object>& get_private_data_object();
  // The metadata object of version info `index`: needs kVersions, an index within the
  // version infos (else the array's bounds failure) and a decrypted object there.
  vaulder_serialized_object& get_version_metadata_object(int32_t index);

 private:
  struct parts {
    uint32_t present_mask = 0;
    uint32_t type = 0;
    uint64_t object_id = 0;
    uint64_t timestamp = 0;
    std::string create_username;
    int64_t create_time = 0;
    std::string modify_username;
    int64_t modify_time = 0;
    bool is_locked = false;
    bool is_locked_locally = false;
    bool is_locked_remotely = false;
    std::string lock_username;
    int64_t lock_time = 0;
    uint32_t current_user_permissions = 0;
    vaulder_object_share_list share_list;
    uint32_t share_list_timestamp = 0;
    std::string share_list_modify_username;
    int64_t share_list_modify_time = 0;
    vaulder_digital_signature share_list_signature;
    vaulder_object_unique_id unique_id;
    std::unique_ptr<vaulder_serialized_object> header_object;
    std::unique_ptr<vaulder_serialized_object> metadata_object;
    uint32_t header_metadata_size = 0;
    vaulder_digital_signature header_metadata_unique_id_signature;
    CSmartArray<vaulder_object_audit_info*> audits;
    CSmartArray<vaulder_object_version_info*> versions;
    uint32_t last_complete_version_id = 0;
    std::string last_complete_version_create_username;
    int64_t last_complete_version_create_time = 0;
    uint32_t current_version_id = 0;
    bool has_incomplete_version = false;
    double current_version_upload_value = 0.0;
    bool is_uploading = false;
    uint32_t last_synchronized_version_id = 0;
    bool is_unsynchronized = false;
    bool is_synchronizing = false;
    double synchronize_progress = 0.0;
    uint64_t versions_size = 0;
    uint64_t unsynchronized_versions_size = 0;
    std::unique_ptr<vaulder_serialized_object> private_data_object;
  };

  // `member` when the mask holds any bit of `bits`; otherwise the fatal stop naming `getter`.
  template <class T>
  T& part(T& member, uint32_t bits, const char* getter) {
    require(bits, getter);
    return member;
  }
  void require(uint32_t bits, const char* getter) const;

  parts parts_;
};

#endif  // ENGINE_RECORDS_OBJECT_INFO_H
