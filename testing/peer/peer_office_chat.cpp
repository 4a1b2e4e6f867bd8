// The office's side of live chats: who is in which chat, and the checks a server makes on a
// session before it relays it. The chat key never reaches the server.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_peer {

namespace {

// Keeps the names present in each chat under its id, entered by open_chat for a session that a
// user sends and by make_chat_session for one the office makes in a user's name. Later messages
// and departures look the sender up there and hand back the other members in name order. The
// public methods hold mutex_ throughout, which chat_members_locked relies on. A refused request
// leaves the chats as they were.
bool refuse(std::string* refusal, const char* text) {
  *refusal = text;
  return false;
}

std::vector<std::string> all_but(const std::set<std::string>& members, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& member : members) {
    if (member != name) out.push_back(member);
  }
  return out;
}

}  // namespace

bool office::open_chat(const std::string& sender, vaulder_chat_session& session, uint64_t* chat_id,
                       std::vector<std::string>* others, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string>& names = session.get_participant_names();
  const int32_t opener = session.get_opener_index();
  // Only the opener named in the session may send it: with names {a, b} and opener 1, b passes and
  // a is refused. The range is tested first because names[opener] would otherwise read outside the
  // vector.
  if (names.size() < 2 || opener < 0 || static_cast<size_t>(opener) >= names.size() ||
      names[static_cast<size_t>(opener)] != sender) {
    return refuse(refusal, "invalid participants");
  }
  for (const std::string& name : names) {
    if (user_index_locked(name) == users_.size()) return refuse(refusal, "unknown participant");
  }
  // One key for each participant but the opener, so three names need two keys. At least two names
  // are certain here, so the subtraction cannot wrap.
  if (session.get_object_keys().size() != names.size() - 1) {
    return refuse(refusal, "invalid participant keys");
  }
  if (!session.verify_signature(manager_, database_)) {
    return refuse(refusal, "invalid chat session signature");
  }
  *chat_id = ++last_chat_id_;
  // The id is drawn after the last check, so a refused session uses none up.
  session.set_chat_id(*chat_id);
  chats_[*chat_id] = std::set<std::string>(names.begin(), names.end());
  *others = all_but(chats_[*chat_id], sender);
  return true;
}

bool office::chat_message(const std::string& sender, uint64_t chat_id,
                          std::vector<std::string>* others, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string>* members = chat_members_locked(chat_id, sender);
  if (members == nullptr) return refuse(refusal, "not in this chat");
  *others = all_but(*members, sender);
  return true;
}

bool office::leave_chat(const std::string& sender, uint64_t chat_id,
                        std::vector<std::string>* others, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string>* members = chat_members_locked(chat_id, sender);
  if (members == nullptr) return refuse(refusal, "not in this chat");
  // This erases from the stored set itself, so a later message from the sender to this chat is
  // refused.
  members->erase(sender);
  *others = all_but(*members, sender);
  return true;
}

// An unknown chat and a chat without this member both give null. The pointer leads into chats_, so
// use it only while mutex_ is held.
std::set<std::string>* office::chat_members_locked(uint64_t chat_id, const std::string& member) {
  const auto chat = chats_.find(chat_id);
  if (chat == chats_.end() || chat->second.count(member) == 0) return nullptr;
  return &chat->second;
}

std::unique_ptr<vaulder_chat_session> office::make_chat_session(
    const std::string& opener, const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<vaulder_user> user = acting_user_locked(opener).clone();
  close_keys_locked(opener);
  auto session = std::make_unique<vaulder_chat_session>();
  if (!session->set_shared_key(names, *user, manager_, last_timestamp_, database_)) {
    VAULDER_FATAL("office::make_chat_session");
  }
  // Drawn from the same counter as in open_chat, so the two kinds of chat never share an id.
  session->set_chat_id(++last_chat_id_);
  chats_[session->get_chat_id()] = std::set<std::string>(names.begin(), names.end());
  return session;
}

}  // namespace vaulder::test_peer
