/*
 * Keeps the open chat windows in a state object that Start loads or creates and Stop releases.
 * Requests leave as actions queued on the central object, and answers and notices come back
 * through the ServerResponse and ServerNotification methods, which open windows through NewChat or
 * pass items to existing ones. What arrives for a chat without a window waits in the state as an
 * orphan until NewChat replays it. RemoveChatFrame ends a window and files its log or parks the
 * record for ProcessPendingChatLogs. StoreState has to run before Stop, because Stop discards the
 * state without writing it.
 */
#include "app/messages/chat_interface.h"

#include <algorithm>
#include <cctype>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/messages/chat_frame.h"
#include "app/records/chat_state.h"
#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/streams/output_stream.h"

namespace vaulder_app {

namespace {

constexpr char kTitle[] = "Vaulder";
// The chat area's kind of local persistent state.
constexpr int32_t kChatStateKind = 5;

void Log(const std::string& line) { vaulder::WriteLogLine(line); }

}  // namespace

// Names that differ only in case are equal here, since neither is less: "Bob" and "bob" both give
// false. A prefix sorts first, so "bob" comes before "Bobby".
bool ChatNameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast matters for bytes above 127: where char is signed they are negative, and
    // std::tolower is undefined for negative values other than EOF.
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

CChatInterface::CChatInterface(ChatCentral& central, SessionPort& session, UsersKeysPort& users,
                               ChatDialogs& dialogs, ChatLogFiler& filer)
    : central_(central), session_(session), users_(users), dialogs_(dialogs), filer_(filer) {}

// Stop still calls the central, session and filer references, so those objects must outlive this
// one.
CChatInterface::~CChatInterface() {
  if (state_ != nullptr) Stop();
}

// Nothing is cached, so the answer can change within one operation, for example while a dialog is
// open. Callers ask again right before they act.
bool CChatInterface::IsLive() {
  return !central_.IsSessionEnding() && central_.GetConnectionState() == 1 &&
         session_.is_session_ready() && session_.is_online_session();
}

// Calling this before a successful Start or after Stop is fatal. Code that may run at such times
// tests state_ first or uses FindChatFrame, which gives null instead.
CChatState& CChatInterface::GetStateObject() {
  if (state_ == nullptr) VAULDER_FATAL("CChatInterface::GetStateObject");
  return *state_;
}

// The downcast holds because NewChat registers CChatFrame objects.
CChatFrame* CChatInterface::FindChatFrame(uint64_t chat_id) {
  if (state_ == nullptr) return nullptr;
  return static_cast<CChatFrame*>(state_->FindFrame(chat_id));
}

// ---- Session -----------------------------------------------------------------------------------

bool CChatInterface::Start() {
  std::unique_ptr<vaulder_serialized_object> stored;
  std::string error_text;
  // On failure state_ stays null, and the other methods treat that as not started.
  if (!session_.get_local_persistent_state(kChatStateKind, stored, nullptr, nullptr, nullptr,
                                           error_text)) {
    return false;
  }
  // Nothing stored reads as an empty state; a stored record of another class is not ours to
  // keep the session from starting over: logged, and the chats start afresh.
  if (stored != nullptr && stored->get_class_tag() != CChatState::kClassTag) {
    Log("CChatInterface::Start: stored chat state of another class");
    stored.reset();
  }
  // The class tag was checked above, which makes the static_cast valid; release hands the object
  // over to the new owner.
  std::unique_ptr<CChatState> state(stored != nullptr ? static_cast<CChatState*>(stored.release())
                                                      : new CChatState());
  state_ = std::move(state);
  started_ = true;
  return true;
}

// While the session is live, each window removed here also queues a leave request. Otherwise the
// chats end locally only.
void CChatInterface::Stop() {
  if (state_ != nullptr) {
    for (const auto& [id, window] : state_->Frames()) {
      auto* frame = static_cast<CChatFrame*>(window);
      // EndChat comes first because RemoveChatFrame takes the log record from the window and then
      // destroys it.
      frame->EndChat();
      RemoveChatFrame(frame, true);
    }
  }
  state_.reset();
  started_ = false;
}

// Ends the chats but leaves their windows registered, so the state is written with them still in
// it. Stop later calls EndChat on the same windows again.
void CChatInterface::StoreState() {
  if (state_ == nullptr || !started_) return;
  for (const auto& [id, window] : state_->Frames()) window->EndChat();
  Store();
}

void CChatInterface::Store() {
  bool null_key = true;
  // null_key starts as true and a failed query also returns, so nothing is stored unless the user
  // is known to have a real key.
  if (!users_.current_user_has_null_key(null_key) || null_key) return;
  if (!session_.store_local_persistent_state(kChatStateKind, &GetStateObject())) {
    VAULDER_FATAL_TEXT("CCentralInterface::StoreState", "state object storage failed");
  }
}

// The result is true on each path, also when records stay pending.
bool CChatInterface::ProcessPendingChatLogs() {
  if (central_.IsSessionEnding()) return true;
  if (state_ == nullptr || central_.GetConnectionState() != 1 || !session_.is_session_ready() ||
      !session_.is_online_session() || state_->PendingLogCount() == 0) {
    return true;
  }
  // Newest first: a refusal keeps the older records, which are earlier in the array.
  const std::vector<ChatStateInfo> pending = state_->PendingLogs();
  // The loop walks a copy while removing from the state. Going from the back keeps the lower
  // indexes equal in both. With three records, 2 is filed and removed; if 1 is refused the loop
  // stops, and 0 and 1 stay pending. The test before the decrement ends the loop at zero without
  // wrapping the unsigned index.
  for (size_t i = pending.size(); i-- > 0;) {
    if (!TryCreateChatLog(pending[i])) break;
    state_->RemovePendingLog(i);
  }
  Store();
  return true;
}

// True means the record is finished with, either filed or given up by the user; false means the
// caller must keep it. Without a live session it is kept without asking.
bool CChatInterface::TryCreateChatLog(const ChatStateInfo& info) {
  if (!IsLive()) return false;
  if (filer_.CreateChatLogDoc(info)) return true;
  // Yes keeps the log for the next session (false), No drops it (true).
  return !dialogs_.AskYesNo(central_.MainWindow(),
                            "Failed to create chat log document.\n\nDo you wish to re-attempt "
                            "this at the beginning of the next session?",
                            kTitle);
}

// Reaches the windows open now. One opened during a lockout is locked by NewChat itself.
void CChatInterface::DoLockout(bool lock) {
  if (state_ == nullptr) return;
  for (const auto& [id, window] : state_->Frames())
    static_cast<CChatFrame*>(window)->SetLocked(lock);
}

bool CChatInterface::CanDisconnect() {
  // Open chats block only a connected session that is not already ending; in the other cases there
  // is nothing to ask of the user.
  if (central_.IsSessionEnding() || central_.GetConnectionState() != 1 || state_ == nullptr ||
      state_->FrameCount() == 0) {
    return true;
  }
  dialogs_.Inform(central_.MainWindow(), "You must close your open chats before disconnecting.",
                  kTitle);
  return false;
}

bool CChatInterface::IsCommandEnabled(int32_t number) {
  // The busy test comes first, so while busy even an unknown number gives false rather than the
  // fatal error below.
  if (central_.IsBusy()) return false;
  if (number == kNumberNewChat) {
    return !central_.IsSessionEnding() && central_.GetConnectionState() == 1;
  }
  Log("CChatInterface::IsCommandEnabled: illegal/unknown command");
  VAULDER_FATAL_TEXT("CChatInterface::IsCommandEnabled", "illegal/unknown command");
}

// ---- Starting a chat ---------------------------------------------------------------------------

void CChatInterface::StartNewChat(const std::vector<std::string>* names) {
  QWidget* owner = central_.MainWindow();
  if (!central_.GetOfficeOptions().EnableChat) {
    dialogs_.Inform(owner,
                    "Chats have been disabled for your Office. Please contact\nyour Security "
                    "Officer for more information.",
                    kTitle);
    return;
  }
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  // Both lists are needed by the picker, so a failed read or a null result of either ends the
  // attempt with a log line and no dialog.
  if (!users_.get_user_info(users) || users == nullptr || !users_.get_share_groups(groups) ||
      groups == nullptr) {
    Log("CChatInterface::StartNewChat: the user list or the share groups cannot be read");
    return;
  }

  const int32_t months = central_.GetKeyExpiryMonths();
  // One test decides both who can be picked and who is preselected: enabled, online and holding a
  // key usable for the given number of months.
  const auto available = [months](const vaulder_user& user) {
    return user.is_enabled() && user.has_usable_key(months) && user.is_online();
  };
  std::vector<std::string> candidates;
  for (const auto& user : users->get_users()) {
    if (available(*user)) candidates.push_back(user->get_username());
  }
  if (candidates.empty()) {
    dialogs_.Inform(owner, "There are no other users currently online.", kTitle);
    return;
  }

  const std::string me = central_.GetUserName();
  vaulder_object_share_list list;
  if (names != nullptr) {
    for (const std::string& name : *names) {
      // The user list showed the name a moment ago; a user gone since is not offered.
      const vaulder_user* user = users->lookup(name, false);
      if (user == nullptr) {
        Log("CChatInterface::StartNewChat: " + name + " is not in the user list");
        continue;
      }
      if (available(*user)) list.set_manager(name);
    }
  }
  // The user's own name goes in without the availability test, and the check avoids adding it
  // twice when it was among the selected names.
  if (!list.is_shared_with(me)) list.set_manager(me);

  const int picked = dialogs_.ShareListPicker(owner, "Select Users for Chat",
                                              "Select the users for this chat:", list, *users,
                                              *groups, candidates, 2, me);
  // The picker edits list in place, so everything from here on reads the user's final choice from
  // it. Any answer other than 1 abandons the chat with nothing queued.
  if (picked != 1) return;

  // Trust level 1 is the case that asks for key signing. Declining abandons the chat, while
  // accepting with no signatures goes on without a signing action.
  if (list.get_trust_level(*users) == 1) {
    std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
    if (dialogs_.KeySigningOnDemand(owner, *users, 0, list, signatures) != 1) return;
    if (!signatures.empty()) {
      auto sign = std::make_unique<Action>();
      sign->type = kActionSetUserKeySignatures;
      sign->key_signatures = std::move(signatures);
      sign->progress_text = "Updating key signatures...";
      sign->completion_text = "Key signatures updated";
      // Queued ahead of the open request, so the signatures are in line before the chat that
      // relies on them.
      central_.EnqueueAction(std::move(sign), true);
    }
  }
  // Taken from the same user list that the picker and the trust level used, so the request matches
  // what the user saw.
  const int64_t timestamp = users->get_newest_timestamp();
  std::vector<std::string> participants;
  for (int32_t position = list.get_first_share_position(); position != -1;) {
    std::string name;
    uint32_t permissions = 0;
    // get_next_share moves position on and sets it to -1 after the last entry, which is why the
    // loop header has no step.
    list.get_next_share(&position, &name, &permissions);
    participants.push_back(name);
  }
  auto open = std::make_unique<Action>();
  open->InitOpenChat(0, 0, participants, timestamp, 0);
  open->progress_text = "Starting chat...";
  open->completion_text = "Chat started";
  central_.EnqueueAction(std::move(open), true);
  // One pump is posted after both actions are in the queue. No window exists yet; it opens in
  // ServerResponseOpenChat.
  central_.PostPumpActions();
}

void CChatInterface::ActivateChatFrame(uint64_t chat_id) {
  CChatFrame* frame = FindChatFrame(chat_id);
  if (frame == nullptr) return;
  frame->BringToFront();
}

// ---- Windows -----------------------------------------------------------------------------------

bool CChatInterface::NewChat(uint64_t chat_id, const std::string& creator,
                             const std::vector<std::string>& participants, int32_t trust_level) {
  if (state_ == nullptr) return false;
  ChatFrameInfo info;
  info.ActionGroupId = central_.NewActionGroupId();
  info.ChatId = chat_id;
  info.Creator = creator;
  info.Participants = participants;
  info.Interface = this;
  info.TrustLevel = trust_level;
  std::unique_ptr<vaulder_user_info> users;
  if (!users_.get_user_info(users) || users == nullptr) return false;
  // Sorted before the lookups, because FullNames and Presence are filled in this order and matched
  // to Participants by index.
  std::sort(info.Participants.begin(), info.Participants.end(), ChatNameLess);
  for (const std::string& name : info.Participants) {
    const vaulder_user* user = users->lookup(name, false);
    if (user == nullptr) {
      // A member added since the last synchronisation: shown by user name.
      Log("CChatInterface::NewChat: " + name + " is not in the local user list yet");
      // Empty entries keep the three lists the same length; skipping them would shift the names
      // and presence of everyone after this one.
      info.FullNames.emplace_back();
      info.Presence.emplace_back();
      continue;
    }
    info.FullNames.push_back(user->get_full_name());
    info.Presence.push_back(user->is_online() ? user->get_status_text() : std::string());
  }
  users.reset();

  auto* frame = new CChatFrame(info);
  // Until AddFrame the window belongs to this method, so a failed load deletes it directly. Once
  // registered, it ends through RemoveChatFrame.
  if (!frame->MyLoadFrame()) {
    Log("CChatInterface::NewChat - MyLoadFrame failed");
    delete frame;
    dialogs_.Warn(central_.MainWindow(),
                  "Error: unable to create chat frame window.\n\nThis may be due to resource "
                  "exhaustion. Please close some applications and try again.",
                  kTitle);
    return false;
  }
  // Registered before the orphans are taken, so the chat is already findable by its id while they
  // are replayed, and they reach the log before the window is shown.
  state_->AddFrame(chat_id, frame);
  CChatState::Orphans orphans = state_->TakeOrphans(chat_id);
  if (!orphans.empty()) frame->ReplayOrphans(orphans);
  // The argument is true for a chat another user opened; such a window comes up minimized.
  frame->ShowFrame(creator != central_.GetUserName());
  if (!IsLiveUnlocked()) frame->SetLocked(true);
  return true;
}

// The window must be registered under its own chat id; a null pointer or a mismatch is fatal. The
// pointer is not to be used after the call.
void CChatInterface::RemoveChatFrame(CChatFrame* frame, bool save_log) {
  if (frame == nullptr || state_ == nullptr) VAULDER_FATAL("CChatInterface::RemoveChatFrame");
  const uint64_t chat_id = frame->Info().ChatId;
  if (IsLive()) {
    auto leave = std::make_unique<Action>();
    leave->type = kActionLeaveChat;
    leave->group_id = frame->Info().ActionGroupId;
    leave->chat_id = chat_id;
    QueueAction(std::move(leave));
  }
  // The record is copied out before the window goes, since filing happens after Destroy.
  const ChatStateInfo record = frame->GetChatStateInfo();
  if (state_->RemoveFrame(chat_id) != frame) VAULDER_FATAL("CChatState::RemoveFrame");
  frame->Destroy();
  // Filing may open a dialog, and by then FindChatFrame no longer finds this window. A record that
  // is refused, or that comes up without a live session, goes to the pending logs.
  if (save_log && !TryCreateChatLog(record)) {
    state_->AddPendingLog(std::make_unique<ChatStateInfo>(record));
  }
}

void CChatInterface::QueueAction(std::unique_ptr<Action> action) {
  central_.EnqueueAction(std::move(action), true);
  central_.PostPumpActions();
}

void CChatInterface::SendChatMessage(int32_t group_id, uint64_t chat_id,
                                     std::unique_ptr<VaulderChat> item) {
  if (item == nullptr) VAULDER_FATAL("CChatInterface::SendChatMessage");
  const int32_t connection = central_.GetConnectionState();
  const bool ready = session_.is_session_ready();
  // Connection state 1 needs an online session and state 2 an offline one; mixed pairs do not
  // count. In any other case the item is discarded here without a message.
  const bool queue = (connection == 1 && ready && session_.is_online_session()) ||
                     (connection == 2 && ready && session_.is_offline_session());
  if (!queue) return;
  auto action = std::make_unique<Action>();
  action->type = kActionSendChatMessage;
  action->group_id = group_id;
  action->chat_id = chat_id;
  action->chat_object = std::move(item);
  QueueAction(std::move(action));
}

// ---- Server results ----------------------------------------------------------------------------

void CChatInterface::ServerResponseOpenChat(Action& action, int32_t trust_level) {
  NewChat(action.chat_id, central_.GetUserName(), action.names, trust_level);
}

// This is how the user's own line gets into the window: after the server's confirmation, not on
// sending. If the window was closed meanwhile the item is dropped, not kept as an orphan.
void CChatInterface::ServerResponseChatMessage(Action& action) {
  CChatFrame* frame = FindChatFrame(action.chat_id);
  const auto* item = dynamic_cast<const VaulderChat*>(action.chat_object.get());
  if (frame != nullptr && item != nullptr) frame->NewChatMessage(*item);
}

void CChatInterface::ServerNotificationNewChat(uint64_t chat_id, const std::string& creator,
                                               const std::vector<std::string>& participants,
                                               int32_t trust_level) {
  NewChat(chat_id, creator, participants, trust_level);
}

void CChatInterface::ServerNotificationChatMessage(uint64_t chat_id,
                                                   const vaulder_serialized_object* object,
                                                   const std::string& sender) {
  if (state_ == nullptr) return;
  // The cast also gives null for a null object, so that case takes the same path as a wrong class.
  const auto* item = dynamic_cast<const VaulderChat*>(object);
  if (item == nullptr) {
    Log("CChatInterface::ServerNotificationChatMessage: an object of another class from " + sender +
        " dropped");
    return;
  }
  // The name inside the item is written by the sending client. Without this comparison, a message
  // from user01 could appear in the window as said by user03.
  if (item->Sender != sender) {
    Log("CChatInterface::ServerNotificationChatMessage: an item of " + sender + " naming " +
        item->Sender + " as its sender dropped");
    return;
  }
  if (CChatFrame* frame = FindChatFrame(chat_id)) {
    frame->NewChatMessage(*item);
    return;
  }
  auto orphan = std::make_unique<ChatOrphan>();
  // The object stays the caller's, so the orphan needs its own copy to outlast this call.
  orphan->Item = std::make_unique<VaulderChat>(*item);
  orphan->Arrival = central_.Now();
  state_->AddOrphan(chat_id, std::move(orphan));
}

void CChatInterface::ServerNotificationLeftChat(uint64_t chat_id, const std::string& user_name) {
  if (state_ == nullptr) return;
  if (CChatFrame* frame = FindChatFrame(chat_id)) {
    frame->UserLeftChat(user_name);
    return;
  }
  auto orphan = std::make_unique<ChatOrphan>();
  // A departure is an orphan with Departed set and no Item, kept so that the window opened later
  // still learns who left.
  orphan->Departed = user_name;
  orphan->Arrival = central_.Now();
  state_->AddOrphan(chat_id, std::move(orphan));
}

// Each open window gets the change, whether or not the user is in that chat. Nothing is kept for
// later windows, because NewChat reads presence from the user list.
void CChatInterface::ServerNotificationUserStatus(const std::string& user_name,
                                                  const std::string& presence) {
  if (state_ == nullptr) return;
  for (const auto& [id, window] : state_->Frames()) {
    static_cast<CChatFrame*>(window)->UpdateUserStatus(user_name, presence);
  }
}

}  // namespace vaulder_app
