// CMsgInterface: the message area's broker between the frame's commands, the message list, the
// message windows, the central interface and the engine port's session, objects and users
// roles. One per frame; the central interface
// starts, stores and stops it with the session and hands it the results and notifications
// about messages.
//
// It keeps the session's message state (CMsgState: open windows, unsent compose content, the
// filter cache), one command mask per known message and the filter shown. Filters live in the
// host tree (MsgFilters); the list, when there is one, in MsgListView.
//
// GUI thread only. StoreState runs in the shell's store-all-states work, which the shell runs on
// the GUI thread; the windows' compose copies make the state's write independent of widgets.
#ifndef APP_MESSAGES_MSG_INTERFACE_H
#define APP_MESSAGES_MSG_INTERFACE_H

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/messages/msg_seams.h"
#include "app/records/msg_state.h"

class ObfuscatedString;
class QWidget;
class VaulderMessage;
class VaulderMessageMetadata;
class VaulderMessagePrivateData;
class vaulder_object_info;
class vaulder_object_share_list;
class vaulder_user_info;

namespace platform {
class ProfileSettings;
}

namespace vaulder_app {

class CMsgMainFrame;
class ObjectsPort;
class SessionPort;
class UsersKeysPort;
struct MsgFrameInfo;
struct MsgSearchCriteria;

// What the session start knows of the filter cache's validity.
struct MsgSessionStart {
  bool present = false;
  uint64_t last_object_timestamp = 0;
  uint64_t last_private_data_timestamp = 0;
  std::vector<uint64_t> changed_ids;
};

// The message commands' internal numbers.
namespace msg_command {
constexpr int32_t kDelete = 64, kSelectAll = 65, kView = 66, kNew = 67, kReply = 68, kReplyAll = 69,
                  kForward = 70, kDownload = 71, kDownloadAll = 72, kRemoveLocalCopy = 73,
                  kMarkAsRead = 74, kMarkAllAsRead = 75, kFlag = 76, kAudit = 77,
                  kEmptyDeleted = 78, kEmailNotification = 79, kRestore = 80, kArchive = 81,
                  kPrint = 82, kSearch = 83;
}  // namespace msg_command

// The per-message command bits.
namespace msg_mask {
constexpr uint64_t kDelete = 0x1;
constexpr uint64_t kView = 0x2;
constexpr uint64_t kReply = 0x4;
constexpr uint64_t kReplyAll = 0x8;
constexpr uint64_t kForward = 0x10;
constexpr uint64_t kDownload = 0x20;
constexpr uint64_t kRemoveLocalCopy = 0x40;
constexpr uint64_t kMarkRead = 0x80;
constexpr uint64_t kFlag = 0x100;
constexpr uint64_t kAudit = 0x200;
constexpr uint64_t kEmailNotification = 0x400;
constexpr uint64_t kRestore = 0x800;
// What an offline session clears. Flag stays for a flagged message, so that its flag can be
// read offline (an unflagged one never gets it offline).
constexpr uint64_t kOfflineCleared =
    kDelete | kReply | kReplyAll | kForward | kDownload | kMarkRead | kRestore;
}  // namespace msg_mask

namespace msg_command {
// The mask bit of a per-message command number (64 to 83); -1 for a command without one. In
// this namespace: the documents' rule of the same name answers for their own numbers.
int32_t CommandToShiftCount(int32_t command, bool must_exist = true);
}  // namespace msg_command

class CMsgInterface {
 public:
  CMsgInterface(MsgCentral& central, SessionPort& session, ObjectsPort& objects,
                UsersKeysPort& users, MsgFilters& filters, MsgDialogs& dialogs);
  ~CMsgInterface();
  CMsgInterface(const CMsgInterface&) = delete;
  CMsgInterface& operator=(const CMsgInterface&) = delete;

  void SetListView(MsgListView* list) { list_ = list; }
  // The pane around the list (its search row and preview); may be none.
  void SetPane(MsgPane* pane) { pane_ = pane; }
  // Where the windows keep their placement and bar layout (the application's profile unless
  // set; not owned).
  void SetSettings(platform::ProfileSettings* settings) { settings_ = settings; }
  MsgCentral& Central() { return central_; }
  MsgDialogs& Dialogs() { return dialogs_; }

  // ---- Session ----
  bool Start(const MsgSessionStart& start);
  void StoreState();
  void Stop();
  void RestoreComposeMessages();
  void DoLockout(bool locked);
  bool IsStarted() const { return started_; }
  bool IsLocked() const { return locked_; }
  CMsgState& GetStateObject();
  CMsgState* StateOrNull() { return state_.get(); }

  // ---- Enabling and filters ----
  bool IsOnline(bool require_ready);
  // Online and ready, or offline and ready.
  bool IsReady();
  bool IsCommandEnabled(int32_t command);
  bool IsCommandEnabled(const std::vector<uint64_t>& ids, int32_t command, bool require_all);
  std::string GetUserName() { return central_.GetUserName(); }
  std::string GetUserFullName() { return central_.GetUserFullName(); }
  std::string GetOfficeName() { return central_.GetOfficeName(); }
  uint32_t GetActiveFilter() const { return active_filter_; }
  void SetFilter(uint32_t filter_id, bool refresh);
  void RefreshList();
  void UpdateMessages(const std::vector<uint64_t>& ids, bool select);
  void UpdateMessageRow(uint64_t id);
  int32_t GetNumUnreadMessages();
  void UpdateStatusText();
  void SelectAll();
  // The list's selection changed: the status text, and the one selected message in the
  // preview; online it may be marked read and its receipt offered, once.
  void ShowPreview();
  bool IsInInbox(const VaulderMessage& header, const VaulderMessagePrivateData& data);
  bool IsInSent(const VaulderMessage& header, const VaulderMessagePrivateData& data);
  // Needs the header and private data (and the version summary).
  void UpdateMessageFilters(vaulder_object_info& info);
  // Needs the lock state, header, version summary and private data.
  void SetMessageCommandMask(vaulder_object_info& info);
  // The mask of `id`, 0 when none is known.
  uint64_t GetCommandMask(uint64_t id) const;

  // ---- Private data, responses and notifications ----
  bool ApplyPrivateDataChanges(Action& action);
  void ServerResponseCreateSuccess(Action& action);
  void ServerResponseCreateFailure(Action& action);
  void ServerNotificationObjectsDeleted(const std::vector<uint64_t>& ids, const std::string& user);
  void ServerNotificationObjectModified(uint64_t id, uint32_t modify_flags);

  // ---- Receipts and recovery notices ----
  bool OfferReceipt(uint64_t id, bool ask, int32_t group);
  bool SendReceiptMessage(const std::string& recipient, const std::string& subject,
                          const std::string& body, QWidget* owner, int32_t group);
  bool SendReceipt(const std::vector<std::string>& recipients,
                   const std::vector<std::string>& subjects, const std::vector<std::string>& bodies,
                   QWidget* owner, int32_t group);
  bool SendAccountRecoveryParticipationRequest(const std::string& target,
                                               const std::vector<std::string>& agents);
  void SendKeyRecoveryMessages(bool password_reset, const std::string& target,
                               const ObfuscatedString& password);
  bool SendAccountRecoveryDisclosureCompleteMessage(const std::vector<std::string>& after,
                                                    const std::string& target,
                                                    const std::vector<std::string>& before,
                                                    int64_t timestamp);
  void SendKeyRecoveryCompletionMessage();
  // MarkAsRead of the one message; true when queued.
  bool MarkMessageAsRead(uint64_t id, int32_t group);

  // ---- Compose, view, reply, forward, send ----
  bool ComposeNewMessage(const std::vector<std::string>& recipients);
  bool CreateNewMessage(const ComposeMsgInfo* info);
  bool ViewMessage(uint64_t id);
  bool ReplyMessage(uint64_t id, bool all);
  bool ForwardMessage(uint64_t id);
  bool CreateWelcomeMessage();
  bool DblClickDefault();
  void MsgFrameSend(int32_t compose_id);
  // The open window of `compose_id`; null when none.
  CMsgMainFrame* FindFrame(int32_t compose_id);

  // ---- Search ----
  // Every user name of the local database (the search form's lists); empty when unreadable.
  std::vector<std::string> GetAllUserNames();
  // The search form's Search, online or offline: filter 205 holds what the search finds, with
  // the status message ("Search complete: 2 results") and, when stopped, the log line of the
  // messages left unsearched. `parent` owns the progress dialog.
  void SearchClick(const MsgSearchCriteria& criteria, QWidget* parent);
  // The search form's Reset: filter 205 emptied and the list, status and counts shown again.
  void ClearSearchResults();

  // ---- List commands ----
  // Each takes its targets from the list's selection (or one fixed filter) and queues its
  // actions; true when something was queued. A worker given group 0 takes no group of its
  // own unless it says so and pumps itself; given a group it leaves the pump to its caller.
  // Download: the selected messages whose content is not held here, one download each.
  bool Download();
  // Download All: filter 207, after a question.
  bool DownloadAll();
  bool DownloadAttachments(const std::vector<uint64_t>& ids, bool confirm);
  // Delete: marks for deletion, or (`force`, or already marked) deletes for good.
  bool Delete(bool force);
  // Deletes for everyone what the user may delete, unshares the rest; group 0 takes a group.
  bool DeleteOrUnshare(const std::vector<uint64_t>& ids, int32_t group);
  bool RestoreDeleted();
  // Marks (`hidden`) or restores, online only.
  bool SetHiddenStatus(const std::vector<uint64_t>& ids, bool hidden, int32_t group);
  bool EmptyDeletedFilter(int32_t group);
  bool MarkSelectedAsRead(int32_t group);
  bool MarkAllAsRead(int32_t group);
  // Queues read marks for those of `ids` in filter 206.
  bool MarkAsRead(const std::vector<uint64_t>& ids, int32_t group);
  // The flag dialog over the selection.
  bool Flag(int32_t group);
  bool FlagMessages(const std::vector<uint64_t>& ids, int32_t group);
  // The audit page of message `id`.
  void ShowAudit(uint64_t id);
  // The e-mail notification wizard for the selected messages' other members.
  void SendEmailNotification();

  // ---- Archive ----
  // Writes the archive of `ids` (at least one, non-decreasing) to `path`, replacing a file
  // there; a file that could not be completed is deleted securely.
  bool CreateArchiveFile(const std::string& path, const std::vector<uint64_t>& ids);
  // Archive (online): the chosen messages filed as a new document; true when queued.
  bool Archive();
  // Print (online or offline): the selected messages opened in the desktop's RTF application.
  // True once the file is handed over; the desktop's failure to open it is told when it comes.
  bool LaunchArchive();

 private:
  class StateStore;

  // The user list; false when it could not be read.
  bool ReadUserInfo(std::unique_ptr<vaulder_user_info>& out);
  // The stored message state; none when nothing is stored or it could not be read.
  std::unique_ptr<CMsgState> RetrieveState();

  void RemoveFromAllFilters(uint64_t id);
  // The summary of `id` under the wait cursor; a message that is gone leaves every filter.
  bool FetchInfo(uint64_t id, uint32_t mask, vaulder_object_info& info);
  // The list's selected message ids, none without a list.
  std::vector<uint64_t> SelectedMessages();
  void DoInitialFilterAndDisplaySequence(CMsgState::CachedFilters* cached,
                                         CMsgState::SavedMasks* masks,
                                         const MsgSessionStart* start);
  void SetMessageRow(vaulder_object_info& info);
  void UpdateAfterChange();
  // The share list: each recipient Reader, the user Manager.
  void FillShareList(const std::vector<std::string>& recipients, vaulder_object_share_list& out);
  std::unique_ptr<Action> MakeCreateAction(int32_t group,
                                           const std::vector<std::string>& recipients,
                                           const std::string& subject, const std::string& body,
                                           int64_t user_timestamp, const std::string& progress,
                                           const std::string& completion);
  // Eligible as a recipient of a notification.
  bool IsEligible(const vaulder_user& user);
  // Reply (kind 1, to all or not) or forward (kind 2) of message `id`.
  bool AnswerMessage(uint64_t id, int32_t kind, bool all);
  bool OpenFrame(std::unique_ptr<MsgFrameInfo> info, const char* log_name, const char* failure);
  std::unique_ptr<MsgFrameInfo> NewFrameInfo(int32_t kind);

  MsgCentral& central_;
  SessionPort& session_;
  ObjectsPort& objects_;
  UsersKeysPort& users_;
  MsgFilters& filters_;
  MsgDialogs& dialogs_;
  MsgListView* list_ = nullptr;
  MsgPane* pane_ = nullptr;
  platform::ProfileSettings* settings_ = nullptr;
  std::unique_ptr<StateStore> store_;
  std::unique_ptr<CMsgState> state_;
  bool started_ = false;
  bool locked_ = false;
  uint32_t active_filter_ = kFilterMessageInbox;
  std::unordered_map<uint64_t, uint64_t> masks_;
  // What the session asked of the desktop (an archive to open) is answered within it only:
  // renewed by Stop, so that answers coming after the session ended are dropped.
  std::unique_ptr<QObject> launch_context_ = std::make_unique<QObject>();
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_INTERFACE_H
