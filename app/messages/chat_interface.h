// CChatInterface: the chat side of the client. It starts new chats (the participants picked
// among the users online now), opens a chat window (CChatFrame) when the server confirms a
// chat or tells of one another user opened, queues the chat requests (open 23, message or
// typing state 24, leave 25) as actions, routes each incoming item, presence change and
// departure to its window, keeps what comes before its window exists (orphans) and turns every
// ended chat into a chat log document, or a pending record of its state (CChatState, local
// persistent state kind 5) for the next session.
//
// What other members send is checked here as their input, never as our invariant: an item
// whose own sender field is not the sender the engine authenticated, a departure of someone
// outside the chat, a participant the local user list does not hold yet and an object of
// another class are dropped or shown plainly, with a log line.
//
// GUI thread only, except StoreState (the end of a connection).
#ifndef APP_MESSAGES_CHAT_INTERFACE_H
#define APP_MESSAGES_CHAT_INTERFACE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/chat_seams.h"
#include "app/records/chat_state.h"

namespace vaulder_app {

class CChatFrame;
class SessionPort;
class UsersKeysPort;
class CChatInterface;

// What NewChat hands to a new chat window.
struct ChatFrameInfo {
  int32_t ActionGroupId = 0;
  uint64_t ChatId = 0;
  std::string Creator;
  std::vector<std::string> Participants;  // sorted case-insensitively
  std::vector<std::string> FullNames;     // same order
  std::vector<std::string> Presence;      // same order; empty for a user not online
  CChatInterface* Interface = nullptr;
  int32_t TrustLevel = -1;
};

// The periods of the windows' timers; tests shorten them.
struct ChatTimings {
  int typing_ms = 7000;
  int flash_ms = 1000;
};

// Case-insensitive (ASCII) byte order of user names.
bool ChatNameLess(const std::string& a, const std::string& b);

class CChatInterface final {
 public:
  CChatInterface(ChatCentral& central, SessionPort& session, UsersKeysPort& users,
                 ChatDialogs& dialogs, ChatLogFiler& filer);
  ~CChatInterface();
  CChatInterface(const CChatInterface&) = delete;
  CChatInterface& operator=(const CChatInterface&) = delete;

  bool IsStarted() const { return started_; }
  bool Start();
  void Stop();
  void StoreState();
  bool ProcessPendingChatLogs();
  void DoLockout(bool lock);
  bool CanDisconnect();
  bool IsCommandEnabled(int32_t number);
  // `names`: the users selected in the user list, or null.
  void StartNewChat(const std::vector<std::string>* names);
  void ActivateChatFrame(uint64_t chat_id);

  void ServerResponseOpenChat(Action& action, int32_t trust_level);
  void ServerResponseChatMessage(Action& action);
  void ServerNotificationNewChat(uint64_t chat_id, const std::string& creator,
                                 const std::vector<std::string>& participants, int32_t trust_level);
  // `item` stays the caller's; `sender` is the sender the engine authenticated.
  void ServerNotificationChatMessage(uint64_t chat_id, const vaulder_serialized_object* item,
                                     const std::string& sender);
  void ServerNotificationLeftChat(uint64_t chat_id, const std::string& user_name);
  void ServerNotificationUserStatus(const std::string& user_name, const std::string& presence);

  bool NewChat(uint64_t chat_id, const std::string& creator,
               const std::vector<std::string>& participants, int32_t trust_level);
  void SendChatMessage(int32_t group_id, uint64_t chat_id, std::unique_ptr<VaulderChat> item);
  void RemoveChatFrame(CChatFrame* frame, bool save_log);
  CChatState& GetStateObject();

  // The window of `chat_id`, or null.
  CChatFrame* FindChatFrame(uint64_t chat_id);

  std::string GetUserName() { return central_.GetUserName(); }
  std::string GetOfficeName() { return central_.GetOfficeName(); }
  ChatCentral& Central() { return central_; }
  ChatDialogs& Dialogs() { return dialogs_; }
  const ChatTimings& Timings() const { return timings_; }
  void SetTimings(const ChatTimings& timings) { timings_ = timings; }

  // The session is live: no end-of-connection mark, the frame online, the engine's online
  // session ready.
  bool IsLive();
  bool IsLiveUnlocked() { return IsLive() && !central_.IsLockedOut(); }

 private:
  bool TryCreateChatLog(const ChatStateInfo& info);
  void Store();
  void QueueAction(std::unique_ptr<Action> action);

  ChatCentral& central_;
  SessionPort& session_;
  UsersKeysPort& users_;
  ChatDialogs& dialogs_;
  ChatLogFiler& filer_;
  ChatTimings timings_;
  bool started_ = false;
  std::unique_ptr<CChatState> state_;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_CHAT_INTERFACE_H
