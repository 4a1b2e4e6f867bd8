// The request frame and the simple requests on the logged-in user, its keys, the office data
// and the share groups.
//
// Every request runs one frame under the client lock, held across the send: a ready online
// session with no request pending (else false: nothing sent, no request id spent), the kind's
// local checks (a broken invariant when they fail: the caller broke its contract), a new
// request id, the members copied from the arguments and the local database, the send, and the
// message kept as the pending request. Nothing in the local database changes here: the
// response's handler merges what the server accepted.
//
// The frame asks for a ready session rather than only an online one: before the server's
// greeting no request of the handshake is pending yet, and a request sent then would go out
// ahead of the key exchange.
#include "engine/base/fatal_error.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/key_recovery_messages.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/secure/serialization_wrappers.h"

// A change waiting in the deferred slot counts as pending: the chunk answer that releases it
// moves it into the pending slot, which must then be empty.
bool vaulder_client::may_send_request() {
  return state_ == kOnlineSession && online_state_ == kAuthenticated &&
         pending_request_ == nullptr && deferred_request_ == nullptr;
}

void vaulder_client::send_request(std::unique_ptr<msg> request, int32_t& request_id,
                                  const char* function) {
  const int32_t id = request->request_id;
  send_pending_request(std::move(request), function);
  request_id = id;
}

void vaulder_client::make_request_office_data(int32_t security_level,
                                              vaulder_serialized_object& office_options,
                                              vaulder_office_data& out) {
  ClearBuffer envelope;
  vaulder::serialize_object_to_array(office_options, envelope);
  out.clear();
  out.set_set(true);
  out.set_security_level(security_level);
  out.set_data(envelope);
}

void vaulder_client::get_local_office_data_digest(ClearBuffer& digest) {
  digest.Clear();
  const std::unique_ptr<vaulder_office_data> stored = database_->fetch_office_data();
  if (stored != nullptr && stored->is_set()) stored->get_digest(get_crypto_manager(), digest);
}

void vaulder_client::get_local_share_groups_digest(ClearBuffer& digest) {
  digest.Clear();
  const std::unique_ptr<vaulder_share_groups> stored = database_->fetch_share_groups();
  if (stored != nullptr && stored->is_set()) stored->get_digest(get_crypto_manager(), digest);
}

bool vaulder_client::request_modify_current_user(const vaulder_user& user, int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  if (user.get_username() != user_name_)
    VAULDER_FATAL("vaulder_client::request_modify_current_user");
  auto request = std::make_unique<msg_cr_modify_user>();
  request->request_id = get_next_request_id();
  request->user = user.clone();
  send_request(std::move(request), request_id, "vaulder_client::request_modify_current_user");
  return true;
}

bool vaulder_client::request_modify_current_user_and_office_data(
    const vaulder_user& user, int32_t security_level, vaulder_serialized_object& office_options,
    int32_t& request_id) {
  constexpr const char* kFunction = "vaulder_client::request_modify_current_user_and_office_data";
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  if (user.get_username() != user_name_) VAULDER_FATAL(kFunction);
  auto request = std::make_unique<msg_cr_modify_user>();
  request->request_id = get_next_request_id();
  request->user = user.clone();
  request->office_data_included = true;
  make_request_office_data(security_level, office_options, request->office_data);
  request->office_data.sign(get_crypto_manager(), *request->user);
  get_local_office_data_digest(request->office_data_digest);
  send_request(std::move(request), request_id, kFunction);
  return true;
}

bool vaulder_client::request_change_user_status(const std::string& status_text,
                                                int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  auto request = std::make_unique<msg_cr_change_user_status>();
  request->request_id = get_next_request_id();
  request->status_text = status_text;
  send_request(std::move(request), request_id, "vaulder_client::request_change_user_status");
  return true;
}

bool vaulder_client::request_modify_user_private_data(vaulder_serialized_object& private_data,
                                                      int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  auto request = std::make_unique<msg_cr_modify_user_private_data>();
  request->request_id = get_next_request_id();
  request->user =
      database_->make_current_user_private_data_record(get_crypto_manager(), &private_data);
  send_request(std::move(request), request_id, "vaulder_client::request_modify_user_private_data");
  return true;
}

bool vaulder_client::request_set_user_key_signatures(
    const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
    int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  if (signatures.empty()) VAULDER_FATAL("vaulder_client::request_set_user_key_signatures");
  auto request = std::make_unique<msg_cr_set_user_key_signatures>();
  request->request_id = get_next_request_id();
  request->last_known_user_timestamp = database_->fetch_last_known_user_timestamp();
  for (const auto& signature : signatures) request->signatures.push_back(signature->clone());
  send_request(std::move(request), request_id, "vaulder_client::request_set_user_key_signatures");
  return true;
}

bool vaulder_client::request_get_user_key_recovery_material(const std::string& user_name,
                                                            int64_t user_timestamp,
                                                            int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  auto request = std::make_unique<msg_cr_get_user_key_recovery_material>();
  request->request_id = get_next_request_id();
  request->user_name = user_name;
  request->user_timestamp = user_timestamp;
  send_request(std::move(request), request_id,
               "vaulder_client::request_get_user_key_recovery_material");
  return true;
}

namespace {

template <class Request>
std::unique_ptr<msg> user_record_request(int32_t request_id, const vaulder_user& user) {
  auto request = std::make_unique<Request>();
  request->request_id = request_id;
  request->user = user.clone();
  return request;
}

}  // namespace

bool vaulder_client::request_disclose_user_key_recovery_material(const vaulder_user& user,
                                                                 int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  send_request(
      user_record_request<msg_cr_disclose_user_key_recovery_material>(get_next_request_id(), user),
      request_id, "vaulder_client::request_disclose_user_key_recovery_material");
  return true;
}

bool vaulder_client::request_recover_user_key(const vaulder_user& user, int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  send_request(user_record_request<msg_cr_recover_user_key>(get_next_request_id(), user),
               request_id, "vaulder_client::request_recover_user_key");
  return true;
}

bool vaulder_client::request_set_share_groups(const vaulder_share_groups& share_groups,
                                              int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  auto request = std::make_unique<msg_cr_set_share_groups>();
  request->request_id = get_next_request_id();
  request->share_groups.copy_from(share_groups);
  database_->sign_share_groups(request->share_groups, get_crypto_manager());
  get_local_share_groups_digest(request->share_groups_digest);
  send_request(std::move(request), request_id, "vaulder_client::request_set_share_groups");
  return true;
}

bool vaulder_client::request_set_office_data(int32_t security_level,
                                             vaulder_serialized_object& office_options,
                                             int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  auto request = std::make_unique<msg_cr_set_office_data>();
  request->request_id = get_next_request_id();
  make_request_office_data(security_level, office_options, request->office_data);
  database_->sign_office_data(request->office_data, get_crypto_manager());
  get_local_office_data_digest(request->office_data_digest);
  send_request(std::move(request), request_id, "vaulder_client::request_set_office_data");
  return true;
}
