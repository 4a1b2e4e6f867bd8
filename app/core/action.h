// Action: one piece of queued user work, a server request or a job of the user interface.
//
// Ownership: whoever makes an action hands it to the central interface's queue, which owns it
// from then on; the central interface deletes it when its work is done or abandoned. Every
// payload member owns what it holds: destroying the record (or FreePayload) deletes the
// objects and lists, closes each open handle exactly once, deletes the follow-up actions
// still held and wipes the temporary passwords. What the request maker hands to the engine
// client (the upload stream, the shared request entries) leaves the record at that moment, so
// the record never touches it again.
#ifndef APP_CORE_ACTION_H
#define APP_CORE_ACTION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action_types.h"
#include "engine/client/object_request_parameters.h"
#include "engine/records/private_data_changes.h"
#include "engine/secure/obfuscated_string.h"

class ConstructorInputStream;
class vaulder_serialized_object;
class vaulder_share_groups;
class vaulder_user;
class vaulder_user_key_signature;

namespace vaulder_app {

// A file descriptor the record keeps open while its create or upload is pending; closed once,
// by its destructor or Close, and never again after Release.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release();
  void Close();

 private:
  int fd_ = -1;
};

using SerializedObjectList = std::vector<std::unique_ptr<vaulder_serialized_object>>;

struct Action {
  Action();
  ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // Deletes every owned object and list, closes the handles, deletes the follow-ups, then
  // Reset.
  void FreePayload();
  // Every scalar, string and array back to the reset state. The owned members are left to
  // FreePayload, which calls this last.
  void Reset();

  // Fill operations: the type, the group, the object type and the type's payload; the record
  // takes ownership of what it is given. Texts are the caller's to set afterwards.
  void InitSetPrivateData(int32_t group, uint64_t type_of_objects, const std::vector<uint64_t>& ids,
                          PrivateDataChangeList changes);
  void InitCreateObjects(int32_t group, uint64_t type_of_objects,
                         std::vector<vaulder_client_create_object_parameters> parameters);
  void InitLockObjects(int32_t group, uint64_t type_of_objects, const std::vector<uint64_t>& ids);
  void InitUnlockObjects(int32_t group, uint64_t type_of_objects, const std::vector<uint64_t>& ids);
  void InitModifyMetadata(int32_t group, uint64_t type_of_objects, const std::vector<uint64_t>& ids,
                          const std::vector<int64_t>& timestamps,
                          std::vector<vaulder_client_modify_object_metadata_parameters> parameters);
  void InitModifySharelists(
      int32_t group, uint64_t type_of_objects, const std::vector<uint64_t>& ids,
      const std::vector<int64_t>& timestamps,
      std::vector<vaulder_client_modify_object_share_list_parameters> parameters);
  void InitCreateVersion(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                         int64_t timestamp, int32_t version_value, int32_t base_version,
                         std::unique_ptr<vaulder_serialized_object> metadata,
                         std::unique_ptr<vaulder_serialized_object> private_data,
                         bool takes_version_id);
  void InitModifyVersionMetadata(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                                 int64_t timestamp, bool keep_lock,
                                 const std::vector<uint32_t>& versions,
                                 SerializedObjectList metadata,
                                 std::unique_ptr<vaulder_serialized_object> private_data);
  void InitRollBackVersion(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                           bool keep_lock, uint32_t version,
                           std::unique_ptr<vaulder_serialized_object> private_data);
  void InitUploadVersion(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                         uint32_t version, bool no_delta,
                         std::unique_ptr<ConstructorInputStream> stream, const std::string& path,
                         bool keep_lock, bool delete_source, bool second, bool takes_version_id);
  void InitDownloadVersions(int32_t group, uint64_t type_of_objects, uint64_t object_id,
                            bool second);
  void InitOpenChat(int32_t group, uint64_t type_of_objects,
                    const std::vector<std::string>& participants, int64_t value_a, int64_t value_b);
  void InitGetPasswordResetMaterial(int32_t group, uint64_t type_of_objects,
                                    const std::string& user_name, int64_t recovery);
  void InitGetAccountRecoveryMaterial(int32_t group, uint64_t type_of_objects,
                                      const std::string& user_name, int64_t recovery);
  void InitGetDisclosureMaterial(int32_t group, uint64_t type_of_objects,
                                 const std::string& user_name, int64_t recovery);

  int32_t request_id = -1;
  uint64_t object_type = 0;
  int32_t type = kActionNone;
  int32_t group_id = 0;
  std::string progress_text;
  std::vector<std::string> progress_lines;
  std::string completion_text;

  PrivateDataChangeList private_data_changes;  // 8: one change record per object
  // 8: filled when the request is made; shared with the engine client's queued work.
  object_request_payload<vaulder_client_object_private_data_entry> merged_private_data;
  // 9, 12, 13: shared with the engine client's queued work once the request is made.
  object_request_payload<vaulder_client_create_object_parameters> create_parameters;
  object_request_payload<vaulder_client_modify_object_metadata_parameters> metadata_parameters;
  object_request_payload<vaulder_client_modify_object_share_list_parameters> sharelist_parameters;
  std::unique_ptr<vaulder_user> user;                         // 0, 4, 26 to 30
  std::unique_ptr<vaulder_serialized_object> user_options;    // 2: a COptions
  std::unique_ptr<vaulder_serialized_object> office_options;  // 3, 4: a COfficeOptions
  std::vector<std::unique_ptr<vaulder_user_key_signature>> key_signatures;  // 5
  std::vector<ObfuscatedString> temporary_passwords;   // 6, parallel to user_changes
  int32_t new_user_mail_mode = 0;                      // 6
  std::unique_ptr<vaulder_share_groups> share_groups;  // 7
  std::vector<int64_t> expected_timestamps;            // 12, 13, 16, 17
  std::vector<std::unique_ptr<Action>> follow_ups;
  bool takes_created_ids = false;
  bool takes_new_version_id = false;
  std::vector<uint64_t> object_ids;
  std::vector<uint32_t> version_ids;
  bool keep_locked = false;
  int32_t create_version_value = 1;
  int32_t base_version_id = 0;
  std::unique_ptr<vaulder_serialized_object> private_data_to_set;  // 16, 17, 18
  std::unique_ptr<vaulder_serialized_object> version_metadata;     // 16
  SerializedObjectList version_metadata_list;                      // 17
  std::unique_ptr<ConstructorInputStream> upload_stream;           // 19
  bool second_upload = false;
  bool open_with = false;  // 35, 36
  std::vector<std::string> file_names;
  std::vector<FileHandle> open_handles;
  std::string start_text;                       // 41, 45, 46
  int32_t sharing_mode = 0;                     // 43
  std::vector<bool> lock_before;                // 43, 47, 53, 54
  bool continue_after_lock = false;             // 10
  bool close_after = false;                     // 31, 32
  std::vector<std::string> folder_path;         // 37, 47, 48
  std::vector<std::string> source_folder_path;  // 47
  std::string target_folder;                    // 37, 48
  std::string file_path;                        // 19
  bool read_only = false;
  std::vector<std::string> names;    // 23 participants, 55 recipients, 64
  std::vector<std::string> names_b;  // 64
  bool secure_delete_source = false;
  uint32_t transfer_tick = 0;
  uint32_t progress_tick = 0;
  uint64_t file_iterator_id = 0;
  uint64_t download_batch_id = 0;
  uint64_t backup_marker = 0;
  int32_t download_batch_position = 0;
  bool first_file = false;
  bool last_of_batch = false;
  bool foreground = false;
  bool select_new_message = false;
  int32_t compose_id = -1;   // 9: the message window that sent the message; -1 none
  int64_t chat_value_a = 0;  // 23: the user-list timestamp of the open-chat request
  int64_t chat_value_b = 0;
  uint64_t chat_id = 0;
  std::unique_ptr<vaulder_serialized_object> chat_object;   // 24
  std::vector<uint64_t> work_with_ids;                      // 11
  std::string status_text;                                  // 1
  bool no_auto_work = false;                                // 35, 36
  std::vector<std::unique_ptr<vaulder_user>> user_changes;  // 6
  std::string reply_text;                                   // 34
  std::string target_user_name;                             // 26 to 28, 63, 64
  ObfuscatedString temporary_password;                      // 63
  bool reset_flag = false;                                  // 63
  bool login_check = false;
  uint64_t copy_job_id = 0;
  bool upload_no_delta = false;  // 19
  int64_t recovery_value = 0;    // 26 to 28

 private:
  void InitCommon(int32_t action_type, int32_t group, uint64_t type_of_objects);
};

}  // namespace vaulder_app

#endif  // APP_CORE_ACTION_H
