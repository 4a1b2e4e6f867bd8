/*
 * Fills, empties and destroys the Action record, and implements the descriptor owner it keeps its
 * open files in. An Init method stamps the common fields through InitCommon and then copies or
 * moves in the payload for one action type; the remaining fields keep whatever they held, so
 * filling expects a record that is new or has been through FreePayload. Teardown runs the other
 * way: the destructor calls FreePayload, which drops the owned members and then calls Reset for
 * the plain fields. Descriptors pass between FileHandle objects through Release, which leaves -1
 * behind, so a given number has one owner at a time.
 */
#include "app/core/action.h"

#include <unistd.h>

#include <utility>

#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_key_signature.h"
#include "engine/serialization/serialized_object.h"
#include "engine/streams/input_stream.h"

namespace vaulder_app {

// Closes the descriptor held so far before taking over the other one, which is left at -1. The
// self check matters: without it, assigning a handle to itself would close its descriptor and then
// store the -1 that Close leaves behind.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

// Swaps in -1 and returns the old number in one step. The move operations and Close all go through
// here, so a handle that has given up its descriptor cannot close it later.
int FileHandle::Release() { return std::exchange(fd_, -1); }

// The member becomes -1 before the system call, so a second Close, or the destructor after a
// Close, finds nothing to do. An empty handle gives -1 and skips the call.
void FileHandle::Close() {
  const int fd = Release();
  // A close interrupted by a signal has still released the descriptor on Linux; retrying
  // could close a descriptor another thread has been given meanwhile.
  if (fd >= 0) ::close(fd);
}

// Defined here and not in the header, because the header only forward-declares several types held
// by unique_ptr, and code that may destroy those members needs the complete types included above.
Action::Action() = default;

// Takes the same path as an explicit FreePayload. Running it again on a record already emptied is
// harmless, since each pointer is null and each list is empty by then.
Action::~Action() { FreePayload(); }

// Leaves the record as a default-constructed one, ready for another Init call. A new owning member
// must be released here as well, because Reset does not touch owned members.
void Action::FreePayload() {
  private_data_changes.clear();
  // This and the three parameter lists below are shared: resetting them drops only this record's
  // reference. Entries that the engine client's queued work still holds stay alive until that work
  // lets go of them.
  merged_private_data.reset();
  create_parameters.reset();
  metadata_parameters.reset();
  sharelist_parameters.reset();
  user.reset();
  user_options.reset();
  office_options.reset();
  key_signatures.clear();
  share_groups.reset();
  private_data_to_set.reset();
  version_metadata.reset();
  version_metadata_list.clear();
  upload_stream.reset();
  chat_object.reset();
  user_changes.clear();
  // Destroying each FileHandle closes its descriptor. One that was released or moved out
  // beforehand holds -1 and is passed over.
  open_handles.clear();
  // A follow-up's destructor frees its own follow-ups in turn.
  follow_ups.clear();
  // Comes last and covers the plain fields, including the type, so the record no longer names an
  // action whose payload is gone.
  Reset();
}

// Must mirror the member initialisers in the header: a field added there needs a line here, or a
// reused record carries the old value into its next action. Called alone on a filled record, it
// leaves the owned objects in place while the type already says kActionNone.
void Action::Reset() {
  // Not every default is zero: request_id and compose_id go back to -1, and create_version_value
  // to 1.
  request_id = -1;
  object_type = 0;
  type = kActionNone;
  group_id = 0;
  progress_text.clear();
  progress_lines.clear();
  completion_text.clear();
  temporary_passwords.clear();
  new_user_mail_mode = 0;
  expected_timestamps.clear();
  takes_created_ids = false;
  takes_new_version_id = false;
  object_ids.clear();
  version_ids.clear();
  keep_locked = false;
  create_version_value = 1;
  base_version_id = 0;
  second_upload = false;
  open_with = false;
  file_names.clear();
  start_text.clear();
  sharing_mode = 0;
  lock_before.clear();
  continue_after_lock = false;
  close_after = false;
  folder_path.clear();
  source_folder_path.clear();
  target_folder.clear();
  file_path.clear();
  read_only = false;
  names.clear();
  names_b.clear();
  secure_delete_source = false;
  transfer_tick = 0;
  progress_tick = 0;
  file_iterator_id = 0;
  download_batch_id = 0;
  backup_marker = 0;
  download_batch_position = 0;
  first_file = false;
  last_of_batch = false;
  foreground = false;
  select_new_message = false;
  compose_id = -1;
  chat_value_a = 0;
  chat_value_b = 0;
  chat_id = 0;
  work_with_ids.clear();
  status_text.clear();
  no_auto_work = false;
  reply_text.clear();
  target_user_name.clear();
  temporary_password.Empty();
  reset_flag = false;
  login_check = false;
  copy_job_id = 0;
  upload_no_delta = false;
  recovery_value = 0;
}

// Sets these three fields and clears nothing. That is why an Init method that appends with
// push_back needs empty lists: two InitCreateVersion calls for object 5 without FreePayload
// between them would leave object_ids as {5, 5}.
void Action::InitCommon(int32_t action_type, int32_t group, uint64_t type_of_objects) {
  type = action_type;
  group_id = group;
  object_type = type_of_objects;
}

// The ids are copied, while the change records are moved and belong to the action afterwards. Both
// lists describe the same objects, one change record for each, and the caller has to supply them
// that way.
void Action::InitSetPrivateData(int32_t group, uint64_t type_of_objects,
                                const std::vector<uint64_t>& ids, PrivateDataChangeList changes) {
  InitCommon(kActionSetPrivateData, group, type_of_objects);
  object_ids = ids;
  private_data_changes = std::move(changes);
}

// Moves the parameters into a vector on the heap under shared ownership, so the engine client's
// queue can hold the same entries without copying them. object_ids is not filled here.
void Action::InitCreateObjects(int32_t group, uint64_t type_of_objects,
                               std::vector<vaulder_client_create_object_parameters> parameters) {
  InitCommon(kActionCreateObjects, group, type_of_objects);
  create_parameters =
      std::make_shared<std::vector<vaulder_client_create_object_parameters>>(std::move(parameters));
}

void Action::InitLockObjects(int32_t group, uint64_t type_of_objects,
                             const std::vector<uint64_t>& ids) {
  InitCommon(kActionLockObjects, group, type_of_objects);
  object_ids = ids;
}

void Action::InitUnlockObjects(int32_t group, uint64_t type_of_objects,
                               const std::vector<uint64_t>& ids) {
  InitCommon(kActionUnlockObjects, group, type_of_objects);
  object_ids = ids;
}

// The ids and timestamps are copied side by side: ids {5, 6} with timestamps {50, 60} expect 50
// for object 5 and 60 for object 6. The parameters go into a shared vector, as in
// InitCreateObjects.
void Action::InitModifyMetadata(
    int32_t group, uint64_t type_of_objects, const std::vector<uint64_t>& ids,
    const std::vector<int64_t>& timestamps,
    std::vector<vaulder_client_modify_object_metadata_parameters> parameters) {
  InitCommon(kActionModifyMetadata, group, type_of_objects);
  object_ids = ids;
  expected_timestamps = timestamps;
  metadata_parameters =
      std::make_shared<std::vector<vaulder_client_modify_object_metadata_parameters>>(
          std::move(parameters));
}

void Action::InitModifySharelists(
    int32_t group, uint64_t type_of_objects, const std::vector<uint64_t>& ids,
    const std::vector<int64_t>& timestamps,
    std::vector<vaulder_client_modify_object_share_list_parameters> parameters) {
  InitCommon(kActionModifySharelists, group, type_of_objects);
  object_ids = ids;
  expected_timestamps = timestamps;
  sharelist_parameters =
      std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(
          std::move(parameters));
}

// Handles one object, so its id and timestamp are appended as single entries. Both serialized
// objects change owner, and a null private_data just leaves private_data_to_set null.
// version_value and base_version are neighbours of the same type, so swapping them at a call would
// still compile.
void Action::InitCreateVersion(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                               int64_t timestamp, int32_t version_value, int32_t base_version,
                               std::unique_ptr<vaulder_serialized_object> metadata,
                               std::unique_ptr<vaulder_serialized_object> private_data,
                               bool takes_version_id) {
  InitCommon(kActionCreateVersion, group, type_of_objects);
  object_ids.push_back(object_id);
  expected_timestamps.push_back(timestamp);
  create_version_value = version_value;
  base_version_id = base_version;
  version_metadata = std::move(metadata);
  private_data_to_set = std::move(private_data);
  takes_new_version_id = takes_version_id;
}

// One object and one timestamp, but a list of versions, with the metadata objects moved into their
// own list.
void Action::InitModifyVersionMetadata(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                                       int64_t timestamp, bool keep_lock,
                                       const std::vector<uint32_t>& versions,
                                       SerializedObjectList metadata,
                                       std::unique_ptr<vaulder_serialized_object> private_data) {
  InitCommon(kActionModifyVersionMetadata, group, type_of_objects);
  object_ids.push_back(object_id);
  expected_timestamps.push_back(timestamp);
  keep_locked = keep_lock;
  version_ids = versions;
  version_metadata_list = std::move(metadata);
  private_data_to_set = std::move(private_data);
}

// Takes no timestamp, so expected_timestamps stays empty, unlike for the other version changes
// above.
void Action::InitRollBackVersion(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                                 bool keep_lock, uint32_t version,
                                 std::unique_ptr<vaulder_serialized_object> private_data) {
  InitCommon(kActionRollBackVersion, group, type_of_objects);
  object_ids.push_back(object_id);
  keep_locked = keep_lock;
  version_ids.push_back(version);
  private_data_to_set = std::move(private_data);
}

// Several flags sit next to each other here, so their order needs care at a call. Ending the
// arguments with true, true, false, true gives keep_locked true, secure_delete_source true,
// second_upload false and takes_new_version_id true. The record owns the stream until someone
// moves it out of upload_stream.
void Action::InitUploadVersion(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                               uint32_t version, bool no_delta,
                               std::unique_ptr<ConstructorInputStream> stream,
                               const std::string& path, bool keep_lock, bool delete_source,
                               bool second, bool takes_version_id) {
  InitCommon(kActionUploadVersion, group, type_of_objects);
  object_ids.push_back(object_id);
  version_ids.push_back(version);
  upload_no_delta = no_delta;
  upload_stream = std::move(stream);
  file_path = path;
  keep_locked = keep_lock;
  secure_delete_source = delete_source;
  second_upload = second;
  takes_new_version_id = takes_version_id;
}

// Stores its flag in second_upload, the same field an upload uses, so code reading that field has
// to look at the type too. version_ids stays empty.
void Action::InitDownloadVersions(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                                  bool second) {
  InitCommon(kActionDownloadVersions, group, type_of_objects);
  object_ids.push_back(object_id);
  second_upload = second;
}

// Identifies the chat by its participants; no object ids are stored.
void Action::InitOpenChat(int32_t group, uint64_t type_of_objects,
                          const std::vector<std::string>& participants, int64_t value_a,
                          int64_t value_b) {
  InitCommon(kActionOpenChat, group, type_of_objects);
  names = participants;
  chat_value_a = value_a;
  chat_value_b = value_b;
}

// This and the two methods below fill the same two fields and differ only in the type, so the type
// alone tells the three requests apart.
void Action::InitGetPasswordResetMaterial(int32_t group, uint64_t type_of_objects,
                                          const std::string& user_name, int64_t recovery) {
  InitCommon(kActionGetPasswordResetMaterial, group, type_of_objects);
  target_user_name = user_name;
  recovery_value = recovery;
}

void Action::InitGetAccountRecoveryMaterial(int32_t group, uint64_t type_of_objects,
                                            const std::string& user_name, int64_t recovery) {
  InitCommon(kActionGetAccountRecoveryMaterial, group, type_of_objects);
  target_user_name = user_name;
  recovery_value = recovery;
}

void Action::InitGetDisclosureMaterial(int32_t group, uint64_t type_of_objects,
                                       const std::string& user_name, int64_t recovery) {
  InitCommon(kActionGetDisclosureMaterial, group, type_of_objects);
  target_user_name = user_name;
  recovery_value = recovery;
}

}  // namespace vaulder_app
