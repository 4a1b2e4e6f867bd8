// The message area in the shell: the message interface (CMsgInterface) with its seams served by
// the main frame, the central interface, the host tree and the users area's dialogs. The
// central interface owns it as its message area (its session, jobs 55 to 64 and private-data
// merges), it registers its message results and notifications with the central interface, the
// frame's command hub its message commands. GUI thread only.
#ifndef APP_SHELL_MESSAGES_MESSAGES_AREA_H
#define APP_SHELL_MESSAGES_MESSAGES_AREA_H

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/msg_interface.h"
#include "app/messages/msg_list_view.h"
#include "app/messages/msg_seams.h"
#include "app/messages/msg_view.h"
#include "app/shell/central/central_result_seams.h"
#include "app/shell/central/central_seams.h"
#include "app/shell/commands/command_targets.h"

class QAction;
class QMenu;
class QPoint;

namespace vaulder_app {

class CHostTreeView;
class CMainFrame;

// The filter tree as the message area's membership registry.
class HostTreeMsgFilters final : public MsgFilters {
 public:
  // The tree is not owned and outlives the adapter.
  explicit HostTreeMsgFilters(CHostTreeView& tree) : tree_(tree) {}
  bool IsFilterAvailable(uint32_t filter_id) override;
  void AddObjIDToFilter(uint32_t filter_id, uint64_t object_id) override;
  void AddObjIDsToFilter(uint32_t filter_id, const std::vector<uint64_t>& ids) override;
  void RemoveObjIDFromAllFilters(uint64_t object_id, const std::vector<uint32_t>& keep) override;
  std::vector<uint64_t> GetObjIDsInFilter(uint32_t filter_id) override;
  void RemoveAllObjIDsFromFilter(uint32_t filter_id) override;
  bool IsObjIDInFilter(uint64_t object_id, uint32_t filter_id) override;
  void SetUnreadMessagesBold(bool bold) override;
  void UpdateObjectCounts() override;
  void SelectFilter(uint32_t filter_id) override;
  bool HasFocus() override;

 private:
  CHostTreeView& tree_;
};

// The frame and its central interface as the message area sees them.
class ShellMsgCentral final : public MsgCentral {
 public:
  // `create_archive` files an archive as a document (the documents area); required.
  ShellMsgCentral(CMainFrame& frame, std::function<bool(const std::string&)> create_archive);
  ~ShellMsgCentral() override;
  std::string GetUserName() override;
  std::string GetUserFullName() override;
  std::string GetOfficeName() override;
  int32_t GetConnectionState() override;
  bool IsTransaction() override;
  bool IsShutdownPending() override;
  bool IsSessionEnding() override;
  bool IsMessagesActive() override;
  bool AreInterfacesStarted() override;
  void ShowMessagesFilter(uint32_t filter_id) override;
  const COfficeOptions& GetOfficeOptions() override;
  const COptions& GetUserOptions() override;
  int32_t GetKeyExpiryMonths() override;
  int32_t NewActionGroupId() override;
  bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) override;
  void PostPumpActions() override;
  void SetStatusCountText(const std::string& text) override;
  void SetStatusMessage(const std::string& text, const std::vector<std::string>& lines) override;
  void UpdateTrayIcon() override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void DebugLog(const std::string& text) override;
  std::string GetWelcomeMessageText() override;
  SpellChecker* GetSpellChecker() override;
  std::string MakeUniqueTempSubdir() override;
  void SecureDeleteFile(const std::string& path) override;
  bool CreateMessageArchive(const std::string& path) override;

 private:
  CMainFrame& frame_;
  std::function<bool(const std::string&)> create_archive_;
  std::unique_ptr<SpellChecker> spell_checker_;
};

// The message boxes (through the installed message-box seam) and the users area's share-list
// picker and key signing on demand, over the frame.
class ShellMsgDialogs final : public MsgDialogs {
 public:
  // `email_wizard` runs the e-mail notification wizard (the prompt seam's); required.
  ShellMsgDialogs(CMainFrame& frame, std::function<int(const EMAIL_NOTIFICATION_PARAMS&)> wizard);
  void Inform(QWidget* owner, const std::string& text, const std::string& title) override;
  void Warn(QWidget* owner, const std::string& text, const std::string& title) override;
  bool AskYesNo(QWidget* owner, const std::string& text, const std::string& title) override;
  int KeySigningOnDemand(
      QWidget* owner, vaulder_user_info& users, int32_t mode, vaulder_object_share_list& share_list,
      std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures) override;
  int ShareListPicker(QWidget* owner, const std::string& title, const std::string& prompt,
                      vaulder_object_share_list& share_list, vaulder_user_info& users,
                      vaulder_share_groups* groups) override;
  int ArchiveChoice(QWidget* owner, bool has_selection) override;
  void ViewWarning(QWidget* owner) override;
  bool AskYesNoWarning(QWidget* owner, const std::string& text, const std::string& title) override;
  int ConfirmMarkHidden(QWidget* owner) override;
  int FlagMessages(QWidget* owner, int32_t& flag, std::string& note, bool mixed,
                   bool read_only) override;
  void ShowAudit(QWidget* owner, vaulder_object_info& info,
                 const vaulder_user_info& users) override;
  void EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) override;

 private:
  QWidget* Owner(QWidget* owner);
  CMainFrame& frame_;
  std::function<int(const EMAIL_NOTIFICATION_PARAMS&)> email_wizard_;
};

// The central interface's message area. Made for the frame's central interface (which owns
// it); while it lives it is the frame's message result handler and the command hub's message
// target.
class ShellMessageArea final : public MessageArea, public MessageCommands, public MessageResults {
 public:
  // `create_archive` files a message archive as a document, `email_wizard` runs the e-mail
  // notification wizard; both required.
  ShellMessageArea(CMainFrame& frame, std::function<bool(const std::string&)> create_archive,
                   std::function<int(const EMAIL_NOTIFICATION_PARAMS&)> email_wizard);
  ~ShellMessageArea() override;
  ShellMessageArea(const ShellMessageArea&) = delete;
  ShellMessageArea& operator=(const ShellMessageArea&) = delete;

  CMsgInterface& Interface() { return *msg_; }
  // The pane's message list; null once the host has deleted it.
  CMsgListView* List() { return list_; }

  // ---- MessageArea (the central interface) ----
  bool Start(SessionInfo& session) override;
  void Stop() override;
  void SetFilter(uint32_t filter_id, bool refresh) override;
  void UpdateStatusText() override;
  // Also the command hub's test (CommandTest) of numbers 64 to 83.
  bool IsCommandEnabled(int32_t command) override;
  bool ApplyPrivateDataChanges(Action& action) override;
  void RunJob(int32_t type, Action& action) override;
  bool RestoreComposeMessages() override;
  void DoLockout(bool locked) override;

  // ---- MessageResults (registered with the central interface) ----
  void MsgUpdateMessages(const Ids& ids, bool select) override;
  void MsgCreateSuccess(Action& action) override;
  void MsgCreateFailure(Action& action) override;
  void MsgNotificationObjectModified(uint64_t id, uint32_t change) override;
  void MsgNotificationObjectsDeleted(const Ids& ids, const std::string& user) override;
  void MsgStoreState() override;

  // ---- MessageCommands (the frame's command handlers) ----
  bool IsActive() override;
  bool IsOnline() override;
  std::vector<uint64_t> GetSelectedIds() override;
  uint64_t GetSelectedRowId() override;
  bool IsCommandEnabledFor(const std::vector<uint64_t>& ids, int32_t number, bool all) override;
  void ViewMessage(uint64_t id) override;
  void ComposeNewMessage(const std::vector<std::string>& names) override;
  void ReplyMessage(uint64_t id, bool all_recipients) override;
  void ForwardMessage(uint64_t id) override;
  // Messages offer no removal of local copies: the command is never enabled, so its handler,
  // which tests the rule first, never gets here.
  void RemoveLocalCopy() override;
  void MarkSelectedAsRead() override;
  void MarkAllAsRead() override;
  void Flag() override;
  void ShowAudit(uint64_t id) override;
  void EmptyDeletedFilter() override;
  void SendEmailNotification() override;
  void RestoreDeleted() override;
  void Archive() override;
  void LaunchArchive() override;
  void SelectAll() override;
  // Runs the list's context menu; answers the item chosen, null for none (tests answer it;
  // unset: the menu's own loop).
  std::function<QAction*(QMenu& menu, const QPoint& global)> exec_menu;
  void Download() override;
  void DownloadAll() override;
  void Delete(bool shift) override;

 private:
  // The list's context menu (menu 47) at `global`.
  void ShowContextMenu(const QPoint& global);

  CMainFrame& frame_;
  ShellMsgCentral central_;
  HostTreeMsgFilters filters_;
  ShellMsgDialogs dialogs_;
  std::unique_ptr<CMsgInterface> msg_;
  QPointer<CMsgView> view_;      // owned by the host's list pane
  QPointer<CMsgListView> list_;  // in the pane
};

}  // namespace vaulder_app

#endif  // APP_SHELL_MESSAGES_MESSAGES_AREA_H
