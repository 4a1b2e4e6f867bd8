// Result handlers that record each call as a line in the central interface's shared log.
#ifndef APP_TESTING_RECORDING_RESULT_HANDLERS_H
#define APP_TESTING_RECORDING_RESULT_HANDLERS_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/shell/central/central_result_seams.h"
#include "engine/client/client_result_records.h"
#include "engine/records/user.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app {

// Implements the result interfaces of all program parts in one object and writes what reaches them
// into one log. Because that log is shared with the central interface, a test can check the order
// of calls across documents, messages, chats, backups and users. `RegisterWith` has to run before
// results are dispatched through the registry. Notifications become lines through `Add`, while
// questions such as `IsLockedOut` or `DocIsDocumentHidden` are answered from public fields and
// leave no line. Ids and names go into the lines, and several arguments are dropped to keep
// expected lines short.
class RecordingResultHandlers : public FrameResults,
                                public DocumentResults,
                                public MessageResults,
                                public ChatResults,
                                public BackupResults,
                                public UserResults,
                                public KeyRecoveryResults,
                                public NewUserMailer {
 public:
  using Ids = ResultIds;
  // Keeps a reference to the caller's log, which must outlive this object.
  explicit RecordingResultHandlers(std::vector<std::string>& log) : log_(log) {}

  // Stands in for every part of the program at once.
  void RegisterWith(ResultRegistry& registry) {
    // Each cast selects the one interface being registered, since this object is all eight at
    // once. An interface added to the base list needs its own line here.
    registry.Register(static_cast<FrameResults&>(*this));
    registry.Register(static_cast<DocumentResults&>(*this));
    registry.Register(static_cast<MessageResults&>(*this));
    registry.Register(static_cast<ChatResults&>(*this));
    registry.Register(static_cast<BackupResults&>(*this));
    registry.Register(static_cast<UserResults&>(*this));
    registry.Register(static_cast<KeyRecoveryResults&>(*this));
    registry.Register(static_cast<NewUserMailer&>(*this));
  }

  // Ids 5 and 6 give "5,6". An empty list gives an empty string, so a line such as "doc deleted "
  // then ends in a space, which an expected line has to include.
  static std::string Join(const Ids& ids) {
    std::string text;
    for (uint64_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
  }

  void RefreshUserData() override { Add("refresh user data"); }
  void UpdateFilters() override { Add("update filters"); }
  void AddLogMessage(const std::string& line) override { Add("log " + line); }
  bool IsLockedOut() override { return locked_out; }
  void ShowNotifierPopup(PopupKind kind, const std::string& text, int64_t a, int64_t b) override {
    // The kind appears as its number, followed by the text and both values in decimal, so
    // reordering the enumerators changes the expected lines.
    Add("popup " + std::to_string(kind) + " " + text + " " + std::to_string(a) + " " +
        std::to_string(b));
  }
  bool IsWaitingForServer() override { return waiting; }
  // Beginning and end are both recorded, so a test can check that they come in pairs.
  void BeginWaitCursor() override { Add("wait cursor"); }
  void EndWaitCursor() override { Add("end wait cursor"); }
  // The three recovery handlers go through `AddRecovery`, which also notes whose record came with
  // the action.
  void DoPasswordResetWizard(Action& a) override { AddRecovery("password reset wizard", a); }
  void DoAccountRecovery(Action& a) override { AddRecovery("account recovery", a); }
  void DoAccountRecoveryDisclose(Action& a) override {
    AddRecovery("account recovery disclose", a);
  }

  void DocRefreshDocuments(const Ids& ids, bool select) override {
    // The suffix appears only when selection was asked for, so the same ids give two different
    // lines.
    Add("doc refresh " + Join(ids) + (select ? " select" : ""));
  }
  void DocDisplayCurrentFilter() override { Add("doc display filter"); }
  void DocCreateSuccess(Action& a) override { Add("doc created " + Join(a.object_ids)); }
  void DocObjectsLocked(const Ids& ids, bool mark) override {
    Add("doc locked " + Join(ids) + (mark ? " continue" : ""));
  }
  void DocObjectsUnlocked(Action& a) override { Add("doc unlocked " + Join(a.object_ids)); }
  void DocObjectsModified(Action& a) override { Add("doc modified " + Join(a.object_ids)); }
  void DocObjectsDeleted(const Ids& ids) override { Add("doc deleted " + Join(ids)); }
  void DocObjectChanged(uint64_t id) override { Add("doc changed " + std::to_string(id)); }
  void DocUploadAbort(uint64_t id) override { Add("doc upload abort " + std::to_string(id)); }
  void DocUploadProgress(uint64_t id, uint32_t version, double progress) override {
    // `std::to_string` writes a double with six decimals: object 5, version 2, progress 0.5 gives
    // "doc upload progress 5 2 0.500000".
    Add("doc upload progress " + std::to_string(id) + " " + std::to_string(version) + " " +
        std::to_string(progress));
  }
  void DocUploadDequeue(Action& a) override { Add("doc upload done " + Join(a.object_ids)); }
  void DocDownloadAbort(Action& a) override { Add("doc download abort " + Join(a.object_ids)); }
  void DocDownloadDequeue(Action& a) override {
    Add("doc download done " + Join(a.object_ids));
    // Runs after the line is logged, so whatever it causes comes later in the log. It lets a test
    // act in the middle of a dispatch, at the point where a download has just ended.
    if (on_download_done) on_download_done();
  }
  // The progress is left out, so repeated reports for one object give identical lines.
  void DocNotificationUploadProgress(uint64_t id, double) override {
    Add("doc other upload " + std::to_string(id));
  }
  void DocNotificationLockOverridden(uint64_t id, const std::string& user) override {
    Add("doc lock overridden " + std::to_string(id) + " " + user);
  }
  void DocNotificationObjectsDeleted(const Ids& ids, const std::string& user) override {
    Add("doc gone " + Join(ids) + " " + user);
  }
  // One document can be hidden at a time. With the default 0, every nonzero id counts as visible.
  bool DocIsDocumentHidden(uint64_t id) override { return id == hidden_document; }
  // Built from the id without any lookup, so id 7 is "doc7" whether or not a test set anything up
  // for it.
  std::string DocGetDocumentName(uint64_t id) override { return "doc" + std::to_string(id); }

  void MsgUpdateMessages(const Ids& ids, bool select) override {
    Add("msg update " + Join(ids) + (select ? " select" : ""));
  }
  void MsgCreateSuccess(Action& a) override { Add("msg created " + Join(a.object_ids)); }
  void MsgCreateFailure(Action&) override { Add("msg create failed"); }
  void MsgNotificationObjectModified(uint64_t id, uint32_t code) override {
    Add("msg modified " + std::to_string(id) + " " + std::to_string(code));
  }
  void MsgNotificationObjectsDeleted(const Ids& ids, const std::string& user) override {
    Add("msg gone " + Join(ids) + " " + user);
  }
  void ChatOpenChat(Action& a, int64_t) override { Add("chat open " + std::to_string(a.chat_id)); }
  void ChatChatMessage(Action&) override { Add("chat sent"); }
  void ChatNotificationUserStatus(const std::string& user, const std::string& status) override {
    Add("chat status " + user + " " + status);
  }
  // Only the number of names is written, after the id and the user.
  void ChatNotificationNewChat(uint64_t id, const std::vector<std::string>& names,
                               const std::string& user, int64_t) override {
    Add("chat new " + std::to_string(id) + " " + user + " " + std::to_string(names.size()));
  }
  // The message object is not touched, so a test may pass null for it.
  void ChatNotificationChatMessage(uint64_t id, vaulder_serialized_object*,
                                   const std::string& user) override {
    Add("chat message " + std::to_string(id) + " " + user);
  }
  void ChatNotificationLeftChat(uint64_t id, const std::string& user) override {
    Add("chat left " + std::to_string(id) + " " + user);
  }

  void BackupCreateSuccess(Action&) override { Add("backup created"); }
  void BackupModifySuccess(Action&) override { Add("backup modified"); }
  void BackupUpdateJobs(const Ids& ids) override { Add("backup update " + Join(ids)); }
  void BackupRefreshJob(uint64_t id) override { Add("backup refresh " + std::to_string(id)); }
  void BackupUploadProgress(uint64_t id, uint32_t) override {
    Add("backup progress " + std::to_string(id));
  }
  void BackupUploadDequeue(Action&) override { Add("backup upload done"); }

  void UsersRefreshList() override { Add("users refresh"); }
  void UsersUserConnected(const std::string& user, bool connected, const std::string&,
                          int64_t) override {
    Add("users " + user + (connected ? " connected" : " disconnected"));
  }
  void UsersUserStatus(const std::string& user, const std::string& status, int64_t) override {
    Add("users status " + user + " " + status);
  }

  // The store calls share the log with everything else, so a test can see in which order the parts
  // save their state.
  void ChatStoreState() override { Add("store chat"); }
  void MsgStoreState() override { Add("store messages"); }
  void BackupStoreState() override { Add("store backup"); }
  void DocOnClientDisconnect(bool lost) override {
    // The `std::string` is needed because two character pointers cannot be added. A lost
    // connection gives "store documents lost".
    Add(std::string("store documents") + (lost ? " lost" : ""));
  }

  bool SendNewUserEmail(const std::vector<std::string>& emails,
                        const std::vector<std::string>& names, const std::vector<std::string>&,
                        const std::vector<std::string>&,
                        const std::vector<ObfuscatedString>* passwords) override {
    std::string line = "mail";
    // The loop runs over `names` and reads `emails` at the same index, so `emails` must be at
    // least as long.
    for (size_t i = 0; i < names.size(); ++i) line += " " + names[i] + "<" + emails[i] + ">";
    // A null list and an empty one differ: null gives " without passwords", empty gives " with 0
    // passwords". Only the count is logged, not the passwords.
    line += passwords != nullptr ? " with " + std::to_string(passwords->size()) + " passwords"
                                 : " without passwords";
    Add(line);
    // The line is already written at this point, so a mail that is reported as failed shows up in
    // the log too.
    return mail_sent;
  }

  bool locked_out = false;
  bool waiting = false;
  bool mail_sent = true;  // what the mailer answers
  uint64_t hidden_document = 0;
  // Stays set after it has run, so it is called for each finished download until the test clears
  // it.
  std::function<void()> on_download_done;
  std::string recovery_user;  // whose record the last recovery handler got ("" none)

 private:
  void Add(const std::string& line) { log_.push_back(line); }
  void AddRecovery(const std::string& line, const Action& a) {
    // Takes a copy of the name, so it can be read after the action is gone. An action without a
    // user resets it, so a name from an earlier recovery does not linger.
    recovery_user = a.user != nullptr ? a.user->get_username() : std::string();
    Add(line);
  }
  std::vector<std::string>& log_;
};

}  // namespace vaulder_app

#endif  // APP_TESTING_RECORDING_RESULT_HANDLERS_H
