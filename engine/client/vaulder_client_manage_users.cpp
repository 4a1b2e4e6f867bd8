// The manage-users request: a security officer's created and changed users sent in one
// message with a log object, a message to the officer alone listing every user and the
// temporary password of each created one.
//
// The front end queues the work on the background request thread, whose worker generates the
// passwords and re-derives the created users' keys outside the client lock, then sends. The
// log text and the passwords are secrets: they live in wiping containers and are never
// written to the program log.
//
// Log text layout (lines end in CR LF):
//   "User Manager Log for <local date and time>", an empty line, then per user
//   "Created User" or "Modified User", the labelled lines below (the password line for created
//   users only), an empty line; labels are padded with blanks to 24 characters.
#include <string.h>

#include "engine/base/date_time_format.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/user_messages.h"
#include "engine/records/share_list.h"

namespace {

constexpr const char* kFunction = "vaulder_client::request_manage_users";
constexpr int32_t kCreateUser = 2;
constexpr int32_t kModifyUser = 3;

// A text that is wiped when it goes. Its room is reserved up front so that appending never
// moves the bytes and leaves a copy behind.
class wiped_text {
 public:
  explicit wiped_text(size_t room) { text_.reserve(room); }
  ~wiped_text() { explicit_bzero(text_.data(), text_.capacity()); }
  wiped_text(const wiped_text&) = delete;
  wiped_text& operator=(const wiped_text&) = delete;

  void append(const std::string& part) { append(part.data(), part.size()); }
  void append(const char* part, size_t size) {
    if (text_.size() + size > text_.capacity()) VAULDER_FATAL(kFunction);
    text_.append(part, size);
  }
  void append(const ObfuscatedString& secret) {
    for (int32_t i = 0; i < secret.GetLength(); ++i) {
      const char c = secret.GetAt(i);
      append(&c, 1);
    }
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Room for the whole log: the first line, and per user its heading, eleven labelled lines,
// the values, the password and the empty line.
size_t log_room(const std::vector<std::unique_ptr<vaulder_user>>& users) {
  size_t room = 128;
  for (const auto& user : users) {
    room += 16 + 11 * (24 + 2) + 2 + 64 + user->get_username().size() +
            user->get_officename().size() + user->get_section().size() +
            user->get_subsection().size() + user->get_full_name().size() +
            user->get_description().size() + user->get_email().size() + user->get_phone().size();
  }
  return room;
}

void append_line(wiped_text& log, const char* label, const std::string& value) {
  log.append(label);
  log.append(value);
  log.append("\r\n");
}

void append_user(wiped_text& log, const vaulder_user& user, const ObfuscatedString* password) {
  log.append(password != nullptr ? "Created User\r\n" : "Modified User\r\n");
  append_line(log, "Username:               ", user.get_username());
  if (password != nullptr) {
    log.append("Password:               ");
    log.append(*password);
    log.append("\r\n");
  }
  append_line(log, "Office Name:            ", user.get_officename());
  append_line(log, "Section:                ", user.get_section());
  append_line(log, "Subsection:             ", user.get_subsection());
  append_line(log, "Full Name:              ", user.get_full_name());
  append_line(log, "Description:            ", user.get_description());
  append_line(log, "E-mail:                 ", user.get_email());
  append_line(log, "Phone Number:           ", user.get_phone());
  append_line(log, "Enabled:                ", user.is_enabled() ? "Yes" : "No");
  append_line(log, "Security Officer:       ", user.is_security_officer() ? "Yes" : "No");
  log.append("\r\n");
}

class manage_users_payload : public vaulder_client::background_payload {
 public:
  manage_users_payload(std::vector<std::unique_ptr<vaulder_user>>& users,
                       std::vector<ObfuscatedString>* passwords)
      : users(users), passwords(passwords) {}
  std::vector<std::unique_ptr<vaulder_user>>& users;
  std::vector<ObfuscatedString>* passwords;
};

}  // namespace

bool vaulder_client::enqueue_request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                                                  std::vector<ObfuscatedString>* passwords,
                                                  int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  background_request item;
  item.kind = kManageUsers;
  item.payload = std::make_shared<manage_users_payload>(users, passwords);
  item.request_id = get_next_request_id();
  request_id = item.request_id;
  enqueue_background_request(std::move(item));
  return true;
}

void vaulder_client::run_manage_users(background_request& item) {
  auto& payload = static_cast<manage_users_payload&>(*item.payload);
  int32_t request_id = item.request_id;
  static_cast<void>(
      request_manage_users(payload.users, payload.passwords, request_id, item.request_id));
}

bool vaulder_client::request_manage_users(std::vector<std::unique_ptr<vaulder_user>>& users,
                                          std::vector<ObfuscatedString>* passwords,
                                          int32_t& request_id, int32_t given_request_id) {
  std::string user_name;
  int64_t last_user_timestamp = 0;
  {
    critical_section_guard lock(&lock_);
    if (!may_send_request()) {
      // The user interface's action waits for this id: it ends now, not with the connection.
      if (given_request_id != -1) {
        send_notification(vaulder::kEventRequestFailed, given_request_id, -1);
      }
      return false;
    }
    if (users.empty() || (passwords != nullptr && !passwords->empty())) VAULDER_FATAL(kFunction);
    request_id = given_request_id != -1 ? given_request_id : get_next_request_id();
    user_name = user_name_;
    last_user_timestamp = database_->fetch_last_known_user_timestamp();
  }

  wiped_text log(log_room(users));
  log.append("User Manager Log for " + vaulder::DateTimeFormat(platform::SystemClock().Now()) +
             "\r\n\r\n");
  auto request = std::make_unique<msg_cr_manage_users>();
  request->request_id = request_id;
  const size_t n = users.size();
  for (size_t i = 0; i < n; ++i) {
    const vaulder_user& input = *users[i];
    if (input.get_change_mark() == kCreateUser) {
      // A created user travels whole: its keys wrapped under the temporary password, which the
      // officer hands over.
      std::unique_ptr<vaulder_user> record = input.clone();
      ObfuscatedString password;
      get_crypto_manager().make_temporary_passphrase(password);
      if (password.GetLength() == 0) VAULDER_FATAL(kFunction);
      record->change_passphrase(get_crypto_manager(), -1, 0, password);
      append_user(log, *record, &password);
      request->users.push_back(std::move(record));
      if (passwords != nullptr) passwords->push_back(password);
    } else if (input.get_change_mark() == kModifyUser) {
      // The officer holds no secret of a changed user: the record goes without them.
      std::unique_ptr<vaulder_user> record = input.clone_safe();
      append_user(log, *record, nullptr);
      request->users.push_back(std::move(record));
    }
    if (cancel_requested_.load()) return false;
    critical_section_guard lock(&lock_);
    send_notification(vaulder::kEventProgress, static_cast<int32_t>(i * 1000 / n), 0);
  }
  if (request->users.empty()) VAULDER_FATAL(kFunction);

  int32_t object_type = 0;
  vaulder_client_callbacks::object_ptr header;
  vaulder_client_callbacks::object_ptr metadata;
  ClearBuffer unique_id_bytes;  // the user interface leaves it empty
  vaulder_object_share_list share_list;
  callbacks_.user_manager_log(user_name, platform::SystemClock().Now(), log.text(), object_type,
                              header, metadata, unique_id_bytes, share_list);
  if (header == nullptr || metadata == nullptr) VAULDER_FATAL(kFunction);
  // The log is a message: it has no unique id.
  vaulder_object_unique_id unique_id;
  unique_id.set_null();
  request->log_object = database_->make_new_object(
      get_crypto_manager(), share_list, last_user_timestamp, static_cast<uint32_t>(object_type),
      header.get(), metadata.get(), unique_id, 0, nullptr, false);

  critical_section_guard lock(&lock_);
  if (request->log_object == nullptr) {
    // A member of the log's share list whose record carries a key the engine refuses: the
    // request is refused, as the server would refuse it, and the client goes on.
    vaulder::WriteLogLine(std::string(kFunction) + ": the log object could not be shared");
    if (given_request_id != -1) send_notification(vaulder::kEventRequestFailed, request_id, -1);
    return false;
  }
  if (cancel_requested_.load() || state_ != kOnlineSession) return false;
  if (pending_request_ != nullptr) VAULDER_FATAL(kFunction);
  send_pending_request(std::move(request), kFunction);
  return true;
}

void vaulder_client::handle_manage_users_response(msg_sr_manage_users& response) {
  constexpr const char* kPrefix = "vaulder_client::handle_manage_users_response: ";
  require_ready_online("vaulder_client::handle_manage_users_response");
  const int32_t request_id = response.request_id;
  if (!response.success) {
    vaulder::WriteLogLine(kPrefix + response.error_text);
    clear_pending_request();
    if (!response.error_for_the_user) {
      return send_notification(vaulder::kEventRequestFailed, request_id, -1);
    }
    auto record = std::make_unique<vaulder_client_request_data>();
    record->text = response.error_text;
    const int32_t data_id = store_request_data(std::move(record));
    return send_notification(vaulder::kEventRequestRefusedForUser, request_id, data_id);
  }
  auto& sent = static_cast<msg_cr_manage_users&>(*pending_request_);
  if (response.user_timestamps.size() != sent.users.size()) {
    return refuse_server_message("vaulder_client::handle_manage_users_response",
                                 "invalid response from server", "invalid timestamp count");
  }
  for (size_t i = 0; i < sent.users.size(); ++i) {
    sent.users[i]->set_timestamp(response.user_timestamps[i]);
  }
  database_->merge_managed_users(sent.users);
  recompute_trust();

  vaulder_object& log = *sent.log_object;
  log.set_object_id(response.log_object_id);
  log.set_timestamp(static_cast<uint64_t>(response.log_object_timestamp));
  log.set_audit_timestamps(response.audit_time);
  get_office_data_parameters();
  std::vector<std::unique_ptr<vaulder_object>> items;
  items.push_back(std::move(sent.log_object));
  if (!database_->merge_local_objects(nullptr, get_crypto_manager(), key_expiry_months_, false, 0,
                                      items, nullptr, 0, make_merge_callbacks())) {
    return refuse_server_message("vaulder_client::handle_manage_users_response",
                                 "invalid response from server",
                                 "the log object's merge refused it");
  }

  auto record = std::make_unique<vaulder_client_request_data>();
  record->object_id = static_cast<int64_t>(response.log_object_id);
  record->first_value = database_->fetch_last_known_object_timestamp();
  record->second_value = database_->fetch_last_known_object_private_data_timestamp();
  clear_pending_request();
  const int32_t data_id = store_request_data(std::move(record));
  send_notification(vaulder::kEventRequestSucceeded, request_id, data_id);
}
