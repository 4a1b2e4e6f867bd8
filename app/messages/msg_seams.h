// What the message area reaches beyond itself. The area may not include the shell or the
// users area, so it names here the little it needs: the central interface and the frame
// (`MsgCentral`), the host tree's filters (`MsgFilters`), the message list and its panes
// (`MsgListView`, none until the message views land) and the dialogs of other areas and the
// message boxes (`MsgDialogs`). The shell implements them; tests stand in doubles. The
// message filters' ids (201 to 207) are the host tree's fixed filters (app/core/fixed_filters.h).
// GUI thread only, unless a member says otherwise.
#ifndef APP_MESSAGES_MSG_SEAMS_H
#define APP_MESSAGES_MSG_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/fixed_filters.h"

class CMsgState;
class COfficeOptions;
class COptions;
class QWidget;
class SpellChecker;
class vaulder_object_info;
class vaulder_serialized_object;
class vaulder_user;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

struct Action;
struct EMAIL_NOTIFICATION_PARAMS;

class MsgFilters {
 public:
  virtual ~MsgFilters() = default;
  virtual bool IsFilterAvailable(uint32_t filter_id) = 0;
  // Inserts the id into the filter's ascending list (no duplicates) and records the filter
  // in the object's filter list.
  virtual void AddObjIDToFilter(uint32_t filter_id, uint64_t object_id) = 0;
  virtual void AddObjIDsToFilter(uint32_t filter_id, const std::vector<uint64_t>& ids) = 0;
  // From every filter except those of `keep`.
  virtual void RemoveObjIDFromAllFilters(uint64_t object_id,
                                         const std::vector<uint32_t>& keep = {}) = 0;
  virtual std::vector<uint64_t> GetObjIDsInFilter(uint32_t filter_id) = 0;
  // Empties the filter (the objects stay in their other filters).
  virtual void RemoveAllObjIDsFromFilter(uint32_t filter_id) = 0;
  virtual bool IsObjIDInFilter(uint64_t object_id, uint32_t filter_id) = 0;
  virtual void SetUnreadMessagesBold(bool bold) = 0;
  virtual void UpdateObjectCounts() = 0;
  // Selects the filter's item.
  virtual void SelectFilter(uint32_t filter_id) = 0;
  // The filter tree has the keyboard focus.
  virtual bool HasFocus() = 0;
};

// One row of the message list.
struct MsgRow {
  uint64_t id = 0;
  std::string sender;
  std::string recipients;
  std::string subject;
  int64_t created = 0;
  bool unread = false;
  bool replied = false;
  bool forwarded = false;
  int32_t flag = 0;
  uint64_t size = 0;
};

// What the preview shows of a message.
struct MsgPreview {
  uint64_t id = 0;
  std::string subject;
  std::string recipients;
  std::string sender;
  std::string body;
  bool attachments = false;
  bool held_locally = true;  // the content is in the local store
};

// The message list and its header and body panes.
class MsgListView {
 public:
  virtual ~MsgListView() = default;
  // Sorted by "Date Sent": rows are filled on demand (SetRowsOnDemand, then SetRowOnDemand).
  virtual bool IsSortedByDate() = 0;
  // One row per id, in order, each waiting to be filled through UpdateMessageRow.
  virtual void SetRowsOnDemand(const std::vector<uint64_t>& ids) = 0;
  // The row of `id` (appended when missing) waits to be filled; its date is set.
  virtual void SetRowOnDemand(uint64_t id, int64_t created) = 0;
  // The message the preview shows, 0 for none.
  virtual uint64_t PreviewId() = 0;
  virtual void ShowPreview(const MsgPreview& message) = 0;
  virtual void Clear() = 0;
  virtual void SetRow(const MsgRow& row) = 0;
  virtual void DeleteRow(uint64_t id) = 0;
  virtual bool HasRow(uint64_t id) = 0;
  virtual std::vector<uint64_t> SelectedIds() = 0;
  virtual int32_t RowCount() = 0;
  // Clears the selection and selects and focuses the row of `id` when it has one.
  virtual void SelectOnly(uint64_t id) = 0;
  virtual void Redisplay() = 0;
  virtual void SelectAll() = 0;
  virtual void ClearPreview() = 0;
};

// The messages pane around the list: its search row and its preview.
class MsgPane {
 public:
  virtual ~MsgPane() = default;
  // `show` and `advanced`: 0 off, 1 on, 2 as now, 3 the opposite (both 2: nothing happens).
  virtual void ShowSearchPane(int32_t show, int32_t advanced) = 0;
  // Empties the list and the preview and resets the search form.
  virtual void ResetViews() = 0;
};

// The central interface and the frame as the message area sees them.
class MsgCentral {
 public:
  virtual ~MsgCentral() = default;
  virtual std::string GetUserName() = 0;
  virtual std::string GetUserFullName() = 0;
  virtual std::string GetOfficeName() = 0;
  // 0 disconnected, 1 online, 2 offline, 3 connecting (the frame's connection state).
  virtual int32_t GetConnectionState() = 0;
  // A server request is in progress (the frame's transaction flag).
  virtual bool IsTransaction() = 0;
  virtual bool IsShutdownPending() = 0;
  // The end-of-connection mark.
  virtual bool IsSessionEnding() = 0;
  // Messages are the object type shown.
  virtual bool IsMessagesActive() = 0;
  virtual bool AreInterfacesStarted() = 0;
  // Shows messages with `filter_id` (the central interface's active-type switch).
  virtual void ShowMessagesFilter(uint32_t filter_id) = 0;
  virtual const COfficeOptions& GetOfficeOptions() = 0;
  virtual const COptions& GetUserOptions() = 0;
  // The office policy's key expiry months (-1 for none).
  virtual int32_t GetKeyExpiryMonths() = 0;
  virtual int32_t NewActionGroupId() = 0;
  virtual bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) = 0;
  virtual void PostPumpActions() = 0;
  virtual void SetStatusCountText(const std::string& text) = 0;
  // The status message in the status bar and the log pane, the extra lines in the log pane.
  virtual void SetStatusMessage(const std::string& text, const std::vector<std::string>& lines) = 0;
  virtual void UpdateTrayIcon() = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  virtual void DebugLog(const std::string& text) = 0;
  // The office's welcome message (its own text or the built-in one).
  virtual std::string GetWelcomeMessageText() = 0;
  // The program's spell checker for the message bodies; may be none.
  virtual SpellChecker* GetSpellChecker() = 0;
  // A new folder of its own in the session's temporary folder; empty when none could be made.
  virtual std::string MakeUniqueTempSubdir() = 0;
  // Deletes the file securely without asking.
  virtual void SecureDeleteFile(const std::string& path) = 0;
  // Hands a written message archive to the documents, which file it as a new document of the
  // office and queue its creation; true when queued.
  virtual bool CreateMessageArchive(const std::string& path) = 0;
};

// Dialogs of other areas and the message boxes. `owner` may be null (the main frame).
class MsgDialogs {
 public:
  virtual ~MsgDialogs() = default;
  // Information box (OK).
  virtual void Inform(QWidget* owner, const std::string& text, const std::string& title) = 0;
  // Warning box (OK).
  virtual void Warn(QWidget* owner, const std::string& text, const std::string& title) = 0;
  // Question box (Yes, No); true for Yes.
  virtual bool AskYesNo(QWidget* owner, const std::string& text, const std::string& title) = 0;
  // The key signing on demand over `share_list` (mode 1: untrusted users may be removed);
  // signatures made are appended to `signatures`. 1 OK, 2 Cancel, -2 closed by the registry.
  virtual int KeySigningOnDemand(
      QWidget* owner, vaulder_user_info& users, int32_t mode, vaulder_object_share_list& share_list,
      std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures) = 0;
  // The share list picker; 1 OK, 2 Cancel, -2 closed by the registry.
  virtual int ShareListPicker(QWidget* owner, const std::string& title, const std::string& prompt,
                              vaulder_object_share_list& share_list, vaulder_user_info& users,
                              vaulder_share_groups* groups) = 0;
  // The archive choice: 1399 the selected messages (offered only with `has_selection`), 1174
  // all of them, 2 Cancel, -2 closed by the registry.
  virtual int ArchiveChoice(QWidget* owner, bool has_selection) = 0;
  // The View warning before a message archive is opened; its answer changes nothing.
  virtual void ViewWarning(QWidget* owner) = 0;
  // A question with the exclamation icon (Yes, No); true for Yes.
  virtual bool AskYesNoWarning(QWidget* owner, const std::string& text,
                               const std::string& title) = 0;
  // The confirmation before messages are marked for deletion: 1 at once, showing nothing,
  // while the user's options ask for no prompt; else 1 Yes, 2 No, -2 closed by the registry.
  // "Don't ask me this again" with Yes switches the prompt off in the user's options.
  virtual int ConfirmMarkHidden(QWidget* owner) = 0;
  // The message flag dialog over the selection's common `flag` and `note` (`mixed`: the flags
  // differ; `read_only`: only to look at). 1200 set (then `flag` and `note` hold the choice),
  // 1241 clear, 2 Cancel, -2 closed by the registry.
  virtual int FlagMessages(QWidget* owner, int32_t& flag, std::string& note, bool mixed,
                           bool read_only) = 0;
  // The audit page of one message: `info` holds the parts kPartsAudit, `users` every user of the
  // office.
  virtual void ShowAudit(QWidget* owner, vaulder_object_info& info,
                         const vaulder_user_info& users) = 0;
  // The e-mail notification wizard over `params`.
  virtual void EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) = 0;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_SEAMS_H
