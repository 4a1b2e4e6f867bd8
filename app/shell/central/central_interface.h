// CCentralInterface: the one broker between the main frame, the host views, the engine
// client and the areas. It serialises the user's work through one action queue and a pump
// that makes at most one request current, owns the session-wide resources that need the
// logged-in user (folders, wipe generator, secure-delete manager, working-folder shortcuts)
// and switches the shown area and filter with a Back/Forward history.
//
// GUI thread. The session-ending flag is the one member another thread writes (the engine's
// store-all-states work); it is atomic. The queue and the request map have no lock: the end
// of a connection hands their clearing to the GUI thread.
#ifndef APP_SHELL_CENTRAL_CENTRAL_INTERFACE_H
#define APP_SHELL_CENTRAL_CENTRAL_INTERFACE_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/action.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/action_queue.h"
#include "app/shell/central/central_result_seams.h"
#include "app/shell/central/central_seams.h"
#include "app/shell/central/session_folders.h"
#include "app/shell/trees/host_tree_central.h"
#include "gui_components/warnings/warning_options.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace platform {
class ProfileSettings;
}

namespace vaulder_app {

class EnginePort;

// The areas by ActiveType.
enum ActiveType : int32_t {
  kActiveDocuments = 1,
  kActiveMessages = 2,
  kActiveBackupJobs = 3,
  kActiveUsers = 4,
};

class CCentralInterface final : public vaulder_gui::WarningCentral,
                                public HostTreeCentral,
                                private vaulder_gui::WarningOfficePolicy,
                                private vaulder_gui::WarningUserOptions,
                                private SessionFolderHost {
 public:
  // Reads "Active Type" from `settings` (section "Main Window Settings"; may be none) and
  // publishes itself as the one central interface.
  CCentralInterface(CentralAreas areas, platform::ProfileSettings* settings);
  ~CCentralInterface() override;
  CCentralInterface(const CCentralInterface&) = delete;
  CCentralInterface& operator=(const CCentralInterface&) = delete;

  // The one central interface, or none.
  static CCentralInterface* Get();

  // The engine port also holds the result records the dispatch reads.
  void Initialize(CentralHostView* host, CentralFrame* frame, EnginePort* engine);
  // Where each part's results and notifications go: registered with the areas when the program
  // is assembled (CentralAreas::results); tests register their own parts here.
  ResultRegistry& Results() { return areas_.results; }

  // ---- Results and notifications (GUI thread) ----
  // Handled in arrival order; a call made while an outer call drains (a handler's dialog ran
  // a nested message loop) only appends.
  void ServerRequestResponse(int32_t kind, int32_t request_id, int32_t data_id);
  void ServerNotification(int32_t kind, int32_t parameter, int32_t data_id);
  // Milliseconds of a monotonic clock, for transfer durations and progress throttling.
  void SetTickSourceForTesting(std::function<uint32_t()> tick) { tick_ = std::move(tick); }
  // The end of a connection: the session-ending flag, the cleared actions, then every
  // area's state (chat, messages, backup, documents).
  void StoreAllStates(bool connection_lost);
  bool Start(SessionInfo* session);
  void Stop();
  // The areas' post-login work (the message area reopens its unsent compose windows); false
  // ends the session.
  bool ResumeSession();
  // Locks or unlocks the message windows with the frame.
  void DoLockout(bool locked);
  bool IsStarted() const { return started_; }

  // ---- Queue and pump ----
  // Queues the action after the unique-kind and same-objects rules. A second action of a
  // unique kind, or a second metadata or share-list change for objects already waiting, is
  // refused like a failed request ("%s failed.", its group cancelled, the action deleted):
  // false.
  bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail);
  void PostPumpActions();
  int32_t NewActionGroupId() { return queue_.NewGroupId(); }
  void CancelActionGroup(int32_t group_id) { queue_.RemoveGroup(group_id); }
  void UpdateUserOptions(std::unique_ptr<COptions> options, int32_t group_id);
  void QueueDisconnect(bool close_after, int32_t group_id);
  void PumpActionsMessageHandler();
  // Deletes the current action, every queued action and every running transfer's action.
  void ClearAllActions();
  ActionQueue& Queue() { return queue_; }
  // The actions whose transfers run, by request id.
  std::map<int32_t, std::unique_ptr<Action>>& RequestMap() { return request_map_; }

  // The request maker: true when the engine client took the request (the action is then
  // current); false, the action still the caller's, otherwise.
  bool MakeRequest(std::unique_ptr<Action>& action);

  // The end of a connection: from now on nothing is sent.
  void SetSessionEnding() { session_ending_ = true; }
  bool IsSessionEnding() const { return session_ending_; }
  bool IsOnline(bool require_ready);

  // ---- Areas and filters ----
  int32_t GetActiveType() const override { return active_type_; }
  void SetActiveType(int32_t type, uint32_t filter_id);
  // The filter the user chose in the filter tree, or one the program shows.
  void SetFilter(uint32_t filter_id) override;
  uint32_t GetFilter() const;
  void UpdateStatusMessage();
  // The filter tree and the list host's views, as a whole: the frame disables them while it
  // disconnects and enables them again when a transaction ends.
  void EnableViews();
  void DisableViews();
  // A line for the log pane while "Show Debug Messages" is "true" (read once, at the first
  // line, and kept for the rest of the run).
  void DebugLog(const std::string& text);
  // "Show Debug Messages" of "Main Window Settings", read once on first use.
  bool ShowsDebugMessages();
  void PreUpdateFilterHistory();
  void PostUpdateFilterHistory();
  void FilterHistoryBack();
  void FilterHistoryForward();
  // The history's filter ids and the current position (-1 when empty).
  std::vector<uint32_t> GetFilterHistory() const;
  int32_t GetFilterHistoryPosition() const { return history_position_; }
  int32_t GetFilterHistoryCount() const { return static_cast<int32_t>(history_.size()); }
  bool IsAreaActive(int32_t type) const { return area_state_[AreaIndex(type)].active; }
  bool IsAreaStarted(int32_t type) const { return area_state_[AreaIndex(type)].started; }
  uint32_t GetAreaFilter(int32_t type) const { return area_state_[AreaIndex(type)].filter; }

  // ---- Session values ----
  COptions& GetCurrentUserOptions();
  COfficeOptions& GetCurrentOfficeOptions();
  std::string GetUserName() override;
  std::string GetOfficeName() override;
  std::string GetDataDirectory() override;
  void GetAllUserNames(std::vector<std::string>& names);
  const std::vector<std::string>& GetShortcutPaths() const { return shortcut_paths_; }
  int32_t GetWipeMethod() const { return wipe_method_; }
  int32_t GetWipePasses() const { return wipe_passes_; }
  SessionFolders& Folders() { return folders_; }
  SecureDeleteQueue* GetSecureDeleteQueue() override { return secure_delete_.get(); }

  // ---- HostTreeCentral: the filter tree ----
  uint32_t GetCurrentFilter() const override { return GetFilter(); }
  // The user options in use (GetCurrentUserOptions).
  const COptions* GetFilterOptions() override;
  // A folder renamed or dragged onto another: the documents area moves its documents.
  void MoveFolderToFolder(const QStringList& destination, const QStringList& source) override;
  // A folder dragged out of the program: the documents area hands it to the desktop's drag.
  void DragFolderToDesktop(const QStringList& path) override;
  // Posted to the frame's window as a menu command (kFrameCommandMessage).
  void SendFrameCommand(uint16_t command_id) override;

  // ---- vaulder_gui::WarningCentral ----
  const vaulder_gui::WarningOfficePolicy& GetOfficeOptions() override { return *this; }
  vaulder_gui::WarningUserOptions& GetUserOptions() override { return *this; }
  bool IsOnlineSessionReady() override { return IsOnline(true); }
  bool StatesStored() override { return session_ending_; }

  static const char* ActionTypeToName(int32_t type);

 private:
  struct AreaState {
    bool active = false;
    bool started = false;
    uint32_t filter = 0;
  };
  static size_t AreaIndex(int32_t type);
  CentralArea& Area(int32_t type);
  static int32_t AreaOfFilter(uint32_t filter_id);

  void RefuseAction(std::unique_ptr<Action> action);
  void RunJob(Action& action, std::unique_ptr<Action>& owned);
  void RunRequestAction(std::unique_ptr<Action> action);
  bool SendRequest(Action& action);
  bool SendVersionRequest(Action& action);
  bool CheckObjectTimestamps(const std::vector<uint64_t>& ids,
                             const std::vector<int64_t>& timestamps, const char* log_line);
  bool CheckCurrentUserTimestamp(const Action& action);
  void MakeShortcuts();

  struct ResponseInfo {
    int32_t kind, request_id, data_id;
  };
  struct NotificationInfo {
    int32_t kind, parameter, data_id;
  };
  // One response, in its steps: the record and the session, the action it answers, the
  // transaction display, then the kind's handling.
  struct Response;
  void ServerRequestResponseHelper(const ResponseInfo& info);
  // The object's type from its summary; false when it cannot be read.
  bool GetObjectType(uint64_t object_id, uint32_t& type);
  // The newest version's upload as the object's summary holds it after the merge of another
  // member's change: the uploader's progress (0 to 1) and whether the version is complete;
  // false when the summary cannot be read.
  bool GetUploadState(uint64_t object_id, double& progress, bool& complete);
  bool TakeResponseRecord(const ResponseInfo& info,
                          std::unique_ptr<vaulder_client_request_data>& record);
  bool IsSessionOpenForResults();
  void FindResponseAction(Response& response);
  void EndTransactionDisplay(const Response& response);
  void HandleFailure(Response& response);
  void HandleDuplicateName(Response& response);
  void HandleUserManagerReply(Response& response);
  void HandleUploadResponse(Response& response);
  void HandleDownloadResponse(Response& response);
  // A request's success, by the action's kind of work.
  void HandleSuccess(Action& action, vaulder_client_request_data* record,
                     const std::vector<uint64_t>& ids);
  bool HandleAccountSuccess(Action& action, vaulder_client_request_data* record,
                            const std::vector<uint64_t>& ids);
  void HandleManageUsersSuccess(Action& action, const std::vector<uint64_t>& ids);
  void HandleCreateSuccess(Action& action, vaulder_client_request_data* record,
                           const std::vector<uint64_t>& ids);
  bool HandleObjectSuccess(Action& action, vaulder_client_request_data* record,
                           const std::vector<uint64_t>& ids);
  void RefreshRelatedDocuments(const vaulder_client_request_data* record);
  void ServerNotificationHelper(const NotificationInfo& info);
  bool ThrottleProgress(Action& action, const vaulder_client_request_data& record);
  void ShowDurationStatus(Action& action);
  void SendNewUserMail(Action& action);
  void ObjectsCreatedNotification(const vaulder_client_notification_data& record,
                                  const std::vector<uint64_t>& ids);
  void ObjectsModifiedNotification(const vaulder_client_notification_data& record,
                                   const std::vector<uint64_t>& ids);
  void Popup(PopupKind kind, const std::string& text, int64_t first, int64_t second);
  uint32_t Now() const;

  // WarningOfficePolicy and WarningUserOptions over the options in use.
  bool AllowSuppression() const override;
  bool DisplayLoginWarning() const override;
  std::optional<std::string> CustomWarningText(int kind) const override;
  bool GetShowWarning(int kind) const override;
  void SetShowWarning(int kind, bool show) override;

  // SessionFolderHost.
  SecureWipePRNG& GetWipeGenerator() override { return wipe_generator_; }
  void RemoveInUseTempFiles(std::vector<std::string>& files) override;
  bool AskToCloseFile(const std::string& path, const std::string& reason) override;
  int ConfirmSecureDelete(const std::string& title, const std::string& question,
                          const std::vector<std::string>& paths) override;
  void ShowMessage(const std::string& text) override;

  CentralAreas areas_;
  platform::ProfileSettings* settings_;
  CentralHostView* host_ = nullptr;
  CentralFrame* frame_ = nullptr;
  EnginePort* engine_ = nullptr;
  bool started_ = false;
  int32_t active_type_ = kActiveDocuments;
  AreaState area_state_[4];
  COptions own_user_options_;
  COfficeOptions own_office_options_;
  int32_t wipe_method_ = -1;
  int32_t wipe_passes_ = -1;
  std::vector<std::string> shortcut_paths_;
  ActionQueue queue_;
  std::map<int32_t, std::unique_ptr<Action>> request_map_;
  SecureWipePRNG wipe_generator_;
  std::unique_ptr<SecureDeleteQueue> secure_delete_;
  std::vector<std::unique_ptr<FilterStateData>> history_;
  int32_t history_position_ = -1;
  bool navigating_ = false;
  std::atomic<bool> session_ending_{false};
  std::vector<int32_t> running_groups_;
  OpenFileProbe probe_;
  std::deque<ResponseInfo> responses_;
  std::deque<NotificationInfo> notifications_;
  std::unordered_map<uint64_t, uint32_t> progress_map_;  // object id -> tick last shown
  std::function<uint32_t()> tick_;
  std::optional<bool> show_debug_;
  SessionFolders folders_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_CENTRAL_INTERFACE_H
