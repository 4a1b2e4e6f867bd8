// A frame, a host view and areas for the central interface that record what they are asked,
// as lines in one shared log, and answer from plain fields.
#ifndef APP_TESTING_RECORDING_CENTRAL_SEAMS_H
#define APP_TESTING_RECORDING_CENTRAL_SEAMS_H

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/shell/central/central_seams.h"
#include "app/testing/moving_secure_delete_queue.h"
#include "app/testing/recording_result_handlers.h"
#include "gui_components/testing/recording_message_target.h"

namespace vaulder_app {

using CentralLog = std::vector<std::string>;

// Stands in for the frame, the host view and the areas, so that a test can drive the central
// interface and read back what it asked for. Calls that do something append a line to a CentralLog
// the test owns; since the doubles can share one log, the order of calls across them can be
// checked. Plain questions are answered from public fields or fixed values, usually without a
// line. RecordingAreas builds the areas, leaves their ownership in `areas` and keeps raw pointers
// for the test. The log is held by reference, so it must outlive the doubles.
class RecordingCentralFrame final : public CentralFrame {
 public:
  explicit RecordingCentralFrame(CentralLog& log) : log_(log) {}
  ConnectionState GetConnectionState() override { return state; }
  bool IsLoginWorkDone() override { return login_work_done; }
  platform::MessageTarget* GetMessageTarget() override { return &target; }
  void BeginTransaction() override { log_.push_back("begin transaction"); }
  void EndTransaction() override { log_.push_back("end transaction"); }
  // Logs the text as received and drops the list of strings, so a test sees the message before
  // anything from the list is put into it.
  void SetStatusMessage(const std::string& text, const std::vector<std::string>&) override {
    log_.push_back("status " + text);
  }
  // The " close" suffix appears only when `close_after` is set. Setting `prepare_answer` to false
  // lets a test play a refused disconnect.
  bool PrepareDisconnect(bool close_after) override {
    log_.push_back(std::string("prepare disconnect") + (close_after ? " close" : ""));
    return prepare_answer;
  }
  // Only logs: `state` keeps its value, so a test that needs the frame offline afterwards must
  // change `state` itself.
  void Disconnect(bool close_after) override {
    log_.push_back(std::string("disconnect") + (close_after ? " close" : ""));
  }
  void DoUserManager(Action&) override { log_.push_back("user manager"); }
  std::string GetUserName() override { return user; }
  std::string GetOfficeName() override { return office; }
  std::string GetDataDirectory() override { return data; }
  COptions* GetCachedUserOptions() override { return nullptr; }
  COfficeOptions* GetCachedOfficeOptions() override { return cached_office; }
  void ShowMessage(const std::string& text) override { log_.push_back("box " + text); }
  bool AskYesNo(const std::string& text) override {
    log_.push_back("ask " + text);
    return yes;
  }
  // The answer is fixed at 0, with no field to change it; only the question reaches the log.
  int ConfirmSecureDelete(const std::string&, const std::string& question,
                          const std::vector<std::string>&) override {
    log_.push_back("confirm " + question);
    return 0;
  }
  bool CreateShortcut(const std::string& shortcut, const std::string& target_folder,
                      const std::string& description) override {
    log_.push_back("shortcut " + shortcut);
    // Writes a real file at the shortcut's path, replacing one already there: the description on
    // the first line, the target folder on the second. A path that cannot be opened, such as one
    // in a folder that does not exist, makes the method return false, though the log line is
    // already written.
    std::ofstream file(shortcut);
    file << description << "\n" << target_folder << "\n";
    return static_cast<bool>(file);
  }
  std::string GetDocumentsFolder() override { return documents; }
  std::string GetDesktopFolder() override { return desktop; }
  platform::FolderEncryption UseEncryptedFileSystem(const std::string& folder) override {
    log_.push_back("encrypt " + folder);
    return encryption;
  }
  std::unique_ptr<SecureDeleteQueue> MakeSecureDeleteManager(const std::string& folder,
                                                             int32_t method,
                                                             int32_t passes) override {
    // The method and the passes go no further than this line; the queue itself is built from the
    // folder alone.
    log_.push_back("manager " + std::to_string(method) + " " + std::to_string(passes));
    ++managers_made;
    return std::make_unique<MovingSecureDeleteQueue>(folder);
  }
  void FinishSecureDelete(SecureDeleteQueue& manager) override {
    log_.push_back("finish manager");
    // The cast is unchecked, so `manager` must be a queue made by MakeSecureDeleteManager. The
    // list is copied because the test reads it after the manager may be gone; a later finish
    // overwrites it.
    finished_queued = static_cast<MovingSecureDeleteQueue&>(manager).queued;
  }

  ConnectionState state = kOnline;
  bool login_work_done = true;
  bool prepare_answer = true;
  bool yes = true;
  platform::FolderEncryption encryption = platform::FolderEncryption::kEncrypted;
  std::string user = "alice", office = "Orrinvale", data, documents, desktop;
  // Not owned: a test that sets it keeps the options alive for as long as the frame may hand them
  // out.
  COfficeOptions* cached_office = nullptr;
  vaulder_gui::RecordingMessageTarget target;
  int managers_made = 0;
  std::vector<std::string> finished_queued;  // what the last manager had queued at its finish

 private:
  CentralLog& log_;
};

class RecordingHostView final : public CentralHostView {
 public:
  explicit RecordingHostView(CentralLog& log) : log_(log) {}
  void StartSession() override { log_.push_back("host start"); }
  void StopSession() override { log_.push_back("host stop"); }
  void SetActiveType(int32_t type) override { log_.push_back("host type " + std::to_string(type)); }
  // Hands out a new default state on every call; what SetFilterStateData receives is logged by its
  // filter id and not kept, so the two do not form a round trip.
  std::unique_ptr<FilterStateData> GetFilterStateData() override {
    return std::make_unique<FilterStateData>();
  }
  void SetFilterStateData(const FilterStateData& state) override {
    log_.push_back("host restore " + std::to_string(state.filter_id));
  }
  void EnableViews(bool enable) override { log_.push_back(enable ? "views on" : "views off"); }

 private:
  CentralLog& log_;
};

// An area that logs its calls under its name; `start_answer` decides its start, `on_job`
// runs inside a job (a modal dialog's nested message loop, say).
template <class Base>
class RecordingArea : public Base {
 public:
  RecordingArea(CentralLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  // The line is logged before the answer is given, so an area that refuses to start still shows
  // its attempt.
  bool Start(SessionInfo&) override {
    log_.push_back(name_ + " start");
    return start_answer;
  }
  void Stop() override { log_.push_back(name_ + " stop"); }
  // With the name "documents", filter 7 and a refresh, the line reads "documents filter 7
  // refresh"; without the refresh the last word is missing.
  void SetFilter(uint32_t filter, bool refresh) override {
    log_.push_back(name_ + " filter " + std::to_string(filter) + (refresh ? " refresh" : ""));
  }
  void UpdateStatusText() override { log_.push_back(name_ + " count"); }
  bool IsCommandEnabled(int32_t) override { return false; }

  bool start_answer = true;

 protected:
  CentralLog& log_;
  std::string name_;
};

class RecordingDocumentArea final : public RecordingArea<DocumentArea> {
 public:
  using RecordingArea::RecordingArea;
  bool ApplyPrivateDataChanges(Action& action) override {
    // Makes one default entry for each change, so three changes give three merged entries. This
    // comes before `on_merge`, which can then fill the entries by index.
    action.merged_private_data =
        std::make_shared<std::vector<vaulder_client_object_private_data_entry>>(
            action.private_data_changes.size());
    // Runs even when `merge_answer` is false. The test for an empty function matters, since
    // calling one throws std::bad_function_call.
    if (on_merge) on_merge(action);
    return merge_answer;
  }
  void RemoveInUseTempFiles(std::vector<std::string>&) override {}
  bool CanOpenFile(const std::string&, bool, const std::string&) override { return false; }
  void MoveFolderToFolder(const std::vector<std::string>& destination,
                          const std::vector<std::string>& source) override {
    // The destination is the first parameter but the last in the line: source {"a", "b"} and
    // destination {"c"} log "documents move a\b to c".
    log_.push_back(name_ + " move " + Joined(source) + " to " + Joined(destination));
  }
  void DragFolderToDesktop(const std::vector<std::string>& path) override {
    log_.push_back(name_ + " drag " + Joined(path) + " to the desktop");
  }
  void RunJob(int32_t type, Action& action) override {
    // Logged before `on_job` runs, so lines caused from inside the job follow the job's own line.
    // The action is passed by reference, which lets the callback fill in results.
    log_.push_back(name_ + " job " + std::to_string(type));
    if (on_job) on_job(action);
  }
  bool merge_answer = true;
  std::function<void(Action&)> on_job;
  // Fills the merged entries as the documents area would (the merge itself is the area's).
  std::function<void(Action&)> on_merge;

 private:
  static std::string Joined(const std::vector<std::string>& names) {
    std::string path;
    // The separator depends on what has been built so far, not on the index, so an empty leading
    // name adds nothing: {"", "a"} gives "a".
    for (const std::string& name : names) path += (path.empty() ? "" : "\\") + name;
    return path;
  }
};

class RecordingMessageArea final : public RecordingArea<MessageArea> {
 public:
  using RecordingArea::RecordingArea;
  // Refuses the changes and leaves the action untouched, unlike the documents area, which prepares
  // merged entries.
  bool ApplyPrivateDataChanges(Action&) override { return false; }
  void RunJob(int32_t type, Action&) override {
    log_.push_back(name_ + " job " + std::to_string(type));
  }
  bool RestoreComposeMessages() override {
    log_.push_back(name_ + " restore compose");
    return restore_answer;
  }
  void DoLockout(bool locked) override { log_.push_back(name_ + (locked ? " lock" : " unlock")); }
  bool restore_answer = true;
};

class RecordingChatArea final : public RecordingArea<ChatArea> {
 public:
  using RecordingArea::RecordingArea;
  void DoLockout(bool locked) override { log_.push_back(name_ + (locked ? " lock" : " unlock")); }
};

// The users area of RecordingAreas, which also stands in for every part's results (recorded in
// a log of their own, so that they do not change what a test reads from the shared one) until a
// test registers its own.
class RecordingUsersArea final : public RecordingArea<CentralArea> {
 public:
  using RecordingArea<CentralArea>::RecordingArea;
  // Declared before `results`, which takes a reference to it: members are built in this order and
  // destroyed in reverse, so the log exists for the handlers' whole life.
  CentralLog results_log;
  RecordingResultHandlers results{results_log};
};

// The five areas, each logging under its name; the pointers stay valid while the central
// interface that owns them lives.
struct RecordingAreas {
  explicit RecordingAreas(CentralLog& log) {
    auto make = [&](const char* name) {
      return std::make_unique<RecordingArea<CentralArea>>(log, name);
    };
    auto backup_area = make("backup");
    auto users_area = std::make_unique<RecordingUsersArea>(log, "users");
    // The handlers live inside the users area on the heap, so moving its unique_ptr below does not
    // change their address.
    users_area->results.RegisterWith(areas.results);
    auto documents_area = std::make_unique<RecordingDocumentArea>(log, "documents");
    auto messages_area = std::make_unique<RecordingMessageArea>(log, "messages");
    auto chat_area = std::make_unique<RecordingChatArea>(log, "chat");
    // The raw pointers must be taken before the moves, which leave the local unique_ptrs null.
    backup = backup_area.get();
    users = users_area.get();
    documents = documents_area.get();
    messages = messages_area.get();
    chat = chat_area.get();
    areas.backup = std::move(backup_area);
    areas.users = std::move(users_area);
    areas.documents = std::move(documents_area);
    areas.messages = std::move(messages_area);
    areas.chat = std::move(chat_area);
  }
  // Owns the areas until a test moves it into the central interface; the pointers below own
  // nothing.
  CentralAreas areas;
  RecordingArea<CentralArea>* backup;
  // Typed as the plain area, so the users area's `results` and `results_log` cannot be reached
  // through it without a cast.
  RecordingArea<CentralArea>* users;
  RecordingDocumentArea* documents;
  RecordingMessageArea* messages;
  RecordingChatArea* chat;
};

}  // namespace vaulder_app

#endif  // APP_TESTING_RECORDING_CENTRAL_SEAMS_H
