// The main frame's session: Connect, the offline session, the two disconnect steps, the
// display that follows the session and the cached user data.
#include <QApplication>
#include <QDialog>
#include <cstdlib>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_session_info.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/host/host_splash_view.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/session/off_gui_thread.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/log_file.h"
#include "engine/records/user.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_kinds.h"

namespace vaulder_app {

namespace {

// The wait cursor of a handler, ended on every way out.
class WaitCursor {
 public:
  // Qt keeps override cursors on a stack, so this one set needs exactly one restore; a missing
  // restore leaves the wait cursor on the whole application.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { End(); }
  // Handlers call this before a message box or dialog, so the user is not asked something under a
  // wait cursor. The flag makes the destructor's later call do nothing.
  void End() {
    if (!ended_) QApplication::restoreOverrideCursor();
    ended_ = true;
  }

 private:
  bool ended_ = false;
};

// The C library's decimal rule: leading digits, none gives 0.
int32_t DecimalValue(const std::string& text) { return std::atoi(text.c_str()); }

// Both passwords go in as addresses inside the profile, not as copies: the profile must outlive
// the settings, and its passwords must stay filled until the engine has finished opening.
EngineConnectionSettings ToEngineSettings(const connection_parameters& profile) {
  EngineConnectionSettings settings;
  settings.proxy_type = profile.proxy_type;
  settings.proxy_host = profile.proxy_server_host;
  // By the atoi rule "8080" gives 8080, "80x" gives 80 and an empty text gives 0.
  settings.proxy_port = DecimalValue(profile.proxy_server_port);
  settings.proxy_user = profile.proxy_user_name;
  settings.proxy_password = &profile.proxy_password;
  settings.server_host =
      profile.use_internet_server ? profile.internet_server_host : profile.intranet_server_host;
  settings.server_port = DecimalValue(profile.server_port);
  settings.keep_alive_seconds = DecimalValue(profile.keep_alive_timeout);
  settings.data_directory = profile.data_directory;
  settings.reset_local_database = profile.reset_local_database;
  settings.user_name = profile.user_name;
  settings.office_name = profile.office_name;
  settings.password = &profile.password;
  return settings;
}

constexpr const char* kDisconnectWarningTitle = "Vaulder - Disconnect Warning";

// Only an explicit Yes returns true; any other way of ending the box counts as a refusal.
bool AskWarning(QWidget* owner, const char* title, const char* text) {
  return vaulder_gui::MessageBoxes().Show(owner, title, text, QMessageBox::Warning,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

// Without require_ready only the frame's own state counts; with it the engine must also confirm a
// ready session of this kind. While connecting, state_ is kConnecting and both forms answer false.
bool CMainFrame::IsOnline(bool require_ready) {
  if (state_ != kOnline) return false;
  return !require_ready || (engine_->is_session_ready() && engine_->is_online_session());
}

bool CMainFrame::IsOffline(bool require_ready) {
  if (state_ != kOffline) return false;
  return !require_ready || (engine_->is_session_ready() && engine_->is_offline_session());
}

bool CMainFrame::IsSessionOpen(bool require_ready) {
  return IsOnline(require_ready) || IsOffline(require_ready);
}

// Each pass of the loop is one attempt with the profile the dialog filled in. Only a failed
// offline start asks again and goes round; every other path leaves the loop. A killed dialog ends
// it without touching the session or its display.
void CMainFrame::OnConnect() {
  AccessControl guard(&busy_);
  // The dialogs and message boxes below run their own event loops, so another command can arrive
  // while this handler is still on the stack; it is turned away here.
  if (guard.WasSet()) return;
  if (locked_out_ || (central_ != nullptr && central_->IsOnline(false)) || state_ == kOffline ||
      waiting_for_server_) {
    return;
  }
  int result = dialogs_->RunConnectDialog(profile_, this);
  while (result != vaulder_gui::kPopupKilled) {
    WaitCursor wait;
    if (result != QDialog::Accepted) {
      SetDisconnected();
      break;
    }
    connect_start_tick_ = Now();
    if (!vaulder::OpenLogFile(profile_.data_directory)) {
      wait.End();
      ShowMessage("Failed to open log file.");
      break;
    }
    // Opening a local database that is there already reads every record it holds (damage is
    // found at the open, not at some later read): at tens of thousands of documents that
    // takes longer than a window may stand still, so the GUI thread answers the window
    // meanwhile, holding the user's input back. The wait for the last connection's thread
    // goes first, here: it runs that thread's hand-overs, which belong to this thread.
    engine_->wait_for_event_thread();
    EngineOpenFailure failure;
    bool opened = false;
    opening_database_ = true;
    // The settings are built on the GUI thread as the lambda is created, but opened and failure
    // are captured by reference. The call must therefore not return before the lambda has run, and
    // the code below relies on that when it reads both.
    RunOffGuiThread(
        [&, settings = ToEngineSettings(profile_)] { opened = engine_->open(settings, &failure); });
    opening_database_ = false;
    if (!opened) {
      wait.End();
      // Only another instance's lock is named as such; any other refusal says why.
      ShowMessage(failure.result == EngineOpenFailure::kLocked
                      ? std::string("Database is locked by another instance of Vaulder.")
                      : failure.reason);
      break;
    }
    // Emptied only after the open has returned, because the settings carry this member's address.
    // If the offline start fails, the dialog is given a profile without a password.
    profile_.password.Empty();
    if (profile_.work_offline) {
      if (engine_->start_offline()) {
        SetOffline();
        break;
      }
      SetDisconnected();
      wait.End();
      ShowMessage("Authentication failed.");
      // The new result decides the next pass: accepted opens the database again with the changed
      // profile, a refusal ends in SetDisconnected, a killed dialog stops the loop.
      result = dialogs_->RunConnectDialog(profile_, this);
      continue;
    }
    connect_failure_shown_ = false;
    // True means only that the attempt has begun. BeginTransaction sets waiting_for_server_, which
    // makes OnConnect refuse a second attempt until EndTransaction clears it.
    if (engine_->start_online()) {
      state_ = kConnecting;
      if (host_view_->IsStatusWindowVisible()) ShowHostView(true);
      // A value left from an earlier disconnect would make EndTransaction show the online state
      // for a failed connect instead of going to SetDisconnected.
      disconnect_requested_ = false;
      BeginTransaction(std::string("Connecting..."));
    } else {
      wait.End();
      SetDisconnected();
      vaulder::WriteLogLine("start_online returned false.");
      ShowConnectFailure();
    }
    break;
  }
}

// Names the server the profile selects, then the proxy when its type is not 0, then the engine's
// reason as a paragraph of its own when there is one.
void CMainFrame::ShowConnectFailure() {
  connect_failure_shown_ = true;
  const auto at = [](const std::string& host, const std::string& port) {
    return host + ":" + port;
  };
  const std::string server = at(
      profile_.use_internet_server ? profile_.internet_server_host : profile_.intranet_server_host,
      profile_.server_port);
  std::string text = "Unable to connect to Vaulder server at " + server;
  if (profile_.proxy_type != 0) {
    text +=
        " through the proxy server " + at(profile_.proxy_server_host, profile_.proxy_server_port);
  }
  text += ".";
  const std::string reason = engine_->get_disconnect_reason();
  if (!reason.empty()) text += "\n\n" + reason + ".";
  ShowMessage(text);
}

// User data comes first, since the title and the option getters depend on it, and state_ becomes
// kOffline only once it is read. A failure here or in the central interface's start goes through
// Disconnect, which also stops the engine's offline session.
void CMainFrame::SetOffline() {
  ShowHostView(true);
  if (!RefreshUserData()) {
    // Options or a policy this client cannot read end the session, as a failed start does.
    vaulder::WriteLogLine("CMainFrame::SetOffline: the user data cannot be read");
    Disconnect(false);
    return;
  }
  state_ = kOffline;
  int64_t object_timestamp = 0;
  int64_t private_data_timestamp = 0;
  if (!engine_->get_last_known_object_timestamps(object_timestamp, private_data_timestamp)) {
    VAULDER_FATAL("CMainFrame::SetOffline");
  }
  auto record = std::make_unique<vaulder_client_notification_data>();
  // The engine's last known pair fills both halves of the record: 500 and 20 give {500, 20, 500,
  // 20}.
  record->timestamps = {object_timestamp, private_data_timestamp, object_timestamp,
                        private_data_timestamp};
  EngineSessionInfo session(std::move(record));
  if (!central_->Start(&session)) {
    Disconnect(false);
    return;
  }
  ReplaceFlushDialog();
  EnableViews(true);
  central_->ClearAllActions();
  transaction_ = false;
  SetWindowTitle(user_name_, office_name_);
  status_bar_->SetConnectionState(CClientStatusBar::kOffline, QString());
  host_view_->TreePane().setFocus();
  dialogs_->ShowWarning(vaulder_gui::kWarningLogin, this);
}

void CMainFrame::SetLoggedIn() {
  ShowHostView(true);
  // Both members must be set before SetStatusMenuChecks, which updates the connection pane only
  // when online with no transaction.
  state_ = kOnline;
  transaction_ = false;
  // No menu item has this text, so all of them lose their check mark, and current_status_ becomes
  // the text shown in the pane below.
  SetStatusMenuChecks("Logging In");
  SetWindowTitle(user_name_, office_name_);
  status_bar_->SetConnectionState(CClientStatusBar::kOnline,
                                  QString::fromStdString(current_status_));
  host_view_->TreePane().setFocus();
}

// The common way back to the state without a session, used after a refused dialog, a failed start
// and a finished offline session. After it GetUserOptions and GetOfficeOptions are fatal until
// user data is read again.
void CMainFrame::SetDisconnected() {
  state_ = kDisconnected;
  KillAllPopups();
  if (central_ != nullptr) {
    central_->Stop();
    central_->ClearAllActions();
  }
  EnableViews(true);
  parts_.OnSessionDisplayChanged();
  ClearUserData();
  // EndTransaction may call this method again, but it clears waiting_for_server_ first, so the
  // nesting stops at one level. It may also set the pane to online, which is why the disconnected
  // pane state is set after it.
  if (waiting_for_server_) EndTransaction(std::string());
  setWindowTitle("Vaulder");
  status_bar_->SetConnectionState(CClientStatusBar::kDisconnected, QString());
  deferred_actions_.clear();
  login_work_complete_ = false;
  ShowHostView(false);
  // Connect is offered again: the toolbar follows now, not at the next posted message (none
  // may come while the window waits for the user).
  if (commands_ != nullptr) commands_->StateChanged();
}

// Opens the wait that EndTransaction closes. An empty text leaves the current status message
// standing.
void CMainFrame::BeginTransaction(const std::string& text) {
  transaction_ = true;
  status_bar_->SetConnectionState(CClientStatusBar::kTransaction,
                                  QString::fromStdString(current_status_));
  if (!text.empty()) SetStatusMessage(text, {});
  waiting_for_server_ = true;
}

void CMainFrame::EndTransaction(const std::string& text) {
  waiting_for_server_ = false;
  transaction_ = false;
  // With neither a ready session nor a requested disconnect, the end of the wait means the
  // connection failed or was lost, and the whole display is reset.
  if (engine_->is_session_ready() || disconnect_requested_) {
    EnableViews(true);
    ShowOnlineState();
    if (!text.empty()) SetStatusMessage(text, {});
  } else {
    SetDisconnected();
  }
}

void CMainFrame::ShowOnlineState() {
  // An offline session keeps its own display; the Part's online state is for the online one.
  if (state_ == kOffline) {
    status_bar_->SetConnectionState(CClientStatusBar::kOffline, QString());
  } else {
    status_bar_->SetConnectionState(CClientStatusBar::kOnline,
                                    QString::fromStdString(current_status_));
  }
}

// Exactly one of the host view and the splash is shown at a time.
void CMainFrame::ShowHostView(bool show) {
  host_view_->setVisible(show);
  splash_->setVisible(!show);
}

void CMainFrame::EnableViews(bool enable) {
  // The central interface enables the filter tree and the lists; the log pane stays usable.
  if (central_ == nullptr) return;
  if (enable) {
    central_->EnableViews();
  } else {
    central_->DisableViews();
  }
}

// Members are replaced step by step, so a false return can leave new options beside old office
// data. The caller must end the session then, as SetOffline does; SetDisconnected clears them all.
bool CMainFrame::RefreshUserData() {
  std::unique_ptr<vaulder_serialized_object> options;
  if (!engine_->get_current_user_private_data(options)) return false;
  // The cast also gives null for an empty pointer. Ownership is released only after this check, so
  // an object of the wrong type is still freed on return.
  if (dynamic_cast<COptions*>(options.get()) == nullptr) {
    vaulder::WriteLogLine("CMainFrame::RefreshUserData: the user options cannot be read");
    return false;
  }
  user_options_.reset(static_cast<COptions*>(options.release()));
  std::unique_ptr<vaulder_serialized_object> office;
  int32_t level = 0;
  ClearBuffer signature;
  if (!engine_->get_office_data(office, level, signature)) return false;
  if (dynamic_cast<COfficeOptions*>(office.get()) == nullptr) {
    vaulder::WriteLogLine("CMainFrame::RefreshUserData: the office policy cannot be read");
    return false;
  }
  office_options_.reset(static_cast<COfficeOptions*>(office.release()));
  office_signature_ = signature;
  std::unique_ptr<vaulder_user> user;
  if (!engine_->get_current_user(user) || user == nullptr) return false;
  user_name_ = profile_.user_name;
  office_name_ = profile_.office_name;
  full_name_ = user->get_full_name();
  email_ = user->get_email();
  // Depth 0 is a valid level for an officer, so -1 marks a user who is none, as it does after
  // ClearUserData.
  security_officer_level_ = user->is_security_officer() ? user->get_section_depth() : -1;
  if (commands_ != nullptr) {
    commands_->SetContextMenuDefaults(user_options_.get(), engine_->is_online_session());
  }
  return true;
}

void CMainFrame::ClearUserData() {
  user_name_.clear();
  office_name_.clear();
  full_name_.clear();
  email_.clear();
  security_officer_level_ = -1;
  user_options_.reset();
  office_options_.reset();
  office_signature_.Clear();
}

// Valid only between a successful RefreshUserData and ClearUserData. The reference dies with the
// session's data, so it must not be kept.
COptions& CMainFrame::GetUserOptions() {
  if (user_options_ == nullptr) VAULDER_FATAL("CMainFrame::GetUserOptions");
  return *user_options_;
}

COfficeOptions& CMainFrame::GetOfficeOptions() {
  if (office_options_ == nullptr) VAULDER_FATAL("CMainFrame::GetOfficeOptions");
  return *office_options_;
}

void CMainFrame::OnDisconnect() {
  AccessControl guard(&busy_);
  if (guard.WasSet() || locked_out_) return;
  // A connect still in progress can be ended too: its state is kConnecting, but
  // waiting_for_server_ is set.
  if (state_ != kOnline && state_ != kOffline && !waiting_for_server_) return;
  // With no transaction the disconnect is queued as an action in group 0. Otherwise the user is
  // asked, and a Yes disconnects at once without the queue.
  if (!transaction_) {
    if (central_ == nullptr) return;
    central_->QueueDisconnect(false, 0);
    central_->PostPumpActions();
  } else if (AskYesNo("There is currently a transaction in progress.\nIf you choose to disconnect "
                      "now, you may lose data.\nIt is recommended that you wait until the "
                      "transaction is complete.\n\nDo you wish to disconnect now?")) {
    Disconnect(false);
  }
}

// Asks and checks, but does not disconnect. True means the caller may go on; false means there is
// no ready session, the user or a part refused, or a disconnect has been queued to follow the
// options.
bool CMainFrame::PrepareDisconnect(bool close_after) {
  const bool online = IsOnline(true);
  const bool offline = IsOffline(true);
  if (!online && !offline) return false;
  WaitCursor wait;
  if (!central_->Folders().AllTempAndWorkFilesDeletable()) {
    wait.End();
    if (!AskWarning(this, kDisconnectWarningTitle,
                    "At least one Vaulder document is open in its native application.\nIt is "
                    "strongly recommended that you exit the native application before "
                    "disconnecting.\n\nDo you wish to disconnect now?")) {
      return false;
    }
  }
  // The remaining steps concern the server connection: saving options there, a running network
  // transaction and the parts' consent.
  if (offline) return true;
  if (user_options_ != nullptr && user_options_->Changed) {
    // The options reach the server first; the disconnect runs as the rest of the same group.
    const int32_t group = central_->NewActionGroupId();
    // A copy is sent, so the frame keeps its own options object while the action waits.
    central_->UpdateUserOptions(std::make_unique<COptions>(*user_options_), group);
    central_->QueueDisconnect(close_after, group);
    return false;
  }
  if (transaction_) {
    wait.End();
    if (!AskWarning(this, kDisconnectWarningTitle,
                    "Warning: You currently have a network transaction in progress.\n\nIf you "
                    "disconnect now you may lose any data associated with this transaction.\n\n"
                    "Do you wish to disconnect now?")) {
      return false;
    }
  }
  return parts_.CanDisconnect();
}

// An offline session is finished before this returns, while an online one is only asked to stop,
// and the frame stays in its waiting state until the engine reports the end.
void CMainFrame::Disconnect(bool close_after) {
  WaitCursor wait;
  transaction_ = true;
  status_bar_->SetConnectionState(CClientStatusBar::kTransaction,
                                  QString::fromStdString(current_status_));
  SetStatusMessage("Disconnecting...", {});
  waiting_for_server_ = true;
  EnableViews(false);
  state_ = kDisconnected;
  disconnect_requested_ = true;
  // The engine's state decides here, since state_ has just been overwritten and no longer tells
  // which kind of session was open.
  const int32_t engine_state = engine_->get_state();
  if (engine_state == kEngineOnlineSession) {
    // The session ends with the engine's connection-ended event.
    close_after_disconnect_ = close_after;
    engine_->stop_online();
  } else if (engine_state == kEngineOfflineSession) {
    engine_->stop_offline();
    // waiting_for_server_ is still true, so this runs EndTransaction, which clears both
    // transaction flags; disconnect_requested_ keeps that from calling SetDisconnected a second
    // time.
    SetDisconnected();
    if (close_after) {
      DoClose();
    } else {
      SetStatusMessage("Disconnected", {});
    }
  } else if (close_after) {
    DoClose();
  }
}

}  // namespace vaulder_app
