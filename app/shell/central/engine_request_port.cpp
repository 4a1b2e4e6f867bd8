/*
 * Passes the queries and requests of the central interface on to the engine through the one
 * reference the port holds. Most methods hand their arguments over unchanged and return the
 * engine's own answer, and the engine fills the request id. A few adapt the call: the office data
 * query drops two results, creating a version fixes the lock flag, and changing version metadata
 * uses one version id. The port keeps no state between calls, so it imposes no order on them and
 * remembers no request.
 */
#include "app/shell/central/engine_request_port.h"

#include "app/core/engine_port.h"
#include "engine/secure/clear_buffer.h"
#include "engine/streams/input_stream.h"

namespace vaulder_app {

// The three session queries ask the engine each time. An answer describes the moment of the call,
// and a request made after it can still return false.
bool EngineRequestPort::is_session_ready() { return engine_.is_session_ready(); }
bool EngineRequestPort::is_online_session() { return engine_.is_online_session(); }
bool EngineRequestPort::is_offline_session() { return engine_.is_offline_session(); }

// The mask selects which parts of the record are asked for, so a caller must name the part it will
// read, such as vaulder_object_info::kCreation before it reads the type.
bool EngineRequestPort::get_object_info(uint64_t object_id, uint32_t mask,
                                        vaulder_object_info& out) {
  return engine_.get_object_info(object_id, mask, out);
}

bool EngineRequestPort::get_current_user(std::unique_ptr<vaulder_user>& out) {
  return engine_.get_current_user(out);
}

// The engine also returns a level and a signature. Both land in locals that end with this call, so
// the caller receives the options alone.
bool EngineRequestPort::get_office_data(std::unique_ptr<vaulder_serialized_object>& options) {
  int32_t level = 0;
  ClearBuffer signature;
  return engine_.get_office_data(options, level, signature);
}

bool EngineRequestPort::get_usernames(std::vector<std::string>& out) {
  return engine_.get_usernames(out);
}

// The length is not checked against the buffer here; the caller must provide room for that many
// bytes.
bool EngineRequestPort::make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) {
  return engine_.make_pseudorandom_bytes(length, buffer);
}

bool EngineRequestPort::request_modify_current_user(const vaulder_user& user, int32_t& id) {
  return engine_.request_modify_current_user(user, id);
}

bool EngineRequestPort::request_change_user_status(const std::string& text, int32_t& id) {
  return engine_.request_change_user_status(text, id);
}

bool EngineRequestPort::request_modify_user_private_data(vaulder_serialized_object& options,
                                                         int32_t& id) {
  return engine_.request_modify_user_private_data(options, id);
}

bool EngineRequestPort::request_set_office_data(int32_t level, vaulder_serialized_object& options,
                                                int32_t& id) {
  return engine_.request_set_office_data(level, options, id);
}

// Both changes travel in one request with one id, so the caller has a single outcome to follow,
// unlike with request_modify_current_user followed by request_set_office_data.
bool EngineRequestPort::request_modify_current_user_and_office_data(
    const vaulder_user& user, int32_t level, vaulder_serialized_object& options, int32_t& id) {
  return engine_.request_modify_current_user_and_office_data(user, level, options, id);
}

bool EngineRequestPort::request_set_user_key_signatures(
    const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures, int32_t& id) {
  return engine_.request_set_user_key_signatures(signatures, id);
}

// The user list is passed by non-const reference, so the engine can alter it or take records out
// of it. The passwords pointer goes on as it came, without a test for null.
bool EngineRequestPort::enqueue_request_manage_users(
    std::vector<std::unique_ptr<vaulder_user>>& users, std::vector<ObfuscatedString>* passwords,
    int32_t& id) {
  return engine_.enqueue_request_manage_users(users, passwords, id);
}

bool EngineRequestPort::request_set_share_groups(const vaulder_share_groups& groups, int32_t& id) {
  return engine_.request_set_share_groups(groups, id);
}

// The entries arrive by value and are moved on. A caller that moved its payload in does not get it
// back, even when the answer is false; this holds for the other payload requests too.
bool EngineRequestPort::enqueue_request_set_object_private_data(
    object_request_payload<vaulder_client_object_private_data_entry> entries, int32_t& id) {
  return engine_.enqueue_request_set_object_private_data(std::move(entries), id);
}

bool EngineRequestPort::enqueue_request_create_objects(
    object_request_payload<vaulder_client_create_object_parameters> entries, int32_t& id) {
  return engine_.enqueue_request_create_objects(std::move(entries), id);
}

// The whole list goes out as one request with one id, so a caller cannot tell the objects apart by
// request id.
bool EngineRequestPort::request_lock_objects(const std::vector<uint64_t>& ids, int32_t& id) {
  return engine_.request_lock_objects(ids, id);
}

bool EngineRequestPort::request_unlock_objects(const std::vector<uint64_t>& ids, int32_t& id) {
  return engine_.request_unlock_objects(ids, id);
}

bool EngineRequestPort::enqueue_request_modify_object_metadata(
    object_request_payload<vaulder_client_modify_object_metadata_parameters> entries, int32_t& id) {
  return engine_.enqueue_request_modify_object_metadata(std::move(entries), id);
}

bool EngineRequestPort::enqueue_request_modify_object_share_lists(
    object_request_payload<vaulder_client_modify_object_share_list_parameters> entries,
    int32_t& id) {
  return engine_.enqueue_request_modify_object_share_lists(std::move(entries), id);
}

bool EngineRequestPort::request_delete_objects(const std::vector<uint64_t>& ids, int32_t& id) {
  return engine_.request_delete_objects(ids, id);
}

bool EngineRequestPort::request_unshare_objects(const std::vector<uint64_t>& ids, int32_t& id) {
  return engine_.request_unshare_objects(ids, id);
}

// Links the create step to the upload that follows: the id written to new_version_id is what the
// caller passes to request_upload_object_version. The lock flag is fixed to true here, while the
// upload and rollback leave that choice to the caller.
bool EngineRequestPort::request_create_object_version(uint64_t object_id, int32_t value,
                                                      int32_t base_version,
                                                      vaulder_serialized_object* metadata,
                                                      vaulder_serialized_object* private_data,
                                                      uint32_t& new_version_id, int32_t& id) {
  // Clears the result first, so a caller does not find an older id in it if the engine returns
  // without writing one. The two casts below keep the bits: a value of -1 would reach the engine
  // as 4294967295.
  new_version_id = 0;
  // The version's upload follows in the same group, so the object stays locked for it; it
  // names the version by the id the engine client gives it now.
  return engine_.request_create_object_version(object_id, true, static_cast<uint32_t>(value),
                                               static_cast<uint32_t>(base_version), metadata,
                                               private_data, id, &new_version_id);
}

// Sends the first version id together with the whole metadata vector. With the ids {4, 5} the
// request names version 4, so a caller that wants version 5 changed as well must make another
// call.
bool EngineRequestPort::request_modify_object_version_metadata(
    uint64_t object_id, bool keep_lock, const std::vector<uint32_t>& version_ids,
    const std::vector<vaulder_serialized_object*>& metadata,
    vaulder_serialized_object* private_data, int32_t& id) {
  // Reading element 0 of an empty vector is undefined, so an empty list is refused here. The
  // engine is not called and the request id keeps its old value.
  if (version_ids.empty()) return false;
  return engine_.request_modify_object_version_metadata(object_id, keep_lock, version_ids[0],
                                                        metadata, private_data, id);
}

// Both pointer and flag go on unchanged. With keep_lock the caller decides whether the object
// stays locked for a further step of the same work.
bool EngineRequestPort::request_rollback_object_version(uint64_t object_id, bool keep_lock,
                                                        uint32_t version_id,
                                                        vaulder_serialized_object* private_data,
                                                        int32_t& id) {
  return engine_.request_rollback_object_version(object_id, keep_lock, version_id, private_data,
                                                 id);
}

// The stream is moved into the call, so the caller's pointer is empty afterwards whatever the
// answer. To try again after false, the caller has to build a new stream.
bool EngineRequestPort::request_upload_object_version(
    uint64_t object_id, bool keep_lock, uint32_t version_id, bool no_delta,
    std::unique_ptr<ConstructorInputStream> source, int32_t& id) {
  return engine_.request_upload_object_version(object_id, keep_lock, version_id, no_delta,
                                               std::move(source), id);
}

// An upload is aborted by its object and not by its request id, so the caller need not have kept
// the id. The abort of a download works the same way.
bool EngineRequestPort::abort_request_upload_object_version(uint64_t object_id) {
  return engine_.abort_request_upload_object_version(object_id);
}

bool EngineRequestPort::request_download_object_versions(uint64_t object_id, int32_t& id) {
  return engine_.request_download_object_versions(object_id, id);
}

bool EngineRequestPort::abort_request_download_object_versions(uint64_t object_id) {
  return engine_.abort_request_download_object_versions(object_id);
}

bool EngineRequestPort::request_open_chat(const std::vector<std::string>& participants,
                                          int64_t user_timestamp, int32_t& id) {
  return engine_.request_open_chat(participants, user_timestamp, id);
}

// The message is lent by reference for the call; this port neither copies it nor takes ownership.
bool EngineRequestPort::request_chat_message(uint64_t chat_id, vaulder_serialized_object& message,
                                             int32_t& id) {
  return engine_.request_chat_message(chat_id, message, id);
}

bool EngineRequestPort::request_leave_chat(uint64_t chat_id, int32_t& id) {
  return engine_.request_leave_chat(chat_id, id);
}

// The three key recovery requests are separate calls with separate ids. Nothing here ties one to
// another, so a caller that needs them in sequence must keep that sequence itself.
bool EngineRequestPort::request_get_user_key_recovery_material(const std::string& user_name,
                                                               int64_t recovery_value,
                                                               int32_t& id) {
  return engine_.request_get_user_key_recovery_material(user_name, recovery_value, id);
}

bool EngineRequestPort::request_recover_user_key(const vaulder_user& user, int32_t& id) {
  return engine_.request_recover_user_key(user, id);
}

bool EngineRequestPort::request_disclose_user_key_recovery_material(const vaulder_user& user,
                                                                    int32_t& id) {
  return engine_.request_disclose_user_key_recovery_material(user, id);
}

}  // namespace vaulder_app
