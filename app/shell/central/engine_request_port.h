// The central interface's requests and queries over the engine port.
#ifndef APP_SHELL_CENTRAL_ENGINE_REQUEST_PORT_H
#define APP_SHELL_CENTRAL_ENGINE_REQUEST_PORT_H

#include "app/core/request_port.h"

namespace vaulder_app {

// A forward declaration is enough because the class holds a reference and calls nothing in this
// header; the source file includes the full definition.
class EnginePort;

// Lets code written against RequestPort reach the engine without depending on EnginePort. Across
// the requests, request_id is an output that the port does not preset, so after an answer of false
// a caller should not rely on its content.
class EngineRequestPort final : public RequestPort {
 public:
  // Stores a reference without taking ownership, so the engine must outlive this port. The
  // constructor is explicit, so an engine does not turn into a port by accident in a function
  // call.
  explicit EngineRequestPort(EnginePort& engine) : engine_(engine) {}

  bool is_session_ready() override;
  bool is_online_session() override;
  bool is_offline_session() override;
  // Fills the caller's record with the parts named by mask; fields outside the mask should not be
  // read from it.
  bool get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override;
  bool get_current_user(std::unique_ptr<vaulder_user>& out) override;
  // Returns the options alone. The security level that request_set_office_data sends is not
  // reported back through this method.
  bool get_office_data(std::unique_ptr<vaulder_serialized_object>& office_options) override;
  bool get_usernames(std::vector<std::string>& out) override;
  // buffer must have room for length bytes, as the port passes both on unchecked.
  bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) override;

  bool request_modify_current_user(const vaulder_user& user, int32_t& request_id) override;
  bool request_change_user_status(const std::string& status_text, int32_t& request_id) override;
  bool request_modify_user_private_data(vaulder_serialized_object& user_options,
                                        int32_t& request_id) override;
  bool request_set_office_data(int32_t security_level, vaulder_serialized_object& office_options,
                               int32_t& request_id) override;
  // Sends the user and the office data as one request under one id, so there is no separate id for
  // either half.
  bool request_modify_current_user_and_office_data(const vaulder_user& user, int32_t security_level,
                                                   vaulder_serialized_object& office_options,
                                                   int32_t& request_id) override;
  bool request_set_user_key_signatures(
      const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
      int32_t& request_id) override;
  // Both lists stay the caller's objects but are open to change by the engine, so they should not
  // be assumed unchanged after the call.
  bool enqueue_request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                                    std::vector<ObfuscatedString>* passwords,
                                    int32_t& request_id) override;
  bool request_set_share_groups(const vaulder_share_groups& share_groups,
                                int32_t& request_id) override;
  // A payload taken by value is used up by the call. Callers move it in and must read whatever
  // they still need from it beforehand.
  bool enqueue_request_set_object_private_data(
      object_request_payload<vaulder_client_object_private_data_entry> entries,
      int32_t& request_id) override;
  bool enqueue_request_create_objects(
      object_request_payload<vaulder_client_create_object_parameters> entries,
      int32_t& request_id) override;
  // One id covers the whole list, here and in the unlock, delete and unshare requests.
  bool request_lock_objects(const std::vector<uint64_t>& object_ids, int32_t& request_id) override;
  bool request_unlock_objects(const std::vector<uint64_t>& object_ids,
                              int32_t& request_id) override;
  bool enqueue_request_modify_object_metadata(
      object_request_payload<vaulder_client_modify_object_metadata_parameters> entries,
      int32_t& request_id) override;
  bool enqueue_request_modify_object_share_lists(
      object_request_payload<vaulder_client_modify_object_share_list_parameters> entries,
      int32_t& request_id) override;
  bool request_delete_objects(const std::vector<uint64_t>& object_ids,
                              int32_t& request_id) override;
  bool request_unshare_objects(const std::vector<uint64_t>& object_ids,
                               int32_t& request_id) override;
  // The engine client hands out no version id at the request; `new_version_id` stays 0 and
  // the create-version response names the version.
  bool request_create_object_version(uint64_t object_id, int32_t create_version_value,
                                     int32_t base_version_id, vaulder_serialized_object* metadata,
                                     vaulder_serialized_object* private_data,
                                     uint32_t& new_version_id, int32_t& request_id) override;
  // The engine client changes the metadata of one version per request: the first named.
  bool request_modify_object_version_metadata(
      uint64_t object_id, bool keep_lock, const std::vector<uint32_t>& version_ids,
      const std::vector<vaulder_serialized_object*>& metadata,
      vaulder_serialized_object* private_data, int32_t& request_id) override;
  // private_data is a plain pointer that the port passes on without taking ownership. The lock
  // flag is the caller's choice here, whereas creating a version has no such parameter and keeps
  // the lock.
  bool request_rollback_object_version(uint64_t object_id, bool keep_lock, uint32_t version_id,
                                       vaulder_serialized_object* private_data,
                                       int32_t& request_id) override;
  // version_id must name an existing version, such as the one that request_create_object_version
  // reports in new_version_id. The stream's ownership passes in with the call and does not return
  // on failure.
  bool request_upload_object_version(uint64_t object_id, bool keep_lock, uint32_t version_id,
                                     bool no_delta, std::unique_ptr<ConstructorInputStream> source,
                                     int32_t& request_id) override;
  // Takes the object's id and has no request_id of its own, so an abort cannot be followed as a
  // separate request.
  bool abort_request_upload_object_version(uint64_t object_id) override;
  bool request_download_object_versions(uint64_t object_id, int32_t& request_id) override;
  bool abort_request_download_object_versions(uint64_t object_id) override;
  bool request_open_chat(const std::vector<std::string>& participants, int64_t user_timestamp,
                         int32_t& request_id) override;
  // chat_id names a chat that is already open; request_open_chat itself returns a request id and
  // no chat id.
  bool request_chat_message(uint64_t chat_id, vaulder_serialized_object& message,
                            int32_t& request_id) override;
  bool request_leave_chat(uint64_t chat_id, int32_t& request_id) override;
  bool request_get_user_key_recovery_material(const std::string& user_name, int64_t recovery_value,
                                              int32_t& request_id) override;
  bool request_recover_user_key(const vaulder_user& user, int32_t& request_id) override;
  bool request_disclose_user_key_recovery_material(const vaulder_user& user,
                                                   int32_t& request_id) override;

 private:
  // Not owned. Being a reference, it cannot be pointed at another engine later, so a new engine
  // needs a new port.
  EnginePort& engine_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_ENGINE_REQUEST_PORT_H
