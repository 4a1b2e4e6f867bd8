// Local queries: what the user interface shows, read from the local database under the
// engine client lock, with what only the engine client knows (presence) added. Each answers
// false, changing nothing, when no session is ready. Those that read the logged-in user or
// the trust the database computes for it also answer false in an online session until the
// users' synchronisation has made that user the database's current one: until then the
// database has neither, and asking it would be a broken invariant.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/serialization_exception.h"

bool vaulder_client::is_local_user_ready() {
  critical_section_guard lock(&lock_);
  return is_session_ready() && local_user_set_;
}

namespace {

void apply_activity(vaulder_user& user, const vaulder_user_activity& activity) {
  user.set_online(activity.online);
  user.set_status_text(activity.status_text);
  user.set_activity_times(activity.last_activity, activity.last_login, activity.last_logout);
}

}  // namespace

bool vaulder_client::get_current_user(std::unique_ptr<vaulder_user>& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  out = database_->fetch_current_local_user_copy();
  return true;
}

bool vaulder_client::get_current_user_private_data(
    std::unique_ptr<vaulder_serialized_object>& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  std::unique_ptr<vaulder_serialized_object> object;
  if (!database_->get_current_user_private_data(get_crypto_manager(), callbacks_.object_builder,
                                                object)) {
    return false;
  }
  out = object != nullptr ? std::move(object) : callbacks_.default_user_options();
  return true;
}

bool vaulder_client::get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  std::unique_ptr<vaulder_user> user = database_->get_local_user_info(user_name);
  if (state_ == kOnlineSession) {
    const auto activity = user_activity_.find(user_name);
    if (activity != user_activity_.end()) apply_activity(*user, *activity->second);
  }
  out = std::move(user);
  return true;
}

bool vaulder_client::get_user_full_name(const std::string& user_name, std::string& out) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  std::string full_name;
  if (!database_->get_user_full_name(user_name, &full_name)) return false;
  out = full_name;
  return true;
}

bool vaulder_client::get_user_info(std::unique_ptr<vaulder_user_info>& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  auto users = std::make_unique<vaulder_user_info>();
  database_->get_local_user_info(*users, true);
  if (state_ == kOnlineSession) {
    for (const auto& user : users->get_users()) {
      const auto activity = user_activity_.find(user->get_username());
      if (activity != user_activity_.end()) apply_activity(*user, *activity->second);
    }
  }
  out = std::move(users);
  return true;
}

bool vaulder_client::get_usernames(std::vector<std::string>& out) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  out.clear();
  database_->fetch_usernames(out);
  return true;
}

bool vaulder_client::get_active_usernames(std::vector<std::string>& out) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  out.clear();
  for (const auto& entry : user_activity_) out.push_back(entry.first);  // the map is sorted
  return true;
}

bool vaulder_client::calculate_trust(vaulder_user_info& users, bool verify) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  get_office_data_parameters();
  database_->calculate_trust(get_crypto_manager(), user_name_, users, key_expiry_months_, verify);
  return true;
}

bool vaulder_client::get_office_data(std::unique_ptr<vaulder_serialized_object>& office_options,
                                     int32_t& office_security_level, ClearBuffer& signature) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  const std::unique_ptr<vaulder_office_data> office_data = database_->fetch_office_data();
  if (office_data != nullptr && office_data->is_set()) {
    std::unique_ptr<vaulder_serialized_object> options;
    if (read_office_options(office_data->get_data(), options)) {
      office_options = std::move(options);
      office_security_level = office_data->get_security_level();
      vaulder::serialize_object_to_array(office_data->get_signature(), signature);
      return true;
    }
  }
  office_options = callbacks_.default_office_options();
  office_security_level = -1;
  signature.Clear();
  return office_options != nullptr;
}

bool vaulder_client::read_office_options(const ClearBuffer& envelope,
                                         std::unique_ptr<vaulder_serialized_object>& out) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(envelope.GetData(), envelope.GetSize());
  vaulder_serializer serializer(buffer, callbacks_.object_builder);
  std::unique_ptr<vaulder_serialized_object> object;
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(object);
  } catch (const vaulder_serialization_exception&) {
    object.reset();
  }
  if (object == nullptr || object->get_class_tag() != callbacks_.office_options_class()) {
    // A security officer's record, verified when stored, whose options this program cannot
    // read: the office reads as one without office data rather than stopping every start.
    vaulder::WriteLogLine("vaulder_client::get_office_data: office options that do not decode");
    return false;
  }
  out = std::move(object);
  return true;
}

bool vaulder_client::get_last_known_object_timestamps(int64_t& object_timestamp,
                                                      int64_t& private_data_timestamp) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  object_timestamp = database_->fetch_last_known_object_timestamp();
  private_data_timestamp = database_->fetch_last_known_object_private_data_timestamp();
  return true;
}

bool vaulder_client::make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  get_crypto_manager().make_pseudorandom_bytes(length, false, buffer);
  return true;
}

bool vaulder_client::make_pseudorandom_permutation(int32_t count, std::vector<int>& out) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  get_crypto_manager().make_pseudorandom_permutation(count, out);
  return true;
}

void vaulder_client::update_user_activity(
    const std::vector<std::unique_ptr<vaulder_user_activity>>& records) {
  critical_section_guard lock(&lock_);
  if (!user_activity_.empty()) VAULDER_FATAL("vaulder_client::update_user_activity");
  for (const auto& record : records) user_activity_[record->user_name] = record->clone();
}

void vaulder_client::set_user_activity(const vaulder_user_activity& record, bool& changed) {
  critical_section_guard lock(&lock_);
  auto& held = user_activity_[record.user_name];
  // A login or logout is reported as the connection it is, with the status text it brings
  // ("Logging In" at a login), not as a change of status; the first news of a user the
  // synchronisation did not list (it lists the members online) is such a login or logout.
  changed =
      held != nullptr && held->status_text != record.status_text && held->online == record.online;
  held = record.clone();
}
