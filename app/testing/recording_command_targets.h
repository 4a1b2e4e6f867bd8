// The frame's command targets for tests: each area records the operations that reach it, with
// their arguments, as lines in one shared log, and answers its command tests from a set of
// enabled numbers; the frame answers from plain fields.
#ifndef APP_TESTING_RECORDING_COMMAND_TARGETS_H
#define APP_TESTING_RECORDING_COMMAND_TARGETS_H

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/commands/command_targets.h"

namespace vaulder_app {

using CommandLog = std::vector<std::string>;

// Turns commands that reach the areas, the session and the frame into text lines, so a test can
// check which operation ran, with which arguments and in which order. Area operations go through
// Record, which logs the line and then runs the test's `during` callback; the session and frame
// doubles write to the log directly. Selections, enabled numbers and frame facts come from public
// fields the test fills beforehand. The log is held by reference and must outlive the doubles.
// JoinNames builds list arguments, so {"a", "b"} becomes "a,b" and an empty list an empty string.
inline std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// An area's test: the numbers in `enabled` are enabled.
template <class Base>
class RecordingCommandArea : public Base {
 public:
  explicit RecordingCommandArea(CommandLog& log) : log_(log) {}
  bool IsCommandEnabled(int32_t number) override {
    // The range test must come first, since the bitset's operator[] does not check its index: -1
    // and 99 answer false, and 98 is the last number looked up.
    return number >= 0 && number < 99 && enabled[static_cast<size_t>(number)];
  }
  // Starts with all numbers off, so a test switches on the ones it needs, as in `enabled[5] =
  // true`.
  std::bitset<99> enabled;
  // Runs inside every recorded operation, as a dialog's nested message loop would.
  std::function<void()> during;

 protected:
  void Record(const std::string& line) {
    // Logged before the callback, so operations started from inside `during` appear after the one
    // that caused them. Such an operation on the same area comes back here and runs `during`
    // again, so the callback needs its own way to stop.
    log_.push_back(line);
    if (during) during();
  }

 private:
  // Private, so the derived areas can log only through Record and cannot skip `during`.
  CommandLog& log_;
};

// Defines an override without arguments that logs its own name: VAULDER_RECORD0(OnImport) becomes
// OnImport(), logging "OnImport". The body is complete, so uses take no semicolon. An operation
// with arguments is written out by hand to show them.
#define VAULDER_RECORD0(name) \
  void name() override { Record(#name); }

class RecordingDocumentCommands final : public RecordingCommandArea<DocumentCommands> {
 public:
  using RecordingCommandArea::RecordingCommandArea;
  // State questions like this one leave no line and do not run `during`, so the log holds
  // operations only.
  uint64_t GetSelectedRowId() override { return selected_row; }
  bool IsFolderTarget() override { return folder_target; }
  int32_t GetDefaultCommand() override { return default_command; }
  void CreateDocWizard(const std::string& name, const std::string& template_path) override {
    Record("CreateDocWizard(" + name + "," + template_path + ")");
  }
  VAULDER_RECORD0(OnNewFolder)
  VAULDER_RECORD0(OnImport)
  VAULDER_RECORD0(OnImportDirectory)
  VAULDER_RECORD0(OnWorkWithLatestVersion)
  VAULDER_RECORD0(DetectNewWorkFiles)
  VAULDER_RECORD0(OnClearWorkFiles)
  VAULDER_RECORD0(OnClearAllWorkFiles)
  void EditDocument(uint64_t id, bool choose) override {
    // The flag is spelled as a word to keep the log readable: id 7 with `choose` set gives
    // "EditDocument(7,choose)".
    Record("EditDocument(" + std::to_string(id) + "," + (choose ? "choose" : "default") + ")");
  }
  VAULDER_RECORD0(OnProperties)
  void EditDocumentVersions(uint64_t id) override {
    Record("EditDocumentVersions(" + std::to_string(id) + ")");
  }
  VAULDER_RECORD0(OnSharing)
  void OnAudit(uint64_t id) override { Record("OnAudit(" + std::to_string(id) + ")"); }
  void EditDocumentProperties(uint64_t id, int32_t mode, const std::string& start_text,
                              bool read_only) override {
    // The arguments are joined by commas without quoting, so a comma inside `start_text` looks
    // like another argument in the expected line.
    Record("EditDocumentProperties(" + std::to_string(id) + "," + std::to_string(mode) + "," +
           start_text + "," + (read_only ? "read-only" : "writable") + ")");
  }
  void ViewDocument(uint64_t id, bool choose) override {
    Record("ViewDocument(" + std::to_string(id) + "," + (choose ? "choose" : "default") + ")");
  }
  VAULDER_RECORD0(MarkAsReadAll)
  VAULDER_RECORD0(OnMarkAsRead)
  VAULDER_RECORD0(OnExportFolder)
  VAULDER_RECORD0(OnExport)
  void DoExportToOffice(bool everything) override {
    // The explicit std::string is needed: the literal and the chosen word are both character
    // pointers, which cannot be added.
    Record(std::string("DoExportToOffice(") + (everything ? "all" : "selection") + ")");
  }
  VAULDER_RECORD0(OnArchive)
  VAULDER_RECORD0(OnDownload)
  VAULDER_RECORD0(OnDownloadAll)
  VAULDER_RECORD0(OnRemoveLocalCopy)
  VAULDER_RECORD0(OnSendEmailNotification)
  VAULDER_RECORD0(OnAutomaticEmailNotificationOn)
  VAULDER_RECORD0(OnAutomaticEmailNotificationOff)
  VAULDER_RECORD0(OnCheckOut)
  VAULDER_RECORD0(OnCheckIn)
  VAULDER_RECORD0(OnUndoCheckOut)
  VAULDER_RECORD0(OnOverrideCheckOut)
  VAULDER_RECORD0(OnLockInformation)
  VAULDER_RECORD0(OnCheckInAll)
  VAULDER_RECORD0(OnUndoCheckOutAll)
  VAULDER_RECORD0(OnFlag)
  void OnDelete(bool shift) override {
    Record(std::string("OnDelete(") + (shift ? "shift" : "plain") + ")");
  }
  VAULDER_RECORD0(OnEmptyDeletedFilter)
  VAULDER_RECORD0(OnRestoreDeletedDocument)
  VAULDER_RECORD0(SelectAllRows)
  VAULDER_RECORD0(OnMove)
  VAULDER_RECORD0(OnCopy)
  void CompareChanges(uint64_t id) override {
    Record("CompareChanges(" + std::to_string(id) + ")");
  }
  VAULDER_RECORD0(ExploreWorkFiles)
  VAULDER_RECORD0(OnEmail)
  VAULDER_RECORD0(OnJumpToFolder)
  void ImportDirectory(const std::string& folder) override {
    Record("ImportDirectory(" + folder + ")");
  }
  void ImportFiles(const std::vector<std::string>& paths) override {
    // An empty list is still recorded, as "ImportFiles()".
    Record("ImportFiles(" + JoinNames(paths) + ")");
  }

  uint64_t selected_row = 0;
  bool folder_target = false;
  int32_t default_command = -1;
};

class RecordingMessageCommands final : public RecordingCommandArea<MessageCommands> {
 public:
  using RecordingCommandArea::RecordingCommandArea;
  bool IsActive() override { return active; }
  bool IsOnline() override { return online; }
  std::vector<uint64_t> GetSelectedIds() override { return selected; }
  // Calling front() on an empty vector is undefined, so no selection answers 0. With several rows
  // selected the first one counts.
  uint64_t GetSelectedRowId() override { return selected.empty() ? 0 : selected.front(); }
  // Message `id` allows every command in `allowed_ids` (all ids allow when it is empty).
  bool IsCommandEnabledFor(const std::vector<uint64_t>& ids, int32_t number, bool all) override {
    // The number must be enabled for the area as a whole before single messages are looked at;
    // `allowed_ids` can narrow the answer but not widen it.
    if (!IsCommandEnabled(number)) return false;
    size_t allowing = 0;
    for (const uint64_t id : ids) {
      // An empty `allowed_ids` sets no limit, so each id starts as allowed; otherwise the id must
      // be found in the list.
      bool allows = allowed_ids.empty();
      for (const uint64_t allowed : allowed_ids) allows = allows || allowed == id;
      allowing += allows ? 1 : 0;
    }
    // With ids {1, 2, 3} and allowed {1, 3}, two allow: `all` gives false and the other mode true.
    // With no ids at all, `all` gives true, as 0 equals 0, and the other mode false.
    return all ? allowing == ids.size() : allowing > 0;
  }
  void ViewMessage(uint64_t id) override { Record("ViewMessage(" + std::to_string(id) + ")"); }
  void ComposeNewMessage(const std::vector<std::string>& names) override {
    Record("ComposeNewMessage(" + JoinNames(names) + ")");
  }
  void ReplyMessage(uint64_t id, bool all) override {
    Record("ReplyMessage(" + std::to_string(id) + "," + (all ? "all" : "sender") + ")");
  }
  void ForwardMessage(uint64_t id) override {
    Record("ForwardMessage(" + std::to_string(id) + ")");
  }
  VAULDER_RECORD0(RemoveLocalCopy)
  VAULDER_RECORD0(MarkSelectedAsRead)
  VAULDER_RECORD0(MarkAllAsRead)
  VAULDER_RECORD0(Flag)
  void ShowAudit(uint64_t id) override { Record("ShowAudit(" + std::to_string(id) + ")"); }
  VAULDER_RECORD0(EmptyDeletedFilter)
  VAULDER_RECORD0(SendEmailNotification)
  VAULDER_RECORD0(RestoreDeleted)
  VAULDER_RECORD0(Archive)
  VAULDER_RECORD0(LaunchArchive)
  VAULDER_RECORD0(SelectAll)
  VAULDER_RECORD0(Download)
  VAULDER_RECORD0(DownloadAll)
  void Delete(bool shift) override {
    Record(std::string("Delete(") + (shift ? "shift" : "plain") + ")");
  }

  bool active = false;
  bool online = false;
  std::vector<uint64_t> selected;
  std::vector<uint64_t> allowed_ids;
};

class RecordingBackupCommands final : public RecordingCommandArea<BackupCommands> {
 public:
  using RecordingCommandArea::RecordingCommandArea;
  bool IsActive() override { return active; }
  std::vector<uint64_t> GetSelectedIds() override { return selected; }
  std::vector<uint64_t> FilterEditableJobs(const std::vector<uint64_t>& ids) override {
    // `editable` and `deletable` are separate lists, so a test can make a job editable but not
    // deletable.
    return Keep(ids, editable);
  }
  std::vector<uint64_t> FilterDeletableJobs(const std::vector<uint64_t>& ids) override {
    return Keep(ids, deletable);
  }
  std::vector<uint64_t> FilterJobsBySynchronization(const std::vector<uint64_t>& ids,
                                                    bool synchronised_wanted) override {
    std::vector<uint64_t> kept;
    for (const uint64_t id : ids) {
      bool is = false;
      for (const uint64_t s : synchronised) is = is || s == id;
      // Keeps the ids whose membership matches the wanted side, in their given order. With ids {1,
      // 2, 3} and `synchronised` {2}, true gives {2} and false gives {1, 3}; an id not in the list
      // counts as not synchronised.
      if (is == synchronised_wanted) kept.push_back(id);
    }
    return kept;
  }
  VAULDER_RECORD0(CreateJob)
  void EditJob(uint64_t id) override { Record("EditJob(" + std::to_string(id) + ")"); }
  VAULDER_RECORD0(DeleteSelectedJobs)
  void ViewReport(uint64_t id) override { Record("ViewReport(" + std::to_string(id) + ")"); }
  VAULDER_RECORD0(SelectAllRows)

  bool active = false;
  // All start empty, so until a test fills them no job is selected, editable, deletable or
  // synchronised.
  std::vector<uint64_t> selected, editable, deletable, synchronised;

 private:
  static std::vector<uint64_t> Keep(const std::vector<uint64_t>& ids,
                                    const std::vector<uint64_t>& set) {
    std::vector<uint64_t> kept;
    for (const uint64_t id : ids) {
      for (const uint64_t s : set) {
        // The result follows the order of `ids`, not of `set`: ids {3, 1, 2} with set {2, 3} give
        // {3, 2}. There is no break after a match, so an id should be listed once in `set`; listed
        // twice, it is kept twice.
        if (s == id) kept.push_back(id);
      }
    }
    return kept;
  }
};

class RecordingUserListCommands final : public RecordingCommandArea<UserListCommands> {
 public:
  using RecordingCommandArea::RecordingCommandArea;
  bool IsActive() override { return active; }
  // Derived from `selected`, so it cannot disagree with the names returned below: neither an empty
  // selection nor two names count as single.
  bool IsSingleSelection() override { return selected.size() == 1; }
  std::vector<std::string> GetSelectedUserNames() override { return selected; }
  bool ReadUserPresence(const std::string& name, bool& is_present) override {
    for (const std::string& unreadable : unknown) {
      // Checked before `present`, so a name in both lists is unreadable. `is_present` is then left
      // as the caller had it.
      if (unreadable == name) return false;
    }
    // Cleared first because the loop only ever turns it on; without this, a true left by the
    // caller would survive. A name in neither list is readable and absent.
    is_present = false;
    for (const std::string& p : present) is_present = is_present || p == name;
    return true;
  }
  VAULDER_RECORD0(SignKeySelected)
  VAULDER_RECORD0(FingerprintSelected)
  VAULDER_RECORD0(SelectAllRows)

  bool active = false;
  std::vector<std::string> selected, present, unknown;
};

class RecordingChatCommands final : public RecordingCommandArea<ChatCommands> {
 public:
  using RecordingCommandArea::RecordingCommandArea;
  void StartNewChat(const std::vector<std::string>& names) override {
    // The names are joined in the order given, so the expected line must use the caller's order.
    Record("StartNewChat(" + JoinNames(names) + ")");
  }
};

#undef VAULDER_RECORD0

class RecordingSessionCommands final : public SessionCommands {
 public:
  explicit RecordingSessionCommands(CommandLog& log) : log_(log) {}
  // Written straight to the log: this double has no `during` callback and no set of enabled
  // numbers.
  void OnSessionCommand(uint32_t id) override { log_.push_back("session " + std::to_string(id)); }

 private:
  CommandLog& log_;
};

class RecordingCommandFrame final : public CommandFrame {
 public:
  explicit RecordingCommandFrame(CommandLog& log) : log_(log) {}
  // Copies the facts, so a change the test makes to `facts` shows at the next read and not in a
  // copy already taken.
  void ReadSessionFacts(SessionFacts& out) override { out = facts; }
  // Returns a reference to the field itself, so the code under test can set the flag and the test
  // can see it, or set it beforehand to play a busy frame.
  bool& BusyFlag() override { return busy; }
  bool IsCentralStarted() override { return central_started; }
  void SetActiveType(int32_t type, uint32_t filter_id) override {
    // Only logs: `filter` is not changed, so GetFilter goes on giving the test's value after a
    // switch.
    log_.push_back("SetActiveType(" + std::to_string(type) + "," + std::to_string(filter_id) + ")");
  }
  void FilterHistoryBack() override { log_.push_back("FilterHistoryBack"); }
  void FilterHistoryForward() override { log_.push_back("FilterHistoryForward"); }
  uint32_t GetFilter() override { return filter; }
  uint32_t GetNumObjIDsInFilter(uint32_t filter_id) override {
    // Keeps the lookup inside the array: 1023 is the last id read, and 1024 or above counts as
    // empty. The id is unsigned, so no lower bound is needed.
    return filter_id < 1024 ? filter_counts[filter_id] : 0;
  }
  // Exactly one filter is hidden at a time. With the default of 0 that is filter 0, so a test that
  // needs filter 0 visible must set `hidden_filter` to another id.
  bool IsFilterHidden(uint32_t filter_id) override { return filter_id == hidden_filter; }
  bool AllowEmailNotification() override { return allow_email_notification; }
  bool AllowPrint() override { return allow_print; }
  std::string GetUserName() override { return user; }
  void ShowMessage(const std::string& text) override { log_.push_back("box " + text); }

  SessionFacts facts;
  bool busy = false;
  bool central_started = true;
  uint32_t filter = 0;
  // The braces set each count to zero, so a filter is empty until the test gives it a number.
  uint32_t filter_counts[1024] = {};
  uint32_t hidden_filter = 0;
  bool allow_email_notification = true;
  bool allow_print = true;
  std::string user = "alice";

 private:
  CommandLog& log_;
};

}  // namespace vaulder_app

#endif  // APP_TESTING_RECORDING_COMMAND_TARGETS_H
