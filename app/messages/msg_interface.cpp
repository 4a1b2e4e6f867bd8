/*
 * Runs the message area: sorts messages into filters, works out which commands they allow, fills
 * the list and the preview, and queues the actions that send messages, receipts and notices.
 * Object data read through the ports ends up as ids in filters_ and as a bit mask per id in
 * masks_, and list and commands work from these two. Start comes first, StoreState must run before
 * Stop, which drops the state it saves. Sending only queues an action; the later server response
 * finds its compose window again by the compose id.
 */
#include "app/messages/msg_interface.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/core/object_info_parts.h"
#include "app/messages/message_texts.h"
#include "app/messages/msg_main_frame.h"
#include "app/records/message.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/records/object_info.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/streams/output_stream.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/date_time_text.h"

namespace vaulder_app {
namespace {

using Info = vaulder_object_info;
constexpr uint32_t kReader = 1;
// Command ids outside 64 to 83 are treated as a programming error by IsCommandEnabled.
constexpr int32_t kFirstCommand = 64;
constexpr int32_t kLastCommand = 83;
// The message area's kind of local persistent state.
constexpr int32_t kMessageStateKind = 2;

// Gives null both when the part was not loaded and when it is of another class, so callers have to
// test it. The pointer belongs to `info` and is valid only as long as that object keeps the part.
VaulderMessage* HeaderOf(Info& info) {
  return dynamic_cast<VaulderMessage*>(info.get_header_object().get());
}
VaulderMessageMetadata* MetadataOf(Info& info) {
  return dynamic_cast<VaulderMessageMetadata*>(info.get_metadata_object().get());
}
VaulderMessagePrivateData* PrivateDataOf(Info& info) {
  return dynamic_cast<VaulderMessagePrivateData*>(info.get_private_data_object().get());
}

// Steady clock, so a change of the system time cannot distort a measured duration. The value means
// something only as a difference between two calls.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The engine's user query as the receipt test asks it.
class EngineUsers final : public MessageUserSource {
 public:
  explicit EngineUsers(UsersKeysPort& users) : users_(users) {}
  bool GetUser(const std::string& name, std::unique_ptr<vaulder_user>& out) override {
    return users_.get_user(name, out);
  }

 private:
  UsersKeysPort& users_;
};

// The bits name the fields that are to change; the caller then sets the matching New... members.
// OfferReceipt, for example, passes kReceiptHandled and sets NewReceiptHandled.
std::unique_ptr<VaulderMessagePrivateDataChanges> Change(uint32_t bits) {
  auto change = std::make_unique<VaulderMessagePrivateDataChanges>();
  change->ChangeBits = bits;
  return change;
}

}  // namespace

// Gives the bit position of a command in a message's mask; kFlag, for example, gives 8, so its bit
// is 1 << 8 = 256. The numbers must agree with the msg_mask constants that SetMessageCommandMask
// combines. StoreState saves the masks as well, so renumbering would change the meaning of masks
// already stored.
int32_t msg_command::CommandToShiftCount(int32_t command, bool must_exist) {
  switch (command) {
    case msg_command::kDelete:
      return 0;
    case msg_command::kView:
      return 1;
    case msg_command::kReply:
      return 2;
    case msg_command::kReplyAll:
      return 3;
    case msg_command::kForward:
      return 4;
    case msg_command::kDownload:
      return 5;
    case msg_command::kRemoveLocalCopy:
      return 6;
    case msg_command::kMarkAsRead:
      return 7;
    case msg_command::kFlag:
      return 8;
    case msg_command::kAudit:
      return 9;
    case msg_command::kEmailNotification:
      return 10;
    case msg_command::kRestore:
      return 11;
    default:
      if (must_exist) VAULDER_FATAL("CommandToShiftCount");
      // Not a usable shift count: a caller that passes false for must_exist has to test for it
      // before shifting.
      return -1;
  }
}

// Gives the state object the two operations it needs from different ports: the null key query from
// the users port and the storing from the session port. The state receives a plain pointer to it
// from Start, while store_ keeps the ownership.
class CMsgInterface::StateStore final : public MsgStateStore {
 public:
  StateStore(SessionPort& session, UsersKeysPort& users) : session_(session), users_(users) {}
  bool HasNullKey(bool& null_key) override { return users_.current_user_has_null_key(null_key); }
  bool StoreMessageState(vaulder_serialized_object& state) override {
    return session_.store_local_persistent_state(kMessageStateKind, &state);
  }

 private:
  SessionPort& session_;
  UsersKeysPort& users_;
};

CMsgInterface::CMsgInterface(MsgCentral& central, SessionPort& session, ObjectsPort& objects,
                             UsersKeysPort& users, MsgFilters& filters, MsgDialogs& dialogs)
    : central_(central),
      session_(session),
      objects_(objects),
      users_(users),
      filters_(filters),
      dialogs_(dialogs),
      store_(std::make_unique<StateStore>(session, users)) {}

// Success requires an object as well, so callers can dereference `out` after true.
bool CMsgInterface::ReadUserInfo(std::unique_ptr<vaulder_user_info>& out) {
  return users_.get_user_info(out) && out != nullptr;
}

// Returns null when nothing is stored, the query fails or the stored object has another class.
// Start then begins with a fresh state, so none of these stops the session from opening.
std::unique_ptr<CMsgState> CMsgInterface::RetrieveState() {
  std::unique_ptr<vaulder_serialized_object> stored;
  std::string error_text;
  if (!session_.get_local_persistent_state(kMessageStateKind, stored, nullptr, nullptr, nullptr,
                                           error_text) ||
      stored == nullptr) {
    return nullptr;
  }
  // The tag must match before the static_cast, which checks nothing itself.
  if (stored->get_class_tag() != CMsgState::kClassTag) {
    vaulder::WriteLogLine("CMsgInterface::Start: stored message state of another class");
    return nullptr;
  }
  return std::unique_ptr<CMsgState>(static_cast<CMsgState*>(stored.release()));
}

CMsgInterface::~CMsgInterface() {
  // The state is told that it is closing before it is destroyed, in the same order as in Stop.
  if (state_ != nullptr) state_->SetClosing(true);
  state_.reset();
  masks_.clear();
}

// For callers that cannot go on without a session: a missing state is fatal here, while FindFrame
// and StoreState quietly accept it.
CMsgState& CMsgInterface::GetStateObject() {
  if (state_ == nullptr) VAULDER_FATAL("CMsgInterface::GetStateObject");
  return *state_;
}

// ---- Session ----------------------------------------------------------------------------------

bool CMsgInterface::Start(const MsgSessionStart& start) {
  const int64_t began = NowMs();
  state_ = RetrieveState();
  if (state_ == nullptr) state_ = std::make_unique<CMsgState>();
  // The store must be set before the first Store call below, for a restored state as well as for a
  // fresh one.
  state_->SetStore(store_.get());
  state_->Store();
  if (list_ != nullptr) list_->Clear();
  if (pane_ != nullptr) pane_->ResetViews();
  CMsgState::CachedFilters* cached = &state_->GetCachedFilters();
  // The cached filters are valid only if both timestamps equal those of the session start. If just
  // one differs, or there is no start data, the cache is dropped and all messages are read anew.
  if (!start.present || cached->LastObjectTimestamp != start.last_object_timestamp ||
      cached->LastPrivateDataTimestamp != start.last_private_data_timestamp) {
    cached = nullptr;
  }
  active_filter_ = static_cast<uint32_t>(state_->ActiveFilter);
  // A stored filter outside this range falls back to the inbox, the one filter that SetFilter
  // requires to be visible.
  if (active_filter_ < kFilterMessageInbox || active_filter_ > kFilterDownloadMessages) {
    active_filter_ = kFilterMessageInbox;
  }
  DoInitialFilterAndDisplaySequence(cached, &state_->GetSavedMasks(),
                                    start.present ? &start : nullptr);
  // Set only after the filters are filled, because StoreState saves nothing while this is false;
  // an earlier save could record half-filled filters.
  started_ = true;
  // No refresh is asked for, since the sequence above has already filled the list.
  SetFilter(active_filter_, false);
  central_.DebugLog(
      vaulder::StringPrintf("CMsgInterface::Start: %d ms", static_cast<int>(NowMs() - began)));
  return true;
}

// Fills filters and masks in one of two ways. With a valid cache it takes over the saved ids and
// masks and then reads only the messages that changed; without one it fetches the ids of all
// messages and reads each. Either way the list, counts, bold mark and tray icon are brought up to
// date once at the end.
void CMsgInterface::DoInitialFilterAndDisplaySequence(CMsgState::CachedFilters* cached,
                                                      CMsgState::SavedMasks* masks,
                                                      const MsgSessionStart* start) {
  if (!IsReady()) return;
  central_.BeginWaitCursor();
  // A last object timestamp of zero rules the cache out even when the timestamps matched in Start.
  const bool use_cache = cached != nullptr && masks != nullptr && start != nullptr &&
                         start->last_object_timestamp != 0;
  std::vector<uint64_t> ids;
  if (use_cache) {
    ids = start->changed_ids;
    for (const auto& filter : cached->Filters) {
      if (!filters_.IsFilterAvailable(static_cast<uint32_t>(filter->FilterId))) {
        vaulder::WriteLogLine(vaulder::StringPrintf(
            "CMsgInterface::DoInitialFilterAndDisplaySequence - filter does not exist: %u",
            static_cast<uint32_t>(filter->FilterId)));
      }
      if (!filter->Ids.empty()) {
        filters_.AddObjIDsToFilter(static_cast<uint32_t>(filter->FilterId), filter->Ids);
      }
    }
    masks_.clear();
    const bool offline = session_.is_offline_session();
    // Runs to the end of the shorter list, so saved lists of unequal length cannot be read past
    // their end.
    for (size_t i = 0; i < masks->Ids.size() && i < masks->Masks.size(); ++i) {
      // A saved mask does not tell whether the message is flagged: offline, Flag goes too.
      masks_[masks->Ids[i]] = offline
                                  ? masks->Masks[i] & ~(msg_mask::kOfflineCleared | msg_mask::kFlag)
                                  : masks->Masks[i];
    }
  } else if (!objects_.fetch_object_ids(kMessageObject, ids)) {
    // A failed fetch may have left something in the vector; the sequence then goes on with no
    // messages.
    ids.clear();
  }
  int changed = 0, deleted = 0;
  for (const uint64_t id : ids) {
    Info info;
    if (use_cache) {
      // The changed ids can be of any object type and may have been deleted since, so a query
      // without parts first tests existence and type. A failed query counts as a deletion, because
      // the cached filters may still hold the id.
      if (!objects_.get_object_info(id, 0, info)) {
        RemoveFromAllFilters(id);
        ++deleted;
        continue;
      }
      if (info.get_type() != 2) continue;
    }
    Info full;
    if (!objects_.get_object_info(id, kPartsMessageRefill, full)) {
      RemoveFromAllFilters(id);
      ++deleted;
      continue;
    }
    // Fatal rather than skipped: the ids were either fetched as messages or passed the type test
    // above, so another type cannot come from ordinary data.
    if (full.get_type() != 2) VAULDER_FATAL("CMsgInterface::DoInitialFilterAndDisplaySequence");
    UpdateMessageFilters(full);
    SetMessageCommandMask(full);
    ++changed;
  }
  central_.DebugLog(vaulder::StringPrintf(
      "CMsgInterface::DoInitialFilterAndDisplaySequence: %d changed, %d deleted messages", changed,
      deleted));
  // Must follow the loop, since the list is built from the ids that the loop put into the filters.
  RefreshList();
  UpdateStatusText();
  filters_.SetUnreadMessagesBold(!filters_.GetObjIDsInFilter(kFilterUnreadMessages).empty());
  central_.UpdateTrayIcon();
  filters_.UpdateObjectCounts();
  central_.EndWaitCursor();
}

void CMsgInterface::StoreState() {
  // Before Start has finished there is nothing complete to save, and after Stop there is no state.
  if (state_ == nullptr || !started_) return;
  if (active_filter_ < kFilterMessageInbox || active_filter_ > kFilterDownloadMessages) {
    active_filter_ = kFilterMessageInbox;
  }
  state_->ActiveFilter = static_cast<int32_t>(active_filter_);
  state_->Store();
  // Only an online session replaces the cache. An offline one saves the active filter and leaves
  // the cached filters and masks of the earlier online session in place.
  if (session_.is_online_session()) {
    auto cached = std::make_unique<CMsgState::CachedFilters>();
    int64_t objects = 0, private_data = 0;
    // These must describe the same moment as the filters and masks recorded below: Start compares
    // them with the next session's values to decide whether reading the changed messages is
    // enough.
    if (objects_.get_last_known_object_timestamps(objects, private_data)) {
      cached->LastObjectTimestamp = static_cast<uint64_t>(objects);
      cached->LastPrivateDataTimestamp = static_cast<uint64_t>(private_data);
    }
    for (const uint32_t filter :
         {kFilterMessageInbox, kFilterSentMessages, kFilterDeletedMessages, kFilterFlaggedMessages,
          kFilterUnreadMessages, kFilterDownloadMessages}) {
      auto record = std::make_unique<CMsgState::CachedFilterInfo>();
      record->FilterId = static_cast<int32_t>(filter);
      record->Ids = filters_.GetObjIDsInFilter(filter);
      cached->Filters.push_back(std::move(record));
    }
    auto masks = std::make_unique<CMsgState::SavedMasks>();
    for (const auto& [id, mask] : masks_) {
      // The two lists are parallel: the mask at an index belongs to the id at the same index, and
      // reading them back relies on that.
      masks->Ids.push_back(id);
      masks->Masks.push_back(mask);
    }
    state_->ReplaceCache(std::move(cached), std::move(masks));
  }
  // Set before the second Store, so that the mark is saved together with the new cache.
  state_->SetCacheRecorded(true);
  state_->Store();
}

void CMsgInterface::Stop() {
  // Assigning a new object destroys the previous one, and Qt drops pending calls that were bound
  // to it as their context. Nothing launched in the old session can then arrive in the next one.
  launch_context_ = std::make_unique<QObject>();
  if (state_ != nullptr) {
    // The closing mark comes first and the state goes last, so the frames close while the state
    // that lists them still exists and knows about the shutdown.
    state_->SetClosing(true);
    for (MsgStateWindow* window : state_->Windows()) {
      static_cast<CMsgMainFrame*>(window)->CloseFrame();
    }
    state_.reset();
  }
  masks_.clear();
  if (list_ != nullptr) list_->Clear();
  started_ = false;
  locked_ = false;
  if (pane_ != nullptr) pane_->ResetViews();
}

// Reopens the messages that were still being written when the last session ended. Without a ready
// online session they stay in the state and the user is only told about them, so a later call can
// open them.
void CMsgInterface::RestoreComposeMessages() {
  if (state_ == nullptr) return;
  auto& unsent = state_->UnsentMessages();
  if (IsOnline(true) || unsent.empty()) {
    if (unsent.empty()) return;
    // The list is taken out of the state before any window opens, because opening one works on the
    // same state through NewFrameInfo and OpenFrame. The clear() below gives the moved-from vector
    // a definite empty content.
    std::vector<std::unique_ptr<ComposeMsgInfo>> reopen = std::move(unsent);
    unsent.clear();
    for (const auto& info : reopen) CreateNewMessage(info.get());
    // Saves the emptied list; otherwise the next session would open the same messages a second
    // time.
    state_->Store();
    return;
  }
  dialogs_.Inform(nullptr,
                  vaulder::StringPrintf("The message%s you were composing in your last online "
                                        "session will be\navailable to you the next time you "
                                        "connect online.",
                                        unsent.size() > 1 ? "s" : ""),
                  "Vaulder");
}

void CMsgInterface::DoLockout(bool locked) {
  // Remembered even without a session, because OpenFrame uses it to lock a window created during
  // the lockout.
  locked_ = locked;
  if (state_ == nullptr) return;
  for (MsgStateWindow* window : state_->Windows()) {
    static_cast<CMsgMainFrame*>(window)->SetLocked(locked);
  }
}

// Null means that no open window has this id, which lets the response handlers choose what to do.
// The cast relies on the state's windows all being CMsgMainFrame objects, as OpenFrame adds them.
CMsgMainFrame* CMsgInterface::FindFrame(int32_t compose_id) {
  if (state_ == nullptr) return nullptr;
  for (MsgStateWindow* window : state_->Windows()) {
    if (window->GetComposeId() == compose_id) return static_cast<CMsgMainFrame*>(window);
  }
  return nullptr;
}

// ---- Enabling ----------------------------------------------------------------------------------

bool CMsgInterface::IsOnline(bool require_ready) {
  // A pending shutdown counts as offline even while the connection stands, so no new work is
  // started.
  if (central_.IsShutdownPending()) return false;
  if (central_.GetConnectionState() != 1) return false;
  // With false the connection alone decides, which is enough for enabling menu commands. Code that
  // queues actions passes true and also requires a ready online session.
  return !require_ready || (session_.is_session_ready() && session_.is_online_session());
}

// Requires connection and session to agree: state 1 needs an online session and state 2 an offline
// one. During a change between them they can differ, and messages are then not read.
bool CMsgInterface::IsReady() {
  const int32_t state = central_.GetConnectionState();
  if (!session_.is_session_ready()) return false;
  if (state == 1) return session_.is_online_session();
  if (state == 2) return session_.is_offline_session();
  return false;
}

// Tests one command against the masks of several messages. If one message has the bit and another
// lacks it, the answer is false with require_all and true without it. An empty selection enables
// nothing in either case.
bool CMsgInterface::IsCommandEnabled(const std::vector<uint64_t>& ids, int32_t command,
                                     bool require_all) {
  if (ids.empty()) return false;
  const uint64_t bit = uint64_t{1} << msg_command::CommandToShiftCount(command);
  for (const uint64_t id : ids) {
    const auto found = masks_.find(id);
    // An id passed here must have been through SetMessageCommandMask or come from the saved masks.
    if (found == masks_.end()) VAULDER_FATAL("CMsgInterface::IsCommandEnabled");
    const bool has = (found->second & bit) != 0;
    if (require_all && !has) return false;
    if (!require_all && has) return true;
  }
  // Reached only if no message decided the matter: with require_all every one had the bit,
  // otherwise none had it.
  return require_all;
}

// Answers for the current selection and session, as a menu or toolbar needs it. Some commands
// depend on the selected messages' masks, others on whole filters or on options alone.
bool CMsgInterface::IsCommandEnabled(int32_t command) {
  if (command < kFirstCommand || command > kLastCommand) {
    VAULDER_FATAL_TEXT("CMsgInterface::IsCommandEnabled", "illegal/unknown command");
  }
  // While a transaction runs, selecting is the only command left, as it changes nothing on the
  // server.
  if (central_.IsTransaction()) return command == msg_command::kSelectAll;
  const int32_t state = central_.GetConnectionState();
  const bool online = state == 1 && !central_.IsShutdownPending();
  if (!online && state != 2) return false;
  const bool active = central_.IsMessagesActive();
  const std::vector<uint64_t> selected =
      list_ != nullptr ? list_->SelectedIds() : std::vector<uint64_t>{};
  const bool is_online = IsOnline(false);
  switch (command) {
    case msg_command::kDelete:
    case msg_command::kRestore:
      // All selected messages must allow these two. A selection that mixes deleted and ordinary
      // messages therefore cannot be restored, since only hidden ones get the Restore bit.
      return active && IsCommandEnabled(selected, command, true);
    case msg_command::kSelectAll:
      return active;
    case msg_command::kView:
    case msg_command::kReply:
    case msg_command::kReplyAll:
    case msg_command::kForward:
    case msg_command::kAudit:
      // The size test is needed besides the mask, because these commands work on exactly one
      // message.
      return active && selected.size() == 1 && IsCommandEnabled(selected, command, true);
    case msg_command::kNew:
    case msg_command::kArchive:
      return is_online;
    case msg_command::kDownload:
    case msg_command::kRemoveLocalCopy:
    case msg_command::kMarkAsRead:
    case msg_command::kFlag:
      // One fitting message is enough here: with three selected of which one is unread, marking as
      // read is enabled.
      return active && IsCommandEnabled(selected, command, false);
    case msg_command::kDownloadAll:
      // These three commands work on a whole filter, so they need neither a selection nor the
      // message area in front.
      return is_online && !filters_.GetObjIDsInFilter(kFilterDownloadMessages).empty();
    case msg_command::kMarkAllAsRead:
      return is_online && !filters_.GetObjIDsInFilter(kFilterUnreadMessages).empty();
    case msg_command::kEmptyDeleted:
      return is_online && !filters_.GetObjIDsInFilter(kFilterDeletedMessages).empty();
    case msg_command::kEmailNotification:
      return central_.GetOfficeOptions().AllowEmailNotification && active &&
             IsCommandEnabled(selected, command, false);
    case msg_command::kPrint:
      return active && !selected.empty() && central_.GetOfficeOptions().AllowPrint;
    case msg_command::kSearch:
      // Offered unless the user has hidden the search filter or it is already the one in view.
      return !central_.GetUserOptions().IsFilterHidden(kFilterSearchMessages) &&
             !(active_filter_ == kFilterSearchMessages && active);
    default:
      return false;
  }
}

// An unknown id gives 0, thus no commands, whereas IsCommandEnabled treats it as fatal.
uint64_t CMsgInterface::GetCommandMask(uint64_t id) const {
  const auto found = masks_.find(id);
  return found == masks_.end() ? 0 : found->second;
}

// ---- Filters and the list ----------------------------------------------------------------------

void CMsgInterface::RemoveFromAllFilters(uint64_t id) { filters_.RemoveObjIDFromAllFilters(id); }

// Leaves out deleted messages and those the user sent to others only. A message from the user to
// himself and a colleague belongs in both Inbox and Sent; one to the colleague alone only in Sent.
bool CMsgInterface::IsInInbox(const VaulderMessage& header, const VaulderMessagePrivateData& data) {
  if (data.Hidden) return false;
  const std::string user = GetUserName();
  bool to_self = false;
  for (const std::string& recipient : header.Recipients) to_self = to_self || recipient == user;
  return !(header.Sender == user && !to_self);
}

bool CMsgInterface::IsInSent(const VaulderMessage& header, const VaulderMessagePrivateData& data) {
  return header.Sender == GetUserName() && !data.Hidden;
}

// Rebuilds a message's filter membership from its current data: it is first taken out and then
// added wherever it fits. Apart from deleted messages, several filters can apply at once, so an
// unread flagged message from a colleague goes to Inbox, Flagged and Unread.
void CMsgInterface::UpdateMessageFilters(Info& info) {
  const uint64_t id = info.get_object_id();
  // Search Messages is left out because nothing below could put the id back: a search result does
  // not follow from the message's own data.
  filters_.RemoveObjIDFromAllFilters(id, {kFilterSearchMessages});
  VaulderMessage* header = HeaderOf(info);
  VaulderMessagePrivateData* data = PrivateDataOf(info);
  if (header == nullptr || data == nullptr) {
    // Another member's object that is not a message of this client: in no filter.
    vaulder::WriteLogLine("CMsgInterface::UpdateMessageFilters: not a message header");
    return;
  }
  if (data->Hidden) {
    filters_.AddObjIDToFilter(kFilterDeletedMessages, id);
    // A deleted message appears in the deleted filter alone, even if it is flagged, unread or not
    // downloaded.
    return;
  }
  if (IsInInbox(*header, *data)) filters_.AddObjIDToFilter(kFilterMessageInbox, id);
  if (IsInSent(*header, *data)) filters_.AddObjIDToFilter(kFilterSentMessages, id);
  if (data->FlagState != 0) filters_.AddObjIDToFilter(kFilterFlaggedMessages, id);
  if (IsMessageUnread(*header, *data, GetUserName()))
    filters_.AddObjIDToFilter(kFilterUnreadMessages, id);
  if (info.get_is_unsynchronized()) filters_.AddObjIDToFilter(kFilterDownloadMessages, id);
}

// Works out which commands a message allows and replaces its entry in masks_. It has to run again
// whenever the private data or the synchronization changes, as UpdateMessages does; otherwise the
// menus would offer commands by the old state.
void CMsgInterface::SetMessageCommandMask(Info& info) {
  const uint64_t id = info.get_object_id();
  VaulderMessage* header = HeaderOf(info);
  VaulderMessagePrivateData* data = PrivateDataOf(info);
  const bool online = IsOnline(true);
  uint64_t mask = msg_mask::kView | msg_mask::kAudit | msg_mask::kEmailNotification;
  if (header != nullptr && data != nullptr) {
    if (online) {
      bool may_delete = true;
      // Only a hidden message that is locked remotely needs the engine's word. A failed query
      // counts as no, so Delete is not offered on an unknown answer.
      if (data->Hidden && info.get_is_locked_remotely()) {
        bool answer = false;
        may_delete = objects_.current_user_may_delete_object(id, answer) && answer;
      }
      if (may_delete) mask |= msg_mask::kDelete;
      mask |= msg_mask::kReply | msg_mask::kReplyAll | msg_mask::kForward;
      // Not offered while a download is already running, although the message still counts as
      // unsynchronized.
      if (!info.get_is_synchronizing() && info.get_is_unsynchronized()) {
        mask |= msg_mask::kDownload;
      }
      if (IsMessageUnread(*header, *data, GetUserName())) mask |= msg_mask::kMarkRead;
      if (data->Hidden) mask |= msg_mask::kRestore;
    }
    // Without a ready online session the Flag command is given only to a message that already has
    // a flag.
    if (online || data->FlagState != 0) mask |= msg_mask::kFlag;
  }
  if (session_.is_session_ready() && session_.is_offline_session())
    mask &= ~msg_mask::kOfflineCleared;
  masks_[id] = mask;
}

// Makes a filter the current one and, if asked, refills the list. Ids outside 200 to 208 are
// ignored, and a hidden filter is replaced by the inbox.
void CMsgInterface::SetFilter(uint32_t filter_id, bool refresh) {
  if (filter_id < 200 || filter_id > 208) return;
  if (central_.GetUserOptions().IsFilterHidden(filter_id)) {
    // The inbox is what hidden filters fall back to, so there would be nothing left to show if it
    // were hidden too.
    if (filter_id == kFilterMessageInbox) VAULDER_FATAL("CMsgInterface::SetFilter");
    filter_id = kFilterMessageInbox;
  }
  if (list_ != nullptr) list_->ClearPreview();
  // Recorded before the readiness test, so the choice is kept even when nothing can be shown yet.
  active_filter_ = filter_id;
  if (!IsReady()) return;
  // The search form is shown exactly with Search Messages.
  if (pane_ != nullptr) pane_->ShowSearchPane(filter_id == kFilterSearchMessages ? 1 : 0, 2);
  if (refresh) RefreshList();
  if (central_.IsMessagesActive()) filters_.SelectFilter(filter_id);
}

// Copies what the list shows into a plain row, so the list keeps no pointer into `info`. Without
// header or private data no row is set, which keeps objects that are not messages out of the list.
void CMsgInterface::SetMessageRow(Info& info) {
  VaulderMessage* header = HeaderOf(info);
  VaulderMessagePrivateData* data = PrivateDataOf(info);
  if (list_ == nullptr || header == nullptr || data == nullptr) return;
  MsgRow row;
  row.id = info.get_object_id();
  row.sender = header->Sender;
  row.recipients = header->GetRecipientsText();
  row.subject = header->Subject;
  row.created = info.get_create_time();
  row.unread = IsMessageUnread(*header, *data, GetUserName());
  row.replied = data->Replied;
  row.forwarded = data->Forwarded;
  row.flag = data->FlagState;
  row.size = info.get_header_metadata_size() + info.get_versions_size();
  list_->SetRow(row);
}

// Empties the list and fills it from the active filter. It is emptied even when the area is not
// ready or not in front, so no rows of an earlier filter or session remain.
void CMsgInterface::RefreshList() {
  if (list_ == nullptr) return;
  const int64_t began = NowMs();
  list_->Clear();
  if (!IsReady() || !central_.IsMessagesActive()) return;
  // A copy of the ids, so removing a vanished message from the filters inside the loops does not
  // disturb the iteration.
  const std::vector<uint64_t> ids = filters_.GetObjIDsInFilter(active_filter_);
  // Sorting by date needs just the creation time, so the costlier parts can wait. Any other order
  // needs the cells of all rows before it can sort, so the other branch loads them at once.
  if (list_->IsSortedByDate()) {
    // Only the dates now; the list asks for a row's other cells when it shows them.
    list_->SetRowsOnDemand(ids);
    for (const uint64_t id : ids) {
      Info info;
      if (!objects_.get_object_info(id, Info::kCreation, info)) {
        RemoveFromAllFilters(id);
        // The row was already announced by SetRowsOnDemand, so it has to be taken out again; in
        // the other branch no row exists yet at this point.
        list_->DeleteRow(id);
        continue;
      }
      list_->SetRowOnDemand(id, info.get_create_time());
    }
  } else {
    for (const uint64_t id : ids) {
      Info info;
      if (!objects_.get_object_info(id, kPartsMessageRow | Info::kMetadata, info)) {
        RemoveFromAllFilters(id);
        continue;
      }
      SetMessageRow(info);
    }
  }
  list_->Redisplay();
  central_.DebugLog(vaulder::StringPrintf("CMsgInterface::RefreshList: %d messages: %d ms",
                                          static_cast<int>(ids.size()),
                                          static_cast<int>(NowMs() - began)));
  UpdateStatusText();
}

// Reloads the cells of one row and leaves its filters and command mask as they are; UpdateMessages
// is the call for changed messages.
void CMsgInterface::UpdateMessageRow(uint64_t id) {
  Info info;
  if (!objects_.get_object_info(id, kPartsMessageRow, info)) {
    RemoveFromAllFilters(id);
    return;
  }
  SetMessageRow(info);
}

// Brings messages in line with the engine after a change: filters, mask, and then the row. A row
// stays only if the message still fits the active filter; one whose flag was cleared disappears
// from Flagged Messages. With `select`, the view moves instead to a filter that contains the
// message.
void CMsgInterface::UpdateMessages(const std::vector<uint64_t>& ids, bool select) {
  if (ids.empty()) return;
  const bool active = central_.IsMessagesActive();
  for (const uint64_t id : ids) {
    Info info;
    if (!objects_.get_object_info(id, kPartsMessageUpdate, info)) {
      // A failed query means that the message is gone, so deletions can come through here like any
      // other change.
      RemoveFromAllFilters(id);
      if (list_ != nullptr && list_->HasRow(id)) list_->DeleteRow(id);
      continue;
    }
    UpdateMessageFilters(info);
    SetMessageCommandMask(info);
    if (active && filters_.IsObjIDInFilter(id, active_filter_)) {
      SetMessageRow(info);
    } else if (!select) {
      if (list_ != nullptr && list_->HasRow(id)) list_->DeleteRow(id);
    } else {
      VaulderMessage* header = HeaderOf(info);
      VaulderMessagePrivateData* data = PrivateDataOf(info);
      if (header == nullptr || data == nullptr) continue;
      uint32_t show = 0;
      // Deleted is tested first, since a hidden message belongs in neither of the other two.
      if (filters_.IsObjIDInFilter(id, kFilterDeletedMessages)) {
        show = kFilterDeletedMessages;
      } else if (IsInInbox(*header, *data)) {
        show = kFilterMessageInbox;
      } else if (IsInSent(*header, *data)) {
        show = kFilterSentMessages;
      } else {
        // Not reachable for a consistent message: one that is not hidden and not in the inbox was
        // sent by the user, so IsInSent holds.
        VAULDER_FATAL("CMsgInterface::UpdateMessages");
      }
      // During the start of the interfaces the view is not switched, but the row is set all the
      // same.
      if (central_.AreInterfacesStarted()) central_.ShowMessagesFilter(show);
      SetMessageRow(info);
    }
  }
  // Once after the loop, so a large batch causes a single redraw and a single recount.
  UpdateAfterChange();
}

void CMsgInterface::UpdateAfterChange() {
  if (list_ != nullptr) list_->Redisplay();
  UpdateStatusText();
  filters_.SetUnreadMessagesBold(GetNumUnreadMessages() > 0);
  central_.UpdateTrayIcon();
  filters_.UpdateObjectCounts();
}

int32_t CMsgInterface::GetNumUnreadMessages() {
  return static_cast<int32_t>(filters_.GetObjIDsInFilter(kFilterUnreadMessages).size());
}

void CMsgInterface::UpdateStatusText() {
  // The status text is shared with other areas, so it is left alone while messages are not in
  // front.
  if (!central_.IsMessagesActive() || list_ == nullptr) return;
  const size_t selected = list_->SelectedIds().size();
  // A selection takes precedence over the total. Without one, a single row reads "1 message", and
  // an empty list reads "0 messages".
  if (selected != 0) {
    central_.SetStatusCountText(vaulder::StringPrintf("%d selected", static_cast<int>(selected)));
  } else if (list_->RowCount() == 1) {
    central_.SetStatusCountText("1 message");
  } else {
    central_.SetStatusCountText(vaulder::StringPrintf("%d messages", list_->RowCount()));
  }
}

void CMsgInterface::SelectAll() {
  if (list_ != nullptr) list_->SelectAll();
}

// Shows the selected message and, when online, does what reading it entails: marking it read if
// the option says so, and offering a requested receipt.
void CMsgInterface::ShowPreview() {
  if (list_ == nullptr) return;
  UpdateStatusText();
  const std::vector<uint64_t> selected = list_->SelectedIds();
  if (selected.empty()) {
    list_->ClearPreview();
    return;
  }
  // Several selected: the preview keeps what it shows.
  if (selected.size() != 1) return;
  const uint64_t id = selected.front();
  // The message is already shown; going on would load it again and could repeat the receipt
  // question.
  if (id == 0 || id == list_->PreviewId()) return;
  Info info;
  central_.BeginWaitCursor();
  const bool found =
      objects_.get_object_info(id, Info::kHeader | Info::kMetadata | Info::kVersionSummary, info);
  central_.EndWaitCursor();
  if (!found) {
    RemoveFromAllFilters(id);
    return;
  }
  const VaulderMessage* header = HeaderOf(info);
  const auto* metadata =
      dynamic_cast<const VaulderMessageMetadata*>(info.get_metadata_object().get());
  if (header == nullptr || metadata == nullptr) return;
  MsgPreview preview;
  preview.id = id;
  preview.subject = header->Subject;
  preview.recipients = header->GetRecipientsText();
  preview.sender = header->Sender;
  preview.body = metadata->Body;
  preview.attachments = header->HasAttachments;
  preview.held_locally = !info.get_is_unsynchronized();
  list_->ShowPreview(preview);
  if (!IsOnline(true)) return;
  const int32_t group = central_.NewActionGroupId();
  bool queued = false;
  if (central_.GetUserOptions().MarkReadInPreview) queued = MarkMessageAsRead(id, group);
  // OfferReceipt stands first because || skips its right side once the left is true; the other way
  // round, a queued read mark would suppress the receipt.
  queued = OfferReceipt(id, true, group) || queued;
  // Both steps queue into one group and leave starting the queue to this one call.
  if (queued) central_.PostPumpActions();
}

// ---- Private data, responses and notifications -------------------------------------------------

bool CMsgInterface::ApplyPrivateDataChanges(Action& action) {
  // Turns the requested changes into complete private data just before sending. The data is read
  // anew here, so the changes apply to the current values and not to those from when the action
  // was queued.
  auto merged = std::make_shared<std::vector<vaulder_client_object_private_data_entry>>();
  action.merged_private_data = merged;
  const size_t count = std::min(action.private_data_changes.size(), action.object_ids.size());
  // Goes from the last index down, so erasing an id does not shift those still to come. With ids
  // 7, 8, 9 and 8 gone, it keeps 9, erases 8, then keeps 7.
  for (size_t index = count; index-- > 0;) {
    const uint64_t id = action.object_ids[index];
    Info info;
    if (!objects_.get_object_info(id, Info::kPrivateData, info)) {
      RemoveFromAllFilters(id);
      action.object_ids.erase(action.object_ids.begin() + static_cast<std::ptrdiff_t>(index));
      continue;
    }
    auto* change =
        dynamic_cast<VaulderMessagePrivateDataChanges*>(action.private_data_changes[index].get());
    std::unique_ptr<vaulder_serialized_object>& stored = info.get_private_data_object();
    auto* data = dynamic_cast<VaulderMessagePrivateData*>(stored.get());
    if (change == nullptr || data == nullptr) {
      VAULDER_FATAL_TEXT("CMsgInterface::ApplyPrivateDataChanges", "not a message change");
    }
    // A result other than zero means that some requested change was not carried out; storing the
    // data then would lose it silently.
    if (change->ApplyTo(*data) != 0) {
      VAULDER_FATAL_TEXT("CMsgInterface::ApplyPrivateDataChanges", "not all change states handled");
    }
    vaulder_client_object_private_data_entry entry;
    entry.object_id = id;
    // `stored` refers to the pointer inside `info`, so the move takes the changed object out
    // before `info` is destroyed at the end of the round.
    entry.object = std::move(stored);
    // Inserting at the front undoes the backward walk, so the entries stand in the same order as
    // the remaining object_ids.
    merged->insert(merged->begin(), std::move(entry));
  }
  // False when every message has vanished, so there is nothing to send.
  return !merged->empty();
}

void CMsgInterface::ServerResponseCreateSuccess(Action& action) {
  // A negative compose id marks a message that did not come from a compose window, such as a
  // receipt or a notice.
  if (action.compose_id >= 0) {
    if (CMsgMainFrame* frame = FindFrame(action.compose_id)) {
      frame->CloseFrame();
    } else {
      GetStateObject().GetFrameWnd(action.compose_id, false);  // a broken invariant
    }
  }
  UpdateMessages(action.object_ids, action.select_new_message);
  // Only a single new message can be selected. This follows UpdateMessages, which may first have
  // to switch the filter and set the row.
  if (action.select_new_message && action.object_ids.size() == 1 && list_ != nullptr) {
    list_->SelectOnly(action.object_ids.front());
  }
}

void CMsgInterface::ServerResponseCreateFailure(Action& action) {
  if (action.compose_id < 0) return;
  // The message is not lost: the window goes back to editing with its content, after the
  // central interface's failure box.
  CMsgMainFrame* frame = FindFrame(action.compose_id);
  if (frame == nullptr) {
    GetStateObject().GetFrameWnd(action.compose_id, false);  // a broken invariant
    return;
  }
  // Undoes the BeginSending of MsgFrameSend, so the user can edit and send again.
  frame->EndSending();
}

void CMsgInterface::ServerNotificationObjectsDeleted(const std::vector<uint64_t>& ids,
                                                     const std::string&) {
  // The ids are not simply dropped: UpdateMessages asks the engine for each, removes those that
  // are gone and refreshes those that still exist.
  UpdateMessages(ids, false);
}

void CMsgInterface::ServerNotificationObjectModified(uint64_t id, uint32_t modify_flags) {
  if (modify_flags != 0x20) {
    // Another member's doing reaches every member: refreshed with a log line, not a stop.
    vaulder::WriteLogLine(vaulder::StringPrintf(
        "CMsgInterface::ServerNotificationObjectModified: modify flags 0x%x on message",
        modify_flags));
  }
  UpdateMessages({id}, false);
}

// ---- Receipts and recovery notices -------------------------------------------------------------

void CMsgInterface::FillShareList(const std::vector<std::string>& recipients,
                                  vaulder_object_share_list& out) {
  // Recipients may read. The user is set as manager afterwards, since the same name can also be
  // among the recipients.
  for (const std::string& name : recipients) out.set_permissions(name, kReader);
  out.set_manager(GetUserName());
}

// Builds an action for one new message without queuing it, so callers can still adjust it:
// MsgFrameSend adds the id chain and the receipt wish, and CreateWelcomeMessage replaces the share
// list. The body is copied, so the caller may wipe its own text afterwards.
std::unique_ptr<Action> CMsgInterface::MakeCreateAction(
    int32_t group, const std::vector<std::string>& recipients, const std::string& subject,
    const std::string& body, int64_t user_timestamp, const std::string& progress,
    const std::string& completion) {
  std::vector<vaulder_client_create_object_parameters> parameters(1);
  vaulder_client_create_object_parameters& p = parameters[0];
  auto header = std::make_unique<VaulderMessage>();
  header->Subject = subject;
  header->Sender = GetUserName();
  header->Recipients = recipients;
  auto metadata = std::make_unique<VaulderMessageMetadata>();
  metadata->Body = body;
  p.last_known_user_timestamp = user_timestamp;
  p.object_type = kMessageObject;
  p.header = std::move(header);
  p.metadata = std::move(metadata);
  p.unique_id.set_null();
  FillShareList(recipients, p.share_list);
  p.version_count = 1;
  auto action = std::make_unique<Action>();
  action->InitCreateObjects(group, kMessageObject, std::move(parameters));
  action->progress_text = progress;
  action->completion_text = completion;
  return action;
}

// The rule for who can be sent a message: enabled and with a key that is usable under the office's
// expiry limit.
bool CMsgInterface::IsEligible(const vaulder_user& user) {
  return user.is_enabled() && user.has_usable_key(central_.GetKeyExpiryMonths());
}

bool CMsgInterface::MarkMessageAsRead(uint64_t id, int32_t group) {
  return MarkAsRead({id}, group);
}

// Sends a read receipt if one is due, asking first when `ask` is set, and records that it has been
// handled. True means that actions were queued into `group`; the caller then has to start them
// with PostPumpActions.
bool CMsgInterface::OfferReceipt(uint64_t id, bool ask, int32_t group) {
  Info info;
  central_.BeginWaitCursor();
  const bool found = objects_.get_object_info(id, kPartsMessageReceipt, info);
  central_.EndWaitCursor();
  if (!found) {
    RemoveFromAllFilters(id);
    return false;
  }
  VaulderMessage* header = HeaderOf(info);
  VaulderMessageMetadata* metadata = MetadataOf(info);
  VaulderMessagePrivateData* data = PrivateDataOf(info);
  if (header == nullptr || metadata == nullptr || data == nullptr) return false;
  EngineUsers users(users_);
  if (!IsReceiptDue(*header, *metadata, *data, GetUserName(), users,
                    central_.GetKeyExpiryMonths())) {
    return false;
  }
  if (ask && !dialogs_.AskYesNo(nullptr,
                                "A receipt has been requested by the sender of this message.\n\n"
                                "Do you wish to send a receipt?",
                                "Vaulder")) {
    // Declining changes no private data, so the receipt is not recorded as handled.
    return false;
  }
  const MessageText text = ReadReceiptText(GetUserName(), header->Subject,
                                           vaulder_gui::LongDateTimeString(std::time(nullptr)));
  // The handled mark is queued only after the receipt itself was accepted; if sending is refused,
  // for instance for a missing key, the receipt remains open.
  if (!SendReceiptMessage(header->Sender, text.subject, text.body, nullptr, group)) return false;
  auto change = Change(VaulderMessagePrivateDataChanges::kReceiptHandled);
  change->NewReceiptHandled = true;
  PrivateDataChangeList changes;
  changes.push_back(std::move(change));
  auto action = std::make_unique<Action>();
  action->InitSetPrivateData(group, kMessageObject, {id}, std::move(changes));
  action->progress_text = "Updating receipt info...";
  action->completion_text = "Receipt info update complete";
  central_.EnqueueAction(std::move(action), true);
  return true;
}

bool CMsgInterface::SendReceiptMessage(const std::string& recipient, const std::string& subject,
                                       const std::string& body, QWidget* owner, int32_t group) {
  return SendReceipt({recipient}, {subject}, {body}, owner, group);
}

// Queues receipts for several messages as one action, all or none: one recipient without a usable
// key or one disabled recipient stops the whole batch. The three lists run in parallel, one entry
// per receipt.
bool CMsgInterface::SendReceipt(const std::vector<std::string>& recipients,
                                const std::vector<std::string>& subjects,
                                const std::vector<std::string>& bodies, QWidget* owner,
                                int32_t group) {
  if (recipients.size() != subjects.size() || recipients.size() != bodies.size()) {
    VAULDER_FATAL("CMsgInterface::SendReceipt");
  }
  if (central_.IsShutdownPending() || !IsOnline(true)) return false;
  std::unique_ptr<vaulder_user_info> users;
  if (!ReadUserInfo(users)) return false;
  bool missing_key = false, disabled = false;
  vaulder_object_share_list combined;
  std::vector<vaulder_client_create_object_parameters> parameters;
  for (size_t i = 0; i < recipients.size(); ++i) {
    vaulder_user* user = users->lookup(recipients[i], true);
    if (!user->has_usable_key(central_.GetKeyExpiryMonths())) missing_key = true;
    if (!user->is_enabled()) disabled = true;
    // This action is never queued; it serves only to build the parameters, which are moved into
    // the common action. Its group and texts can therefore stay empty.
    auto one = MakeCreateAction(0, {recipients[i]}, subjects[i], bodies[i],
                                users->get_newest_timestamp(), "", "");
    parameters.push_back(std::move((*one->create_parameters)[0]));
    // All recipients are gathered in one list, so the trust check and the signing dialog come once
    // and not per receipt.
    combined.set_permissions(recipients[i], kReader);
  }
  const bool several = recipients.size() > 1;
  std::string text;
  // Missing keys take precedence, so a batch with both problems reports only this one.
  if (missing_key) {
    text = several ? "One or more of the recipients of these receipts does not have sufficient "
                     "keys. The receipts cannot be sent at this time."
                   : "The recipient of this receipt does not have sufficient keys. The receipt "
                     "cannot be sent at this time.";
  } else if (disabled) {
    text = several ? "One or more of the recipients of these receipts are disabled. The receipts "
                     "cannot be sent at this time."
                   : "The recipient of this receipt is disabled. The receipt cannot be sent at "
                     "this time.";
  }
  if (!text.empty()) {
    dialogs_.Warn(owner, text, "Vaulder");
    return false;
  }
  if (combined.get_trust_level(*users) == 1) {
    std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
    const int answer = dialogs_.KeySigningOnDemand(owner, *users, 0, combined, signatures);
    // Any answer but 1 abandons the receipts before anything has been queued.
    if (answer != 1) return false;
    // The signatures are queued ahead of the receipts in the same group, since the receipts depend
    // on the trust they establish.
    if (!signatures.empty()) {
      auto sign = std::make_unique<Action>();
      sign->type = kActionSetUserKeySignatures;
      sign->group_id = group;
      sign->key_signatures = std::move(signatures);
      sign->progress_text = "Updating key signatures...";
      sign->completion_text = "Key signatures updated";
      central_.EnqueueAction(std::move(sign), true);
    }
  }
  // Read before the vector is moved into the action; afterwards its size could no longer be relied
  // on.
  const int32_t count = static_cast<int32_t>(parameters.size());
  auto action = std::make_unique<Action>();
  action->InitCreateObjects(group, kMessageObject, std::move(parameters));
  action->progress_text = ReceiptProgressText(count);
  action->completion_text = ReceiptCompletionText(count);
  central_.EnqueueAction(std::move(action), true);
  // Without a group the call stands alone and starts the queue itself. A caller with a group
  // usually has more to add, as OfferReceipt does, and starts it later.
  if (group == 0) central_.PostPumpActions();
  return true;
}

// Sends each eligible agent a request of its own, with the user as second recipient so that he
// gets a copy. True means that the requests were processed for sending, while false covers an
// empty agent list, missing user data and a cancelled key signing.
bool CMsgInterface::SendAccountRecoveryParticipationRequest(
    const std::string& target, const std::vector<std::string>& agents) {
  if (agents.empty()) return false;
  std::unique_ptr<vaulder_user_info> users;
  if (!ReadUserInfo(users)) return false;
  const std::string me = GetUserName();
  vaulder_object_share_list check;
  for (const std::string& agent : agents) {
    const vaulder_user* user = users->lookup(agent, false);
    // Unknown or ineligible agents are left out of the trust check, just as the loop below skips
    // them, so the user is not asked to sign keys that will not be used.
    if (user != nullptr && IsEligible(*user)) check.set_permissions(agent, kReader);
  }
  const int32_t group = central_.NewActionGroupId();
  if (check.get_trust_level(*users) == 1) {
    std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
    if (dialogs_.KeySigningOnDemand(nullptr, *users, 0, check, signatures) != 1) return false;
    if (!signatures.empty()) {
      auto sign = std::make_unique<Action>();
      sign->type = kActionSetUserKeySignatures;
      sign->group_id = group;
      sign->key_signatures = std::move(signatures);
      sign->progress_text = "Updating key signatures...";
      sign->completion_text = "Key signatures updated";
      central_.EnqueueAction(std::move(sign), true);
    }
  }
  const vaulder_user* target_user = users->lookup(target, true);
  const MessageText text =
      ParticipationRequestText(me, GetUserFullName(), target, target_user->get_full_name());
  for (size_t i = 0; i < agents.size(); ++i) {
    const vaulder_user* user = users->lookup(agents[i], false);
    // The user is skipped as an agent, since he is already a recipient of every request.
    if (user == nullptr || !IsEligible(*user) || agents[i] == me) continue;
    auto action = MakeCreateAction(
        group, {agents[i], me}, text.subject, text.body, users->get_newest_timestamp(),
        vaulder::StringPrintf("Sending request (%d of %d)...", static_cast<int>(i + 1),
                              static_cast<int>(agents.size())),
        "Request sent");
    action->select_new_message = i == 0;
    central_.EnqueueAction(std::move(action), true);
  }
  central_.PostPumpActions();
  return true;
}

// Sends two different texts: a log entry that contains the password, to the user alone, and a
// notice to all eligible users that is built without it.
void CMsgInterface::SendKeyRecoveryMessages(bool password_reset, const std::string& target,
                                            const ObfuscatedString& password) {
  std::unique_ptr<vaulder_user_info> users;
  if (!ReadUserInfo(users)) return;
  const std::string me = GetUserName();
  std::vector<std::string> everyone;
  for (const auto& user : users->get_users()) {
    if (IsEligible(*user)) everyone.push_back(user->get_username());
  }
  const vaulder_user* target_user = users->lookup(target, true);
  std::string clear;
  for (int32_t i = 0; i < password.GetLength(); ++i) clear += password.GetAt(i);
  MessageText log = RecoveryLogText(password_reset, target, target_user->get_full_name(), clear);
  // The clear copy is needed only to build the log text and is overwritten as soon as that exists.
  WipeString(clear);
  const MessageText notice = RecoveryNotificationText(
      password_reset, target, target_user->get_full_name(), me, GetUserFullName());
  const int32_t group = central_.NewActionGroupId();
  auto to_self =
      MakeCreateAction(group, {me}, log.subject, log.body, users->get_newest_timestamp(),
                       "Sending notification message to self...", "Notification message sent");
  // Only the user's own copy is brought into view, not the general notice.
  to_self->select_new_message = true;
  central_.EnqueueAction(std::move(to_self), true);
  central_.EnqueueAction(
      MakeCreateAction(group, everyone, notice.subject, notice.body, users->get_newest_timestamp(),
                       "Sending notification message to all users...", "Notification message sent"),
      true);
  // Must come after MakeCreateAction has copied the body into the message; wiping earlier would
  // send an empty or overwritten text.
  WipeString(log.body);
  central_.PostPumpActions();
}

// Tells coordinators, the target user and the sender what has changed between two lists. With
// before {a, b} and after {b, c}, c is added and a removed, so two messages go out and b gets
// none.
bool CMsgInterface::SendAccountRecoveryDisclosureCompleteMessage(
    const std::vector<std::string>& after, const std::string& target,
    const std::vector<std::string>& before, int64_t timestamp) {
  if (target.empty() || timestamp == 0) {
    VAULDER_FATAL("CMsgInterface::SendAccountRecoveryDisclosureCompleteMessage");
  }
  std::vector<std::string> added, removed;
  for (const std::string& name : after) {
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  }
  for (const std::string& name : before) {
    if (std::find(after.begin(), after.end(), name) == after.end()) removed.push_back(name);
  }
  // Equal lists end here, before any user data is read or a group is taken.
  if (added.empty() && removed.empty()) return false;
  std::unique_ptr<vaulder_user_info> users;
  if (!ReadUserInfo(users)) return false;
  const int32_t group = central_.NewActionGroupId();
  const std::string me = GetUserName();
  const std::string target_name = users->lookup(target, true)->get_full_name();
  const int total = static_cast<int>(added.size() + removed.size());
  int k = 0;
  // One counter runs through both lists, so the progress texts count on from the added to the
  // removed names, and only the very first message is selected.
  for (const bool made : {true, false}) {
    for (const std::string& coordinator : made ? added : removed) {
      ++k;
      const MessageText text =
          DisclosureText(made, me, GetUserFullName(), coordinator,
                         users->lookup(coordinator, true)->get_full_name(), target, target_name);
      // The caller's timestamp is used here, unlike in the other notices, which take the newest
      // one from the user data.
      auto action = MakeCreateAction(
          group, {coordinator, target, me}, text.subject, text.body, timestamp,
          vaulder::StringPrintf("Sending disclosure notification message (%d of %d)...", k, total),
          "Notification message sent");
      action->select_new_message = k == 1;
      central_.EnqueueAction(std::move(action), true);
    }
  }
  central_.PostPumpActions();
  return true;
}

// Sends one message to all eligible users at once, so the recipients share a single object.
void CMsgInterface::SendKeyRecoveryCompletionMessage() {
  std::unique_ptr<vaulder_user_info> users;
  if (!ReadUserInfo(users)) return;
  std::vector<std::string> everyone;
  for (const auto& user : users->get_users()) {
    if (IsEligible(*user)) everyone.push_back(user->get_username());
  }
  const MessageText text = KeyRecoveryCompletionText(GetUserName(), GetUserFullName());
  auto action =
      MakeCreateAction(central_.NewActionGroupId(), everyone, text.subject, text.body,
                       users->get_newest_timestamp(), "Sending request...", "Request sent");
  action->select_new_message = true;
  action->login_check = true;
  central_.EnqueueAction(std::move(action), true);
  central_.PostPumpActions();
}

// ---- Compose, view, reply, forward, send -------------------------------------------------------

std::unique_ptr<MsgFrameInfo> CMsgInterface::NewFrameInfo(int32_t kind) {
  auto info = std::make_unique<MsgFrameInfo>();
  info->kind = kind;
  info->msg_interface = this;
  info->spell_checker = central_.GetSpellChecker();
  // Both records are required; without either the result is null and the callers open no window.
  if (!ReadUserInfo(info->users) || !users_.get_share_groups(info->share_groups)) {
    return nullptr;
  }
  // Taken last, so a failed read uses up no id. The same id later links the queued message to this
  // window.
  info->compose_id = GetStateObject().TakeComposeId();
  return info;
}

// Creates the window, registers it with the state and shows it. The info moves into the frame, so
// the caller cannot use it afterwards, even on failure.
bool CMsgInterface::OpenFrame(std::unique_ptr<MsgFrameInfo> info, const char* log_name,
                              const char* failure) {
  auto* frame = new CMsgMainFrame(
      std::move(info), settings_ != nullptr ? settings_ : &vaulder_gui::ApplicationProfile());
  if (!frame->MyLoadFrame()) {
    // The frame is not yet registered with the state, so it has to be deleted here.
    delete frame;
    vaulder::WriteLogLine(std::string(log_name) + " = LoadFrame failed");
    dialogs_.Inform(nullptr, failure, "Vaulder");
    return false;
  }
  GetStateObject().AddFrame(frame);
  // Locked before it is shown, so no content appears during a lockout.
  if (locked_) frame->SetLocked(true);
  frame->ShowFrame();
  return true;
}

bool CMsgInterface::ComposeNewMessage(const std::vector<std::string>& recipients) {
  ComposeMsgInfo info;
  info.Fill(ComposeMsgInfo::kNew, 0, false, recipients, "", "", {});
  return CreateNewMessage(&info);
}

// Opens a compose window, empty when `compose` is null. The fields are copied into the frame's
// info, so the caller's object is needed only during the call, which lets callers pass a local
// one.
bool CMsgInterface::CreateNewMessage(const ComposeMsgInfo* compose) {
  if (!central_.GetOfficeOptions().EnableMessages) {
    dialogs_.Inform(nullptr,
                    "Messages have been disabled for your Office. Please contact\nyour Security "
                    "Officer for more information.",
                    "Vaulder");
    return false;
  }
  // A negative kind is raised to 0; 0 is also used when there is nothing to take over.
  auto info = NewFrameInfo(compose != nullptr ? std::max(compose->Kind, 0) : 0);
  if (info == nullptr) return false;
  if (compose != nullptr) {
    info->recipients = compose->Recipients;
    info->subject = compose->Subject;
    info->body = compose->Body;
    info->original_message_id = compose->OriginalMessageId;
    info->read_receipt = compose->ReadReceipt;
    info->id_chain = compose->IdChain;
  }
  return OpenFrame(std::move(info), "CMsgInterface::CreateNewMessage",
                   "Error: unable to create message frame window.\n\nThis may be due to resource "
                   "exhaustion. Please close some applications and try again.");
}

// Opens a message for reading, after asking when its attachments are incomplete or not held
// locally. Once the window is open, the result tells whether a read mark or receipt was queued, so
// it is false offline although the message is shown.
bool CMsgInterface::ViewMessage(uint64_t id) {
  Info info;
  if (!objects_.get_object_info(id, kPartsMessageView, info)) {
    RemoveFromAllFilters(id);
    return false;
  }
  VaulderMessage* header = HeaderOf(info);
  VaulderMessageMetadata* metadata = MetadataOf(info);
  if (header == nullptr || metadata == nullptr) return false;
  // Tested before the download state, because a download could not complete attachments that are
  // still being uploaded.
  if (info.get_has_incomplete_version()) {
    if (!dialogs_.AskYesNo(nullptr,
                           "The sender of this message has not yet finished uploading the "
                           "attachmented file(s).\n\nDo you wish to view the message without "
                           "access to the attachments?",
                           "Vaulder")) {
      return false;
    }
  } else if (info.get_is_unsynchronized()) {
    if (IsOnline(true)) {
      // Yes starts the download and opens no window: the message is viewed once it is held.
      if (!dialogs_.AskYesNo(nullptr,
                             "This message must be downloaded before it can be viewed.\nDo you "
                             "wish to begin downloading now?",
                             "Vaulder")) {
        return false;
      }
      return DownloadAttachments({id}, false);
    }
    // Without a usable session the message is refused without a question, since || stops at the
    // first condition.
    if (!IsReady() || !dialogs_.AskYesNo(nullptr,
                                         "The attachments for this message cannot be downloaded "
                                         "because you are currently offline.\n\nDo you wish to "
                                         "view the message without access to the attachments?",
                                         "Vaulder")) {
      return false;
    }
  }
  auto frame_info = NewFrameInfo(MsgFrameInfo::kView);
  if (frame_info == nullptr) return false;
  frame_info->recipients = header->Recipients;
  frame_info->subject = header->Subject;
  frame_info->body = metadata->Body;
  frame_info->message_id = id;
  frame_info->sent_time = info.get_create_time();
  frame_info->sender = header->Sender;
  if (!OpenFrame(std::move(frame_info), "CMsgInterface::ViewMessage",
                 "Error: unable to create message frame window.")) {
    return false;
  }
  // Only after the window has opened: a message that could not be shown is not marked as read.
  bool queued = false;
  if (IsOnline(true)) {
    const int32_t group = central_.NewActionGroupId();
    queued = MarkMessageAsRead(id, group);
    queued = OfferReceipt(id, true, group) || queued;
  }
  if (queued) central_.PostPumpActions();
  return queued;
}

bool CMsgInterface::ReplyMessage(uint64_t id, bool all) {
  if (id == 0) VAULDER_FATAL("CMsgInterface::ReplyMessage");
  return AnswerMessage(id, ComposeMsgInfo::kReply, all);
}

bool CMsgInterface::ForwardMessage(uint64_t id) {
  if (id == 0) VAULDER_FATAL("CMsgInterface::ForwardMessage");
  return AnswerMessage(id, ComposeMsgInfo::kForward, false);
}

// Shared by reply and forward: it builds the new message from the original and opens it for
// editing. A reply takes recipients and an id chain from the original, while a forward starts
// without either.
bool CMsgInterface::AnswerMessage(uint64_t id, int32_t kind, bool all) {
  Info info;
  if (!objects_.get_object_info(id, kPartsMessageAnswer, info)) {
    RemoveFromAllFilters(id);
    dialogs_.Inform(nullptr, "Message no longer exists.", "Vaulder");
    return false;
  }
  VaulderMessage* header = HeaderOf(info);
  VaulderMessageMetadata* metadata = MetadataOf(info);
  if (header == nullptr || metadata == nullptr) return false;
  const COptions& options = central_.GetUserOptions();
  const QuotedOriginal original{header->Recipients, header->Sender, header->Subject, metadata->Body,
                                info.get_create_time()};
  const FullNameLookup names = [this](const std::string& user) -> std::optional<std::string> {
    std::string name;
    // Nullopt tells the quoting code that there is no full name for this user, instead of passing
    // an empty one.
    if (!users_.get_user_full_name(user, name)) return std::nullopt;
    return name;
  };
  const bool reply = kind == ComposeMsgInfo::kReply;
  std::vector<uint64_t> chain;
  if (reply) {
    // The chain lists the earlier messages of a conversation, oldest first, with the answered one
    // at the end: a reply to message 12 with chain 5, 9 gets 5, 9, 12.
    chain = header->IdChain;
    chain.push_back(id);
  }
  ComposeMsgInfo compose;
  compose.Fill(
      kind, id, false,
      reply ? ReplyRecipients(*header, GetUserName(), all) : std::vector<std::string>{},
      AddSubjectPrefix(header->Subject, reply ? "Re: " : "Fwd: "),
      BuildQuotedBody(original, names, reply ? options.UseReplyPrefix : options.UseForwardPrefix,
                      reply ? options.ReplyPrefix : options.ForwardPrefix, options.LineLength),
      chain);
  bool queued = false;
  // The original counts as read once it is answered, whether or not the compose window then opens;
  // hence the queue is started if either happened.
  if (IsOnline(true)) {
    const int32_t group = central_.NewActionGroupId();
    queued = MarkMessageAsRead(id, group);
    queued = OfferReceipt(id, true, group) || queued;
  }
  const bool opened = CreateNewMessage(&compose);
  if (opened || queued) central_.PostPumpActions();
  return opened || queued;
}

// Puts a message into the user's own inbox: he is sender and recipient, so IsInInbox accepts it.
bool CMsgInterface::CreateWelcomeMessage() {
  if (!IsOnline(true)) return false;
  std::unique_ptr<vaulder_user_info> users;
  if (!ReadUserInfo(users)) return false;
  const std::string me = GetUserName();
  auto action = MakeCreateAction(0, {me}, "Welcome to Vaulder", central_.GetWelcomeMessageText(),
                                 users->get_newest_timestamp(), "Creating welcome message...",
                                 "Message created");
  // Only the user, as manager.
  vaulder_object_share_list& list = (*action->create_parameters)[0].share_list;
  // MakeCreateAction entered the user as a recipient with read permission too; the list is rebuilt
  // so that the manager entry stands alone.
  list.remove_all();
  list.set_manager(me);
  action->select_new_message = true;
  action->login_check = true;
  central_.EnqueueAction(std::move(action), true);
  central_.PostPumpActions();
  return true;
}

// Carries out the user's chosen double-click action on the first selected message: 0 views it, 1
// replies to the sender and 2 to all. The replies need a ready online session, while viewing also
// works offline.
bool CMsgInterface::DblClickDefault() {
  if (list_ == nullptr) return false;
  const std::vector<uint64_t> selected = list_->SelectedIds();
  if (selected.empty()) return false;
  switch (central_.GetUserOptions().MessageDoubleClickAction) {
    case 0:
      return ViewMessage(selected.front());
    case 1:
      return IsOnline(true) && ReplyMessage(selected.front(), false);
    case 2:
      return IsOnline(true) && ReplyMessage(selected.front(), true);
    default:
      VAULDER_FATAL("CMsgInterface::DblClickDefault");
  }
  return false;
}

// Queues the content of a compose window for sending. The window stays open until the server
// answers: success closes it, and failure returns it to editing.
void CMsgInterface::MsgFrameSend(int32_t compose_id) {
  auto* frame = static_cast<CMsgMainFrame*>(GetStateObject().GetFrameWnd(compose_id, false));
  MsgFrameInfo& info = frame->Info();
  // The window must have recorded the user's wish to send before this call.
  if (!info.send_requested) VAULDER_FATAL("CMsgInterface::MsgFrameSend");
  frame->BeginSending();
  const int32_t group = central_.NewActionGroupId();
  if (info.key_signatures != nullptr) {
    auto sign = std::make_unique<Action>();
    sign->type = kActionSetUserKeySignatures;
    sign->group_id = group;
    // Moved out and reset, so a second attempt after a failure does not send the same signatures
    // again. They are queued before the message, in the same group.
    sign->key_signatures = std::move(*info.key_signatures);
    info.key_signatures.reset();
    sign->progress_text = "Updating key signatures...";
    sign->completion_text = "Key signatures updated";
    if (!sign->key_signatures.empty()) central_.EnqueueAction(std::move(sign), true);
  }
  std::string to;
  // Joins the names for the progress text; ann and bob give "ann; bob".
  for (const std::string& name : info.recipients) to += (to.empty() ? "" : "; ") + name;
  auto action = MakeCreateAction(group, info.recipients, info.subject, info.body,
                                 info.users->get_newest_timestamp(),
                                 "Sending message to " + to + "...", "Message sent");
  auto& parameters = (*action->create_parameters)[0];
  // The casts are valid because MakeCreateAction has just created exactly these two classes.
  static_cast<VaulderMessage&>(*parameters.header).IdChain = info.id_chain;
  static_cast<VaulderMessageMetadata&>(*parameters.metadata).ReadReceiptRequested =
      info.read_receipt;
  // The response handlers use this id to find the window; without it, it would neither close nor
  // return to editing.
  action->compose_id = compose_id;
  central_.EnqueueAction(std::move(action), true);
  // An answer also marks its original as replied or forwarded, unless that is already recorded. If
  // the original has vanished in the meantime, only the mark is left out and the new message still
  // goes.
  if (info.kind == ComposeMsgInfo::kReply || info.kind == ComposeMsgInfo::kForward) {
    if (info.original_message_id == 0) VAULDER_FATAL("CMsgInterface::MsgFrameSend");
    Info original;
    if (!objects_.get_object_info(info.original_message_id, Info::kPrivateData, original)) {
      RemoveFromAllFilters(info.original_message_id);
    } else if (VaulderMessagePrivateData* data = PrivateDataOf(original)) {
      const bool reply = info.kind == ComposeMsgInfo::kReply;
      if (reply ? !data->Replied : !data->Forwarded) {
        auto change = Change(reply ? VaulderMessagePrivateDataChanges::kReplied
                                   : VaulderMessagePrivateDataChanges::kForwarded);
        // Both values are filled in, but the change bits passed above name just the one that is
        // meant.
        change->NewReplied = reply;
        change->NewForwarded = !reply;
        PrivateDataChangeList changes;
        changes.push_back(std::move(change));
        auto mark = std::make_unique<Action>();
        mark->InitSetPrivateData(group, kMessageObject, {info.original_message_id},
                                 std::move(changes));
        central_.EnqueueAction(std::move(mark), true);
      }
    }
  }
  // Starts the queue once signatures, message and mark are all in it.
  central_.PostPumpActions();
}

}  // namespace vaulder_app
