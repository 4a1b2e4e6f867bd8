// Member notices: what a member's requests changed about the users and the office, told to
// every other member's synchronised connections as the server does (the sender's own
// connection hears nothing of it): presence at login, logout and status change (35), changed
// user records (38), managed users (45), share groups (48) and office data (86).
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/user_messages.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

void connection::notify_members(const notice_maker& make, reply& out) {
  for (const std::string& reader : office_.user_names()) {
    if (reader == user_name_) continue;
    const std::unique_ptr<msg> notice = make(reader);
    if (notice != nullptr) out.notices.emplace_back(reader, push(*notice));
  }
}

void connection::notify_activity(reply& out) {
  notify_members(
      [&](const std::string&) {
        auto notice = std::make_unique<msg_sn_user_activity>();
        notice->user_activity = office_.activity(user_name_);
        return notice;
      },
      out);
}

void connection::notify_users(const std::vector<std::string>& names, reply& out) {
  for (const std::string& name : names) {
    notify_members(
        [&](const std::string& reader) -> std::unique_ptr<msg> {
          auto notice = std::make_unique<msg_sn_modify_user>();
          notice->user = office_.user_for(name, reader);
          if (notice->user == nullptr) return nullptr;
          return notice;
        },
        out);
  }
}

void connection::notify_share_groups(reply& out) {
  notify_members(
      [&](const std::string&) {
        auto notice = std::make_unique<msg_sn_set_share_groups>();
        office_.get_share_groups(notice->share_groups);
        return notice;
      },
      out);
}

void connection::notify_office_data(reply& out) {
  notify_members(
      [&](const std::string&) {
        auto notice = std::make_unique<msg_sn_set_office_data>();
        office_.get_office_data(notice->office_data);
        return notice;
      },
      out);
}

std::vector<std::pair<std::string, ClearBuffer>> connection::log_out() {
  reply out;
  if (!logged_in_) return {};
  logged_in_ = false;
  // The other members hear of it once the user's last connection has ended.
  if (office_.log_out(user_name_)) notify_activity(out);
  return std::move(out.notices);
}

}  // namespace vaulder::test_peer
