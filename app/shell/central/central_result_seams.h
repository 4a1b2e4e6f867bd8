// What the dispatch of server results and notifications reaches besides the engine port, whose
// result records it reads: one narrow interface per part of the program (the frame and host
// views, each area, the key-recovery and account commands). Each part registers its own
// interface once, where the program is assembled, in the ResultRegistry the central interface
// keeps; the dispatch reaches a part only through what it registered, and nothing here has a
// default.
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

// The popup kinds, each with its pair of window messages (click, dismissal).
enum PopupKind : int32_t {
  kPopupUserOnline = 0,  // 2026, 2027
  kPopupDocument = 1,    // 2028, 2029
  kPopupMessage = 2,     // 2030, 2031
  kPopupChat = 3,        // 2032, 2033
};

using ResultIds = std::vector<uint64_t>;

// The frame's and views' part of the dispatch.
class FrameResults {
 public:
  virtual ~FrameResults() = default;
  virtual void RefreshUserData() = 0;
  // The user options decide which filters the tree shows.
  virtual void UpdateFilters() = 0;
  virtual void AddLogMessage(const std::string& line) = 0;
  // A balloon is shown only while the frame is not locked out; the frame shows it only when the
  // user's option for its kind is on.
  virtual bool IsLockedOut() = 0;
  virtual void ShowNotifierPopup(PopupKind kind, const std::string& text, int64_t first,
                                 int64_t second) = 0;
  virtual bool IsWaitingForServer() = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

// The documents area's part.
class DocumentResults {
 public:
  using Ids = ResultIds;
  virtual ~DocumentResults() = default;
  virtual void DocRefreshDocuments(const Ids& ids, bool select) = 0;
  virtual void DocDisplayCurrentFilter() = 0;
  virtual void DocCreateSuccess(Action& action) = 0;
  virtual void DocObjectsLocked(const Ids& ids, bool continue_after_lock) = 0;
  virtual void DocObjectsUnlocked(Action& action) = 0;
  virtual void DocObjectsModified(Action& action) = 0;
  virtual void DocObjectsDeleted(const Ids& ids) = 0;
  virtual void DocObjectChanged(uint64_t id) = 0;
  virtual void DocUploadAbort(uint64_t id) = 0;
  virtual void DocUploadProgress(uint64_t id, uint32_t version_id, double progress) = 0;
  virtual void DocUploadDequeue(Action& action) = 0;
  virtual void DocDownloadAbort(Action& action) = 0;
  virtual void DocDownloadDequeue(Action& action) = 0;
  virtual void DocNotificationUploadProgress(uint64_t id, double progress) = 0;
  virtual void DocNotificationLockOverridden(uint64_t id, const std::string& user) = 0;
  virtual void DocNotificationObjectsDeleted(const Ids& ids, const std::string& user) = 0;
  virtual bool DocIsDocumentHidden(uint64_t id) = 0;
  virtual std::string DocGetDocumentName(uint64_t id) = 0;
  // The end of a connection (lost: not asked for).
  virtual void DocOnClientDisconnect(bool connection_lost) = 0;
};

// The message area's part.
class MessageResults {
 public:
  using Ids = ResultIds;
  virtual ~MessageResults() = default;
  virtual void MsgUpdateMessages(const Ids& ids, bool select) = 0;
  virtual void MsgCreateSuccess(Action& action) = 0;
  virtual void MsgCreateFailure(Action& action) = 0;
  virtual void MsgNotificationObjectModified(uint64_t id, uint32_t change) = 0;
  virtual void MsgNotificationObjectsDeleted(const Ids& ids, const std::string& user) = 0;
  // The end of a connection: the area stores its state.
  virtual void MsgStoreState() = 0;
};

// The chat area's part.
class ChatResults {
 public:
  virtual ~ChatResults() = default;
  virtual void ChatOpenChat(Action& action, int64_t trust_level) = 0;
  virtual void ChatChatMessage(Action& action) = 0;
  virtual void ChatNotificationUserStatus(const std::string& user, const std::string& presence) = 0;
  virtual void ChatNotificationNewChat(uint64_t chat_id,
                                       const std::vector<std::string>& participants,
                                       const std::string& creator, int64_t trust_level) = 0;
  virtual void ChatNotificationChatMessage(uint64_t chat_id, vaulder_serialized_object* item,
                                           const std::string& sender) = 0;
  virtual void ChatNotificationLeftChat(uint64_t chat_id, const std::string& user) = 0;
  virtual void ChatStoreState() = 0;
};

// The backup area's part.
class BackupResults {
 public:
  using Ids = ResultIds;
  virtual ~BackupResults() = default;
  virtual void BackupCreateSuccess(Action& action) = 0;
  virtual void BackupModifySuccess(Action& action) = 0;
  virtual void BackupUpdateJobs(const Ids& ids) = 0;
  virtual void BackupRefreshJob(uint64_t id) = 0;
  virtual void BackupUploadProgress(uint64_t id, uint32_t version_id) = 0;
  virtual void BackupUploadDequeue(Action& action) = 0;
  virtual void BackupStoreState() = 0;
};

// The users area's part.
class UserResults {
 public:
  virtual ~UserResults() = default;
  virtual void UsersRefreshList() = 0;
  // The user's presence: the status text and the server's time (the login or the logout for a
  // connection, the activity for a status change).
  virtual void UsersUserConnected(const std::string& user, bool connected,
                                  const std::string& status, int64_t time) = 0;
  virtual void UsersUserStatus(const std::string& user, const std::string& status,
                               int64_t time) = 0;
};

// The key-recovery commands' part: the material of an action 26, 27 or 28 has arrived.
class KeyRecoveryResults {
 public:
  virtual ~KeyRecoveryResults() = default;
  virtual void DoPasswordResetWizard(Action& action) = 0;
  virtual void DoAccountRecovery(Action& action) = 0;
  virtual void DoAccountRecoveryDisclose(Action& action) = 0;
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

// Where each part's results and notifications go. Each part registers its own interface once
// (a later registration of the same part replaces the earlier one); a result for a part that
// registered nothing is a broken invariant, so no result is ever dropped in silence. The
// registered objects must outlive the dispatch.
class ResultRegistry {
 public:
  void Register(FrameResults& part) { frame_ = &part; }
  void Register(DocumentResults& part) { documents_ = &part; }
  void Register(MessageResults& part) { messages_ = &part; }
  void Register(ChatResults& part) { chat_ = &part; }
  void Register(BackupResults& part) { backup_ = &part; }
  void Register(UserResults& part) { users_ = &part; }
  void Register(KeyRecoveryResults& part) { key_recovery_ = &part; }
  void Register(NewUserMailer& part) { mailer_ = &part; }

  FrameResults& Frame() const { return Need(frame_, "frame"); }
  DocumentResults& Documents() const { return Need(documents_, "documents"); }
  MessageResults& Messages() const { return Need(messages_, "messages"); }
  ChatResults& Chat() const { return Need(chat_, "chat"); }
  BackupResults& Backup() const { return Need(backup_, "backup"); }
  UserResults& Users() const { return Need(users_, "users"); }
  KeyRecoveryResults& KeyRecovery() const { return Need(key_recovery_, "key recovery"); }
  NewUserMailer& Mailer() const { return Need(mailer_, "new-user mail"); }

  // The parts that registered nothing, by name; empty once the program is assembled.
  std::vector<std::string> Missing() const;

 private:
  // Logs the part's name and stops: see the class comment.
  [[noreturn]] static void Unregistered(const char* part);
  template <class Part>
  static Part& Need(Part* part, const char* name) {
    if (part == nullptr) Unregistered(name);
    return *part;
  }

  FrameResults* frame_ = nullptr;
  DocumentResults* documents_ = nullptr;
  MessageResults* messages_ = nullptr;
  ChatResults* chat_ = nullptr;
  BackupResults* backup_ = nullptr;
  UserResults* users_ = nullptr;
  KeyRecoveryResults* key_recovery_ = nullptr;
  NewUserMailer* mailer_ = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_CENTRAL_RESULT_SEAMS_H
