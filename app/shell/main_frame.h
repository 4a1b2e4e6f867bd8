// CMainFrame: the client's one top-level window. It owns the working connection profile, the
// engine client (through the engine port) and the central interface; it starts the first
// Connect by itself, follows the session (splash view or host view, title, status bar), turns
// the engine's events into status lines, message boxes and results for the central interface,
// completes the login, and closes only through an orderly disconnect.
//
// The log's critical section (vaulder::InitializeLog, the program's first step) exists before
// a frame is made. Everything here runs on the GUI thread. Other threads reach the frame only
// through posted messages (its message target): the engine's events (3025 + code), the pump (2034),
// the secure-delete manager's state (4025 to 4030) and the frame's own Connect and close.
//
// The implementation is split by topic: main_frame.cpp (creation, first showing, timers,
// placement, closing, popups, the inter-office hand-over), main_frame_session.cpp (connect,
// offline session, disconnect, user data), main_frame_events.cpp (engine events, login
// completion, gauges, pump, secure-delete state) and main_frame_status.cpp (user status,
// title, status messages).
#ifndef APP_SHELL_MAIN_FRAME_H
#define APP_SHELL_MAIN_FRAME_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/shell/central/central_result_seams.h"
#include "app/shell/central/central_seams.h"
#include "app/shell/connection/connection_parameters.h"
#include "app/shell/main_frame_rules.h"
#include "engine/secure/clear_buffer.h"
#include "gui_components/frame/vaulder_frame_wnd.h"
#include "gui_components/popups/popup_registry.h"

class CClientStatusBar;
class COfficeOptions;
class COptions;
class CSecureDeleteFlushDialog;
class QCloseEvent;
class QEvent;
class QPoint;
class QResizeEvent;
class QTimerEvent;
class SecureWipePRNG;
class vaulder_client_notification_data;

namespace platform {
class ProfileSettings;
}
namespace vaulder_gui {
class CTaskbarNotifier;
class ObjectMessageTarget;
}  // namespace vaulder_gui

namespace vaulder_app {

class CCentralInterface;
class CHostSplashView;
class CHostView;
class HostTreeCentral;
class CMainFrame;
class FrameCommandHub;

// The frame's window messages.
enum FrameMessage : uint32_t {
  kLogPaneMessage = 1025,
  kPumpMessage = 2034,
  kEngineEventBase = 3025,  // + engine event code 0..51
  kSecureDeleteIdle = 4025,
  kSecureDeleteWorking = 4026,
  kSecureDeleteError = 4027,
  kSecureDeletePrivilege = 4028,
  kSecureDeleteFlushProgress = 4029,
  kSecureDeleteFlushFinished = 4030,
  kCommandMessage = 0x0111,  // a menu command; the first parameter is its id
};

// The frame's own command ids.
enum FrameCommand : int32_t {
  kCommandConnect = kIdConnect,
  kCommandDisconnect = kIdDisconnect,
};

// The login-time checks the login completion runs after every online login (and again after
// every successful request while they have not finished). DoLoginTimeChecks answers true when a
// step was started (its actions are queued) or every check passed, in which case it has set
// the frame's login-work-complete flag; false when the checks stopped (and, where the checks
// say so, ended the session).
class LoginTimeChecks {
 public:
  virtual ~LoginTimeChecks() = default;
  virtual bool DoLoginTimeChecks(CMainFrame& frame) = 0;
};

// What the frame shows modally, behind a seam: tests answer the connect dialog themselves
// and let the rest run for real. Each returns the dialog's result (kPopupKilled -2 when the
// popup registry killed it).
class FrameDialogs {
 public:
  virtual ~FrameDialogs() = default;
  // The connect dialog on the working profile: QDialog::Accepted or Rejected.
  virtual int RunConnectDialog(connection_parameters& profile, QWidget* frame);
  // A security warning (CWarningDlg) of that kind over the frame.
  virtual int ShowWarning(int kind, QWidget* frame);
  // 1 "Update Now".
  virtual int RunInvalidVersionDialog(SessionPort& engine, QWidget* frame);
  virtual int RunUpdateVersionDialog(SessionPort& engine, QWidget* frame);
};

// What the program's parts do for the frame: the program (ProgramFrame) implements each,
// and the frame takes it at its construction, so that none of them can be missing. The parts
// are made once the frame exists; the frame calls none of these before its first showing
// (MakeAreas is that showing's first call).
class FrameParts {
 public:
  virtual ~FrameParts() = default;
  // The five areas of the central interface, made at the first showing, each with its part
  // of the results and notifications registered.
  virtual CentralAreas MakeAreas() = 0;
  // The central interface's work after the login-time checks (document resume, unsent
  // messages, backup downloads, pending chat logs); false ends the session.
  virtual bool PostLoginWork() = 0;
  // The last word of the first disconnect step online: the documents agree to the disconnect
  // and the chat logs are saved.
  virtual bool CanDisconnect() = 0;
  // An accepted inter-office hand-over (the receiving side of the copy).
  virtual void ReceiveInterOfficeExport(const std::string& sender,
                                        const std::vector<uint8_t>& data) = 0;
  // The frame's commands whose handlers live beside it (lockout, account, policy, key
  // recovery, About, Exit).
  virtual void OnSessionCommand(uint32_t id) = 0;
  // The user-manager command of an action (the account commands).
  virtual void DoUserManager(Action& action) = 0;
  // The tray icon's and the balloons' messages (2025 to 2033).
  virtual void OnNotifierMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
  // The session's display changed (the tray icon follows it).
  virtual void OnSessionDisplayChanged() = 0;
  // Timer 0 (30 s): the inactivity lockout's check.
  virtual void OnInactivityTimer() = 0;
  // Timer 1 (60 s): the backup jobs' schedule.
  virtual void OnBackupScheduleTimer() = 0;
};

// What the frame is built with besides its parts. Defaults: the application profile, a new
// engine client, the real dialogs, the steady clock. The login-time checks have no default.
struct MainFrameSetup {
  platform::ProfileSettings* settings = nullptr;
  // The engine client the frame owns; none: a new one (MakeEnginePort).
  std::unique_ptr<EnginePort> engine;
  FrameDialogs* dialogs = nullptr;  // not owned
  // Required (the program's: FrameLoginChecks over its prompts).
  std::unique_ptr<LoginTimeChecks> login_checks;
  // The milliseconds clock of the gauges and the connect time; none: the steady clock.
  std::function<uint32_t()> tick;
  // Post Connect to itself at creation, as the program does.
  bool connect_at_start = true;
};

class CMainFrame : public vaulder_gui::VaulderFrameWnd, public CentralFrame {
 public:
  // `parts` must outlive the frame.
  CMainFrame(MainFrameSetup setup, FrameParts& parts);
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // ---- Creation, first showing, closing (main_frame.cpp) ----
  // The first call restores the placement, makes the central interface and starts the
  // timers; later calls only show the window with `show`.
  void FirstShow(int32_t show = kShow);
  // The only way the frame closes: saves the placement and posts the close. No session may be
  // open (a broken invariant otherwise).
  void DoClose();
  bool IsClosing() const { return closing_; }
  // The window's close request (WM_CLOSE) and the desktop session's end question
  // (WM_QUERYENDSESSION: true allows the end now).
  void OnClose();
  bool OnQueryEndSession();
  void KillAllPopups();
  vaulder_gui::PopupRegistry& Popups() { return popups_; }
  void ShowNotifierPopup(const std::string& text, uint32_t click_message, uint32_t dismiss_message,
                         int64_t first, int64_t second);
  // The registered message: 1 when this instance takes an inter-office export, else 0.
  int OnAcceptInterOfficeExportQuery();
  // The copied data of another instance: handed on under the same conditions (1), else
  // ignored (0).
  int OnInterOfficeHandOver(const std::string& sender, const std::vector<uint8_t>& data);
  // Timer 0 (30 s) and 1 (60 s); the parts' inactivity check and backup schedule run on them.
  bool TimerRunning(int timer) const;

  // ---- Session (main_frame_session.cpp) ----
  bool IsOnline(bool require_ready);
  bool IsOffline(bool require_ready);
  bool IsSessionOpen(bool require_ready);
  void OnConnect();
  void OnDisconnect();
  void BeginTransaction(const std::string& text);
  void EndTransaction(const std::string& text);
  // False (logged) when the records cannot be read: the session must not go on.
  bool RefreshUserData();

  // ---- Engine events and login (main_frame_events.cpp) ----
  // One posted message, as the message loop delivers it; answers what the handler returns.
  intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

  // ---- Status and title (main_frame_status.cpp) ----
  void ChangeUserStatus(const std::string& text, bool urgent);
  // A status command (IsStatusCommand).
  void OnStatusCommand(int32_t command);
  void SetStatusMessage(const std::string& text, const std::vector<std::string>& lines) override;
  void SetStatusCountText(const std::string& text);
  const std::string& CurrentStatus() const { return current_status_; }
  const std::string& PreviousStatus() const { return previous_status_; }
  // The session's display changed: the parts follow it (the tray icon).
  void SessionDisplayChanged() { parts_.OnSessionDisplayChanged(); }

  // ---- State the other parts of the frame use ----
  EnginePort& Engine() { return *engine_; }
  CCentralInterface* Central() { return central_.get(); }
  CHostView* HostView() { return host_view_; }
  CHostSplashView* SplashView() { return splash_; }
  CClientStatusBar* StatusBar() { return status_bar_; }
  connection_parameters& Profile() { return profile_; }
  FrameDialogs& Dialogs() { return *dialogs_; }
  platform::ProfileSettings& Settings() { return *settings_; }
  bool& BusyFlag() { return busy_; }
  bool IsBusy() const { return busy_; }
  bool IsLockedOut() const { return locked_out_; }
  void SetLockedOut(bool locked_out) { locked_out_ = locked_out; }
  bool IsWaitingForServer() const { return waiting_for_server_; }
  // Connect is opening the local database on a helper thread (the window answers meanwhile).
  bool IsOpeningDatabase() const { return opening_database_; }
  bool IsTransactionInProgress() const { return transaction_; }
  bool IsDisconnectRequested() const { return disconnect_requested_; }
  bool IsLoginWorkComplete() const { return login_work_complete_; }
  void SetLoginWorkComplete(bool complete) { login_work_complete_ = complete; }
  // Actions held back while the login-time checks run; queued by the login continuation.
  std::vector<std::unique_ptr<Action>>& DeferredActions() { return deferred_actions_; }
  COptions& GetUserOptions();
  COfficeOptions& GetOfficeOptions();
  const ClearBuffer& GetOfficeOptionsSignature() const { return office_signature_; }
  int32_t GetSecurityOfficerLevel() const { return security_officer_level_; }
  std::string GetFullName() const { return full_name_; }
  std::string GetEmailAddress() const { return email_; }

  // ---- CentralFrame ----
  ConnectionState GetConnectionState() override { return state_; }
  bool IsLoginWorkDone() override { return login_work_complete_; }
  platform::MessageTarget* GetMessageTarget() override;
  void BeginTransaction() override { BeginTransaction(std::string()); }
  void EndTransaction() override { EndTransaction(std::string()); }
  bool PrepareDisconnect(bool close_after) override;
  void Disconnect(bool close_after) override;
  void DoUserManager(Action& action) override;
  std::string GetUserName() override { return user_name_; }
  std::string GetOfficeName() override { return office_name_; }
  std::string GetDataDirectory() override { return profile_.data_directory; }
  COptions* GetCachedUserOptions() override { return user_options_.get(); }
  COfficeOptions* GetCachedOfficeOptions() override { return office_options_.get(); }
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  int ConfirmSecureDelete(const std::string& title, const std::string& question,
                          const std::vector<std::string>& paths) override;
  bool CreateShortcut(const std::string& shortcut, const std::string& target,
                      const std::string& description) override;
  std::string GetDocumentsFolder() override;
  std::string GetDesktopFolder() override;
  platform::FolderEncryption UseEncryptedFileSystem(const std::string& folder) override;
  std::unique_ptr<SecureDeleteQueue> MakeSecureDeleteManager(const std::string& wipe_folder,
                                                             int32_t method,
                                                             int32_t passes) override;
  void FinishSecureDelete(SecureDeleteQueue& manager) override;

  // The menus, toolbar, accelerators, command handlers and input routing (shell/commands/).
  FrameCommandHub* Commands() { return commands_.get(); }

 protected:
  void customEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class FrameResultsImpl;
  class TreeCentral;

  // The frame's own steps, reached only from its parts (main_frame*.cpp).
  bool CanAcceptInterOfficeExport();
  void SetOffline();
  void SetLoggedIn();
  void SetDisconnected();
  void ClearUserData();
  void OnDcnLoginComplete(int32_t parameter, int32_t data_id);
  void OnDcnRequestSucceeded(int32_t parameter, int32_t data_id);
  void OnDcnRequestFailed(int32_t parameter, int32_t data_id);
  // Runs the setup's login-time checks.
  bool DoLoginTimeChecks();
  // The post-login continuation: post-login work, deferred actions, status "Online".
  void ContinueAfterLoginChecks(bool status_first);
  void SetStatusMenuChecks(const std::string& text);
  // The status menu's item of `command` shows a check or none.
  void CheckStatusItem(int32_t command, bool checked);
  // The status bar's connection pane was clicked: the status menu at that screen point.
  void ShowStatusPopupMenu(const QPoint& point);
  void SetWindowTitle(const std::string& user_name, const std::string& office_name);
  void CreateChildren();
  void CreateCommands();
  void ShowHostView(bool show);
  void EnableViews(bool enable);
  void ShowOnlineState();
  void FailureEnding(const std::string& text);
  void OnConnectionEnded(bool unasked);
  // "Unable to connect to Vaulder server at host:port..." with the system's reason.
  void ShowConnectFailure();
  void OnEngineEvent(int32_t code, int32_t parameter, int32_t data_id);
  void OnByteGauge(int32_t code, uintptr_t parameter, intptr_t total);
  void OnBackgroundGauge(int32_t value);
  void OnSecureDeleteState(uint32_t message, uintptr_t parameter);
  void OnPumpActions();
  void SavePlacement();
  void ReplaceFlushDialog();
  void ShowLogLine(const std::string& line);
  // A line for the log pane only while "Show Debug Messages" is on.
  void DebugLog(const std::string& line);
  uint32_t Now();

  MainFrameSetup setup_;
  FrameParts& parts_;
  platform::ProfileSettings* settings_;
  std::unique_ptr<FrameDialogs> own_dialogs_;
  FrameDialogs* dialogs_;
  vaulder_gui::PopupRegistry popups_;
  vaulder_gui::PopupRegistry* previous_popups_ = nullptr;  // restored at destruction
  std::unique_ptr<vaulder_gui::ObjectMessageTarget> target_;

  CHostSplashView* splash_ = nullptr;
  CHostView* host_view_ = nullptr;
  CClientStatusBar* status_bar_ = nullptr;

  connection_parameters profile_;
  std::unique_ptr<EnginePort> engine_;
  std::unique_ptr<FrameResultsImpl> frame_results_;
  std::unique_ptr<TreeCentral> tree_central_;
  std::unique_ptr<CCentralInterface> central_;
  std::unique_ptr<FrameCommandHub> commands_;

  ConnectionState state_ = kDisconnected;
  uint32_t connect_start_tick_ = 0;
  bool closing_ = false;
  bool waiting_for_server_ = false;
  bool opening_database_ = false;
  bool first_show_pending_ = true;
  bool busy_ = false;
  bool disconnect_requested_ = false;
  bool transaction_ = false;
  bool locked_out_ = false;
  bool login_work_complete_ = false;
  bool close_after_disconnect_ = false;
  // The attempt to connect failed and said so: the end of that attempt's connection that
  // follows is not reported a second time.
  bool connect_failure_shown_ = false;
  bool key_generation_warning_pending_ = false;
  bool newer_version_notice_pending_ = false;
  bool login_checks_running_ = false;

  std::string user_name_, office_name_, full_name_, email_;
  int32_t security_officer_level_ = -1;
  std::unique_ptr<COptions> user_options_;
  std::unique_ptr<COfficeOptions> office_options_;
  ClearBuffer office_signature_;

  std::string current_status_, previous_status_;
  std::vector<std::unique_ptr<Action>> deferred_actions_;
  std::unique_ptr<CSecureDeleteFlushDialog> flush_dialog_;
  std::unique_ptr<SecureWipePRNG> wipe_generator_;
  std::unique_ptr<vaulder_gui::CTaskbarNotifier> notifier_;

  GaugeThrottle sent_gauge_{true};
  GaugeThrottle received_gauge_{true};
  GaugeThrottle background_gauge_{false};
  int secure_delete_animation_ = -1;

  int inactivity_timer_ = 0;
  int backup_timer_ = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_MAIN_FRAME_H
