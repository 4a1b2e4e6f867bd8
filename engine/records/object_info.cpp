// vaulder_object_info: reset, the checked getters and the private-data part.
#include "engine/records/object_info.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"

// Keeps all data of a summary in one parts struct and guards the maskable parts by the bits stored
// beside them. A caller runs begin first, which clears the struct and sets the mask; the getters
// then go through part and require before they hand out a reference for reading or filling. Reset
// assigns a fresh struct, which empties every member at once and leaves a zero mask, so the
// guarded getters stop until the next begin. Objects reached through earlier references are gone
// after either call.
void vaulder_object_info::reset() { parts_ = parts(); }

// The reset has to come first: it also clears the mask and the ids, so running it after the
// assignments would wipe them.
void vaulder_object_info::begin(uint32_t mask, uint32_t type, uint64_t object_id,
                                uint64_t timestamp) {
  reset();
  parts_.present_mask = mask;
  parts_.type = type;
  parts_.object_id = object_id;
  parts_.timestamp = timestamp;
}

// One common bit is enough. With bits 0x30, a mask of 0x20 gives 0x20 and passes, while a mask of
// 0x40 gives 0 and stops the process with the getter's name.
void vaulder_object_info::require(uint32_t bits, const char* getter) const {
  if ((parts_.present_mask & bits) == 0) VAULDER_FATAL(getter);
}

void vaulder_object_info::fill_private_data(vaulder_record_database& database,
                                            vaulder_crypto_manager& manager,
                                            vaulder_object_builder builder, uint32_t class_tag) {
  // Going through the getter checks kPrivateData before the database is touched.
  std::unique_ptr<vaulder_serialized_object>& slot = get_private_data_object();
  // The old object is dropped before the read, so a failed read leaves null and not the data of an
  // earlier fill.
  slot.reset();
  // The read goes into a local first; whatever a failed read leaves in it is destroyed on return
  // and never reaches the summary.
  std::unique_ptr<vaulder_serialized_object> object;
  if (database.get_current_user_object_private_data(manager, parts_.object_id, builder, class_tag,
                                                    object)) {
    slot = std::move(object);
  }
}

// Three things can stop this call: the versions were not asked for, the index is out of bounds, or
// that version has no metadata object. The reference points into the version info and ends with it
// at the next reset.
vaulder_serialized_object& vaulder_object_info::get_version_metadata_object(int32_t index) {
  const vaulder_object_version_info* version = get_versions().GetAt(index);
  // The pointer is tested and not the kVersionMetadata bit, because asking for metadata does not
  // ensure that each version has an object.
  if (version->metadata_object == nullptr) {
    VAULDER_FATAL("vaulder_object_info::get_version_metadata_object");
  }
  return *version->metadata_object;
}

// Passing the check means the part was asked for, not that it was filled: after begin with mask
// 0x1 this is an empty string until someone writes it.
std::string& vaulder_object_info::get_create_username() {
  return part(parts_.create_username, kCreation, "vaulder_object_info::get_create_username");
}

int64_t& vaulder_object_info::get_create_time() {
  return part(parts_.create_time, kCreation, "vaulder_object_info::get_create_time");
}

std::string& vaulder_object_info::get_modify_username() {
  return part(parts_.modify_username, kModification, "vaulder_object_info::get_modify_username");
}

int64_t& vaulder_object_info::get_modify_time() {
  return part(parts_.modify_time, kModification, "vaulder_object_info::get_modify_time");
}

// The lock state, its local and remote variants, the user and the time all open with the single
// kLock bit.
bool& vaulder_object_info::get_is_locked() {
  return part(parts_.is_locked, kLock, "vaulder_object_info::get_is_locked");
}

bool& vaulder_object_info::get_is_locked_locally() {
  return part(parts_.is_locked_locally, kLock, "vaulder_object_info::get_is_locked_locally");
}

bool& vaulder_object_info::get_is_locked_remotely() {
  return part(parts_.is_locked_remotely, kLock, "vaulder_object_info::get_is_locked_remotely");
}

std::string& vaulder_object_info::get_lock_username() {
  return part(parts_.lock_username, kLock, "vaulder_object_info::get_lock_username");
}

int64_t& vaulder_object_info::get_lock_time() {
  return part(parts_.lock_time, kLock, "vaulder_object_info::get_lock_time");
}

uint32_t& vaulder_object_info::get_current_user_permissions() {
  return part(parts_.current_user_permissions, kPermissions,
              "vaulder_object_info::get_current_user_permissions");
}

// The entries themselves need kShareList. With only kShareListSummary, 0x20 & 0x10 is 0 and this
// getter stops, although the three getters below it open.
vaulder_object_share_list& vaulder_object_info::get_share_list() {
  return part(parts_.share_list, kShareList, "vaulder_object_info::get_share_list");
}

uint32_t& vaulder_object_info::get_share_list_timestamp() {
  return part(parts_.share_list_timestamp, kShareList | kShareListSummary,
              "vaulder_object_info::get_share_list_timestamp");
}

std::string& vaulder_object_info::get_share_list_modify_username() {
  return part(parts_.share_list_modify_username, kShareList | kShareListSummary,
              "vaulder_object_info::get_share_list_modify_username");
}

int64_t& vaulder_object_info::get_share_list_modify_time() {
  return part(parts_.share_list_modify_time, kShareList | kShareListSummary,
              "vaulder_object_info::get_share_list_modify_time");
}

// The signature has its own bit; asking for the share list does not open it.
vaulder_digital_signature& vaulder_object_info::get_share_list_signature() {
  return part(parts_.share_list_signature, kShareListSignature,
              "vaulder_object_info::get_share_list_signature");
}

vaulder_object_unique_id& vaulder_object_info::get_unique_id() {
  return part(parts_.unique_id, kUniqueId, "vaulder_object_info::get_unique_id");
}

// Hands out the owning pointer itself, so assigning to it gives the summary ownership. It can be
// null even when the part was asked for.
std::unique_ptr<vaulder_serialized_object>& vaulder_object_info::get_header_object() {
  return part(parts_.header_object, kHeader, "vaulder_object_info::get_header_object");
}

std::unique_ptr<vaulder_serialized_object>& vaulder_object_info::get_metadata_object() {
  return part(parts_.metadata_object, kMetadata, "vaulder_object_info::get_metadata_object");
}

// One size serves header and metadata, so either 0x100 or 0x200 opens it.
uint32_t& vaulder_object_info::get_header_metadata_size() {
  return part(parts_.header_metadata_size, kHeader | kMetadata,
              "vaulder_object_info::get_header_metadata_size");
}

vaulder_digital_signature& vaulder_object_info::get_header_metadata_unique_id_signature() {
  return part(parts_.header_metadata_unique_id_signature, kHeaderSignature,
              "vaulder_object_info::get_header_metadata_unique_id_signature");
}

// kAuditSignatures alone does not open the array; it has to be combined with kAudits.
CSmartArray<vaulder_object_audit_info*>& vaulder_object_info::get_audits() {
  return part(parts_.audits, kAudits, "vaulder_object_info::get_audits");
}

// The array owns the infos added to it: they are deleted on reset, so callers must not keep or
// delete the pointers.
CSmartArray<vaulder_object_version_info*>& vaulder_object_info::get_versions() {
  return part(parts_.versions, kVersions, "vaulder_object_info::get_versions");
}

// This and the getters down to the version sizes depend on kVersionSummary alone. A mask of 0x4000
// opens them without kVersions, and then get_versions still stops.
uint32_t& vaulder_object_info::get_last_complete_version_id() {
  return part(parts_.last_complete_version_id, kVersionSummary,
              "vaulder_object_info::get_last_complete_version_id");
}

std::string& vaulder_object_info::get_last_complete_version_create_username() {
  return part(parts_.last_complete_version_create_username, kVersionSummary,
              "vaulder_object_info::get_last_complete_version_create_username");
}

int64_t& vaulder_object_info::get_last_complete_version_create_time() {
  return part(parts_.last_complete_version_create_time, kVersionSummary,
              "vaulder_object_info::get_last_complete_version_create_time");
}

uint32_t& vaulder_object_info::get_current_version_id() {
  return part(parts_.current_version_id, kVersionSummary,
              "vaulder_object_info::get_current_version_id");
}

bool& vaulder_object_info::get_has_incomplete_version() {
  return part(parts_.has_incomplete_version, kVersionSummary,
              "vaulder_object_info::get_has_incomplete_version");
}

double& vaulder_object_info::get_current_version_upload_value() {
  return part(parts_.current_version_upload_value, kVersionSummary,
              "vaulder_object_info::get_current_version_upload_value");
}

bool& vaulder_object_info::get_is_uploading() {
  return part(parts_.is_uploading, kVersionSummary, "vaulder_object_info::get_is_uploading");
}

uint32_t& vaulder_object_info::get_last_synchronized_version_id() {
  return part(parts_.last_synchronized_version_id, kVersionSummary,
              "vaulder_object_info::get_last_synchronized_version_id");
}

bool& vaulder_object_info::get_is_unsynchronized() {
  return part(parts_.is_unsynchronized, kVersionSummary,
              "vaulder_object_info::get_is_unsynchronized");
}

bool& vaulder_object_info::get_is_synchronizing() {
  return part(parts_.is_synchronizing, kVersionSummary,
              "vaulder_object_info::get_is_synchronizing");
}

double& vaulder_object_info::get_synchronize_progress() {
  return part(parts_.synchronize_progress, kVersionSummary,
              "vaulder_object_info::get_synchronize_progress");
}

uint64_t& vaulder_object_info::get_versions_size() {
  return part(parts_.versions_size, kVersionSummary, "vaulder_object_info::get_versions_size");
}

uint64_t& vaulder_object_info::get_unsynchronized_versions_size() {
  return part(parts_.unsynchronized_versions_size, kVersionSummary,
              "vaulder_object_info::get_unsynchronized_versions_size");
}

// Null here is a normal result, since fill_private_data leaves it so when nothing could be read.
std::unique_ptr<vaulder_serialized_object>& vaulder_object_info::get_private_data_object() {
  return part(parts_.private_data_object, kPrivateData,
              "vaulder_object_info::get_private_data_object");
}
