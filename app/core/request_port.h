// What the central interface asks of the engine client: the session state, the few local
// queries its pump and request maker need, and one request per request action type. The
// engine port implements it over the engine client; tests use a recording double.
//
// Every request answers true when the engine client accepted it, with its id in
// `request_id`; false when it refused (no ready online session, a request already pending, a
// change the local database refuses). Arguments stay the caller's unless said otherwise; the
// caller keeps them alive until the request's completion event, as the engine client
// requires for the queued ones.
#ifndef APP_CORE_REQUEST_PORT_H
#define APP_CORE_REQUEST_PORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/object_request_parameters.h"

class ConstructorInputStream;
class ObfuscatedString;
class vaulder_object_info;
class vaulder_serialized_object;
class vaulder_share_groups;
class vaulder_user;
class vaulder_user_key_signature;

namespace vaulder_app {

class RequestPort {
 public:
  virtual ~RequestPort() = default;

  // ---- Session and local queries ----
  virtual bool is_session_ready() = 0;
  virtual bool is_online_session() = 0;
  virtual bool is_offline_session() = 0;
  [[nodiscard]] virtual bool get_object_info(uint64_t object_id, uint32_t mask,
                                             vaulder_object_info& out) = 0;
  [[nodiscard]] virtual bool get_current_user(std::unique_ptr<vaulder_user>& out) = 0;
  // The office policy on record (a COfficeOptions), a new copy owned by the caller.
  [[nodiscard]] virtual bool get_office_data(
      std::unique_ptr<vaulder_serialized_object>& office_options) = 0;
  [[nodiscard]] virtual bool get_usernames(std::vector<std::string>& out) = 0;
  [[nodiscard]] virtual bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) = 0;

  // ---- Requests, by action type ----
  [[nodiscard]] virtual bool request_modify_current_user(const vaulder_user& user,
                                                         int32_t& request_id) = 0;  // 0
  [[nodiscard]] virtual bool request_change_user_status(const std::string& status_text,
                                                        int32_t& request_id) = 0;  // 1
  [[nodiscard]] virtual bool request_modify_user_private_data(
      vaulder_serialized_object& user_options, int32_t& request_id) = 0;  // 2
  [[nodiscard]] virtual bool request_set_office_data(int32_t security_level,
                                                     vaulder_serialized_object& office_options,
                                                     int32_t& request_id) = 0;  // 3
  [[nodiscard]] virtual bool request_modify_current_user_and_office_data(
      const vaulder_user& user, int32_t security_level, vaulder_serialized_object& office_options,
      int32_t& request_id) = 0;  // 4
  [[nodiscard]] virtual bool request_set_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      int32_t& request_id) = 0;  // 5
  // 6: `passwords` receives the created users' temporary passwords.
  [[nodiscard]] virtual bool enqueue_request_manage_users(
      std::vector<std::unique_ptr<vaulder_user>>& users, std::vector<ObfuscatedString>* passwords,
      int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_set_share_groups(const vaulder_share_groups& share_groups,
                                                      int32_t& request_id) = 0;  // 7
  [[nodiscard]] virtual bool enqueue_request_set_object_private_data(
      object_request_payload<vaulder_client_object_private_data_entry> entries,
      int32_t& request_id) = 0;  // 8
  [[nodiscard]] virtual bool enqueue_request_create_objects(
      object_request_payload<vaulder_client_create_object_parameters> entries,
      int32_t& request_id) = 0;  // 9
  [[nodiscard]] virtual bool request_lock_objects(const std::vector<uint64_t>& object_ids,
                                                  int32_t& request_id) = 0;  // 10
  [[nodiscard]] virtual bool request_unlock_objects(const std::vector<uint64_t>& object_ids,
                                                    int32_t& request_id) = 0;  // 11
  [[nodiscard]] virtual bool enqueue_request_modify_object_metadata(
      object_request_payload<vaulder_client_modify_object_metadata_parameters> entries,
      int32_t& request_id) = 0;  // 12
  [[nodiscard]] virtual bool enqueue_request_modify_object_share_lists(
      object_request_payload<vaulder_client_modify_object_share_list_parameters> entries,
      int32_t& request_id) = 0;  // 13
  [[nodiscard]] virtual bool request_delete_objects(const std::vector<uint64_t>& object_ids,
                                                    int32_t& request_id) = 0;  // 14
  [[nodiscard]] virtual bool request_unshare_objects(const std::vector<uint64_t>& object_ids,
                                                     int32_t& request_id) = 0;  // 15
  // 16: `new_version_id` receives the id of the version the request creates.
  [[nodiscard]] virtual bool request_create_object_version(
      uint64_t object_id, int32_t create_version_value, int32_t base_version_id,
      vaulder_serialized_object* metadata, vaulder_serialized_object* private_data,
      uint32_t& new_version_id, int32_t& request_id) = 0;
  [[nodiscard]] virtual bool request_modify_object_version_metadata(
      uint64_t object_id, bool keep_lock, const std::vector<uint32_t>& version_ids,
      const std::vector<vaulder_serialized_object*>& metadata,
      vaulder_serialized_object* private_data, int32_t& request_id) = 0;  // 17
  [[nodiscard]] virtual bool request_rollback_object_version(
      uint64_t object_id, bool keep_lock, uint32_t version_id,
      vaulder_serialized_object* private_data, int32_t& request_id) = 0;  // 18
  // 19: the stream is owned by the engine client from the call on, whatever the answer.
  [[nodiscard]] virtual bool request_upload_object_version(
      uint64_t object_id, bool keep_lock, uint32_t version_id, bool no_delta,
      std::unique_ptr<ConstructorInputStream> source, int32_t& request_id) = 0;
  virtual bool abort_request_upload_object_version(uint64_t object_id) = 0;  // 20
  [[nodiscard]] virtual bool request_download_object_versions(uint64_t object_id,
                                                              int32_t& request_id) = 0;  // 21
  virtual bool abort_request_download_object_versions(uint64_t object_id) = 0;           // 22
  [[nodiscard]] virtual bool request_open_chat(const std::vector<std::string>& participants,
                                               int64_t user_timestamp,
                                               int32_t& request_id) = 0;  // 23
  [[nodiscard]] virtual bool request_chat_message(uint64_t chat_id,
                                                  vaulder_serialized_object& message,
                                                  int32_t& request_id) = 0;  // 24
  [[nodiscard]] virtual bool request_leave_chat(uint64_t chat_id,
                                                int32_t& request_id) = 0;  // 25
  [[nodiscard]] virtual bool request_get_user_key_recovery_material(
      const std::string& user_name, int64_t recovery_value, int32_t& request_id) = 0;  // 26-28
  [[nodiscard]] virtual bool request_recover_user_key(const vaulder_user& user,
                                                      int32_t& request_id) = 0;  // 29
  [[nodiscard]] virtual bool request_disclose_user_key_recovery_material(
      const vaulder_user& user, int32_t& request_id) = 0;  // 30
};

}  // namespace vaulder_app

#endif  // APP_CORE_REQUEST_PORT_H
