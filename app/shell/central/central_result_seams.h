// What the dispatch of server results and notifications reaches: the engine client's result
// records (ResultPort) and the frame's, views' and areas' handlers (ResultHandlers). The
// frame, the host views and each area implement their part; until one exists the default
// does nothing. The new-user mail is sent through NewUserMailer, which the account commands
// implement.
#ifndef APP_SHELL_CENTRAL_CENTRAL_RESULT_SEAMS_H
#define APP_SHELL_CENTRAL_CENTRAL_RESULT_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ObfuscatedString;
class vaulder_client_notification_data;
class vaulder_client_request_data;
class vaulder_serialized_object;

namespace vaulder_app {

struct Action;

class ResultPort {
 public:
  virtual ~ResultPort() = default;
  // The record of an event's data id; ownership passes to the caller.
  [[nodiscard]] virtual bool pop_request_data(
      int32_t data_id, std::unique_ptr<vaulder_client_request_data>& out) = 0;
  [[nodiscard]] virtual bool pop_notification_data(
      int32_t data_id, std::unique_ptr<vaulder_client_notification_data>& out) = 0;
  // The object's type from its summary; false when it cannot be read.
  [[nodiscard]] virtual bool get_object_type(uint64_t object_id, uint32_t& type) = 0;
  // The newest version's upload as the object's summary holds it after the merge of another
  // member's change: the uploader's progress (0 to 1) and whether the version is complete;
  // false when the summary cannot be read.
  [[nodiscard]] virtual bool get_upload_state(uint64_t object_id, double& progress,
                                              bool& complete) = 0;
};

// The popup kinds, each with its pair of window messages (click, dismissal).
enum PopupKind : int32_t {
  kPopupUserOnline = 0,  // 2026, 2027
  kPopupDocument = 1,    // 2028, 2029
  kPopupMessage = 2,     // 2030, 2031
  kPopupChat = 3,        // 2032, 2033
};

class ResultHandlers {
 public:
  using Ids = std::vector<uint64_t>;
  virtual ~ResultHandlers() = default;

  // ---- Frame and views ----
  virtual void RefreshUserData() {}
  virtual void UpdateFilters() {}
  virtual void AddLogMessage(const std::string&) {}
  // Shown only while the frame is not locked out and the user's option for the kind is on.
  virtual bool IsLockedOut() { return false; }
  virtual bool IsPopupEnabled(PopupKind) { return true; }
  virtual void ShowNotifierPopup(PopupKind, const std::string&, int64_t, int64_t) {}
  virtual bool IsWaitingForServer() { return false; }
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  virtual void DoPasswordResetWizard(Action&) {}
  virtual void DoAccountRecovery(Action&) {}
  virtual void DoAccountRecoveryDisclose(Action&) {}

  // ---- Documents ----
  virtual void DocRefreshDocuments(const Ids&, bool) {}
  virtual void DocDisplayCurrentFilter() {}
  virtual void DocCreateSuccess(Action&) {}
  virtual void DocObjectsLocked(const Ids&, bool) {}
  virtual void DocObjectsUnlocked(Action&) {}
  virtual void DocObjectsModified(Action&) {}
  virtual void DocObjectsDeleted(const Ids&) {}
  virtual void DocObjectChanged(uint64_t) {}
  virtual void DocUploadAbort(uint64_t) {}
  virtual void DocUploadProgress(uint64_t, uint32_t, double) {}
  virtual void DocUploadDequeue(Action&) {}
  virtual void DocDownloadAbort(Action&) {}
  virtual void DocDownloadDequeue(Action&) {}
  virtual void DocNotificationUploadProgress(uint64_t, double) {}
  virtual void DocNotificationLockOverridden(uint64_t, const std::string&) {}
  virtual void DocNotificationObjectsDeleted(const Ids&, const std::string&) {}
  virtual bool DocIsDocumentHidden(uint64_t) { return false; }
  virtual std::string DocGetDocumentName(uint64_t) { return {}; }

  // ---- Messages and chat ----
  virtual void MsgUpdateMessages(const Ids&, bool) {}
  virtual void MsgCreateSuccess(Action&) {}
  virtual void MsgCreateFailure(Action&) {}
  virtual void MsgNotificationObjectModified(uint64_t, uint32_t) {}
  virtual void MsgNotificationObjectsDeleted(const Ids&, const std::string&) {}
  virtual void ChatOpenChat(Action&, int64_t) {}
  virtual void ChatChatMessage(Action&) {}
  virtual void ChatNotificationUserStatus(const std::string&, const std::string&) {}
  virtual void ChatNotificationNewChat(uint64_t, const std::vector<std::string>&,
                                       const std::string&, int64_t) {}
  virtual void ChatNotificationChatMessage(uint64_t, vaulder_serialized_object*,
                                           const std::string&) {}
  virtual void ChatNotificationLeftChat(uint64_t, const std::string&) {}

  // ---- Backup jobs ----
  virtual void BackupCreateSuccess(Action&) {}
  virtual void BackupModifySuccess(Action&) {}
  virtual void BackupUpdateJobs(const Ids&) {}
  virtual void BackupRefreshJob(uint64_t) {}
  virtual void BackupUploadProgress(uint64_t, uint32_t) {}
  virtual void BackupUploadDequeue(Action&) {}

  // ---- Users ----
  virtual void UsersRefreshList() {}
  // The user's presence: the status text and the server's time (the login or the logout for a
  // connection, the activity for a status change).
  virtual void UsersUserConnected(const std::string&, bool, const std::string&, int64_t) {}
  virtual void UsersUserStatus(const std::string&, const std::string&, int64_t) {}

  // ---- The end of a connection: each area stores its state ----
  virtual void ChatStoreState() {}
  virtual void MsgStoreState() {}
  virtual void BackupStoreState() {}
  virtual void DocOnClientDisconnect(bool) {}
};

// The account commands' mail to new users.
class NewUserMailer {
 public:
  virtual ~NewUserMailer() = default;
  // `passwords` is none unless the mail carries the temporary passwords. True only when every
  // new user was mailed.
  virtual bool SendNewUserEmail(const std::vector<std::string>& emails,
                                const std::vector<std::string>& user_names,
                                const std::vector<std::string>& office_names,
                                const std::vector<std::string>& full_names,
                                const std::vector<ObfuscatedString>* passwords) = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_CENTRAL_RESULT_SEAMS_H
