// The main frame's posted messages: engine events (3025 + code), the login completion, the
// request results while the login-time checks run, the gauges, the pump and the secure-delete
// manager's state.
#include <QApplication>
#include <QProgressBar>
#include <algorithm>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_session_info.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/connection/connect_dlg.h"
#include "app/shell/connection/version_dialogs.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/session/secure_delete_flush_dialog.h"
#include "app/shell/session/secure_delete_manager.h"
#include "app/shell/tray/tray_notifications.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/base/throttled_post.h"
#include "engine/client/engine_events.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/warnings/warning_kinds.h"
#include "platform/profile_settings.h"

namespace vaulder_app {

namespace {

// Response kinds of the transfer and refusal events 19 to 31 (17 and 18 are 0 and 1).
int32_t ResponseKind(int32_t code) {
  // The kinds do not follow the event order: a finished upload is 9, above progress at 8, and an
  // aborted download is 11, below a finished one at 13. The default of -1 lets OnEngineEvent try
  // NotificationKind next.
  switch (code) {
    case vaulder::kEventNameInUse:
      return 2;
    case vaulder::kEventRequestRefusedForUser:
      return 3;
    case vaulder::kEventUploadStarted:
      return 4;
    case vaulder::kEventUploadFinished:
      return 9;
    case vaulder::kEventUploadWaiting:
      return 5;
    case vaulder::kEventUploadAborted:
      return 6;
    case vaulder::kEventUploadStoreFailed:
      return 7;
    case vaulder::kEventUploadProgress:
    case vaulder::kEventUploadChunkAnswered:
      return 8;
    case vaulder::kEventDownloadStarted:
      return 10;
    case vaulder::kEventDownloadFinished:
      return 13;
    case vaulder::kEventDownloadAborted:
      return 11;
    case vaulder::kEventDownloadChunksAnswered:
      return 12;
    default:
      return -1;
  }
}

// Notification kinds of the events 34 to 45 (39 and 40 are not the frame's).
int32_t NotificationKind(int32_t code) {
  // Two separate ranges join into one run of kinds. With the numbers above, 38 gives 38 - 34 = 4
  // and 41 gives 41 - 41 + 5 = 5, so the two skipped codes leave no gap.
  if (code >= vaulder::kEventUserActivity && code <= vaulder::kEventObjectsCreated) {
    return code - vaulder::kEventUserActivity;
  }
  if (code >= vaulder::kEventObjectsModified && code <= vaulder::kEventChatLeft) {
    return code - vaulder::kEventObjectsModified + 5;
  }
  return -1;
}

// Qt stacks override cursors, so each one set needs exactly one restore. Tying the pair to a scope
// keeps them balanced on every early return of OnDcnLoginComplete.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The cast is valid only after the type check. Events of any other type go on to the base class,
// which would otherwise never see them.
void CMainFrame::customEvent(QEvent* event) {
  if (event->type() == vaulder_gui::PostedMessageEvent::EventType()) {
    const auto* posted = static_cast<vaulder_gui::PostedMessageEvent*>(event);
    OnMessage(posted->message(), posted->wparam(), posted->lparam());
    return;
  }
  VaulderFrameWnd::customEvent(event);
}

// The one clock for the start-up time and the gauge throttles. It is an unsigned 32-bit count, so
// differences stay right when it wraps around.
uint32_t CMainFrame::Now() { return setup_.tick(); }

// Sorts a message by its number: frame commands first, then the pump, and then the ranges of
// engine events, secure-delete states and tray messages. The result is 1 even when no branch
// matched.
intptr_t CMainFrame::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Every message may change what the toolbar's buttons allow; they follow once the queue
  // is empty.
  if (commands_ != nullptr) commands_->StateChanged();
  if (message == kCommandMessage) {
    // Connect, disconnect and the status commands are handled by the frame itself; any other
    // command goes to the hub, if there is one.
    const auto command = static_cast<int32_t>(wparam);
    if (command == kCommandConnect) {
      OnConnect();
    } else if (command == kCommandDisconnect) {
      OnDisconnect();
    } else if (IsStatusCommand(command)) {
      OnStatusCommand(command);
    } else if (commands_ != nullptr) {
      commands_->OnCommand(static_cast<uint32_t>(command), false);
    }
    return 1;
  }
  if (message == kPumpMessage) {
    OnPumpActions();
  } else if (message >= kEngineEventBase &&
             message <= kEngineEventBase + static_cast<uint32_t>(vaulder::kEventNewerClient)) {
    const auto code = static_cast<int32_t>(message - kEngineEventBase);
    // Byte events keep their full-width arguments because the total is shown as a 64-bit count and
    // the first parameter is a packed value. Other events are narrowed to 32 bits.
    if (code == vaulder::kEventBytesSent || code == vaulder::kEventBytesReceived) {
      OnByteGauge(code, wparam, lparam);
    } else {
      OnEngineEvent(code, static_cast<int32_t>(static_cast<intptr_t>(wparam)),
                    static_cast<int32_t>(lparam));
    }
  } else if (message >= kSecureDeleteIdle && message <= kSecureDeleteFlushFinished) {
    OnSecureDeleteState(message, wparam);
  } else if (message >= kTrayNotification && message <= kChatBalloonDismissed) {
    parts_.OnNotifierMessage(message, wparam, lparam);
  }
  return 1;
}

void CMainFrame::OnEngineEvent(int32_t code, int32_t parameter, int32_t data_id) {
  // Each case that the frame handles itself returns. Codes that reach the default are translated
  // below and handed to the central interface.
  switch (code) {
    case vaulder::kEventConnected:
      SetStatusMessage("Initializing...", {});
      return;
    case vaulder::kEventConnectFailed:
      ShowConnectFailure();
      return;
    case vaulder::kEventServerNotSupported:
      // Only the answer 1 closes the program; after any other result the frame stays as it is.
      if (dialogs_->RunInvalidVersionDialog(*engine_, this) == 1) {
        // The engine closes the connection itself; a frame still in the session closes when
        // the session has ended instead of stopping on a session still open.
        if (engine_->is_online_session() || engine_->is_offline_session()) {
          close_after_disconnect_ = true;
        } else {
          DoClose();
        }
      }
      return;
    case vaulder::kEventDisconnected:
      // A non-zero parameter means that the user did not ask for the disconnect, which decides
      // whether a message is shown.
      OnConnectionEnded(parameter != 0);
      return;
    case vaulder::kEventServerInit:
      SetStatusMessage(vaulder::StringPrintf("Server timeout: %d seconds", parameter), {});
      return;
    case vaulder::kEventRemoteDisconnect:
      ShowMessage("You have been disconnected because you logged in from a remote computer.");
      return;
    case vaulder::kEventInitAccepted: {
      const std::optional<std::string> text = TransportSecurityText(parameter);
      // Only the levels 0 to 2 have a text. Any other value stops the program here instead of
      // letting the login go on with an unknown level.
      if (!text) VAULDER_FATAL("CMainFrame::OnDcnInitSuccess");
      SetStatusMessage(*text, {});
      SetStatusMessage("Logging in...", {});
      return;
    }
    case vaulder::kEventInitRefused:
      FailureEnding("Initialization failed");
      return;
    case vaulder::kEventLoginAccepted:
      SetStatusMessage("Authenticating...", {});
      return;
    case vaulder::kEventLoginRefused:
      FailureEnding("Login failed");
      return;
    case vaulder::kEventAuthenticated:
      SetStatusMessage("Synchronizing Users...", {});
      if (parameter != 0) {
        ShowMessage("Vaulder has disconnected your other session on a remote computer.");
      }
      return;
    case vaulder::kEventAuthenticationRefused:
      FailureEnding("Authentication failed");
      return;
    case vaulder::kEventUsersSynchronised:
      SetStatusMessage("Synchronizing Document and Message Changes...", {});
      return;
    case vaulder::kEventObjectsSynchronised:
      SetStatusMessage("Synchronizing Private Data...", {});
      return;
    case vaulder::kEventPrivateDataSynchronised:
      SetStatusMessage("Connected to Vaulder", {});
      return;
    case vaulder::kEventSynchronisationSummary:
      OnDcnLoginComplete(parameter, data_id);
      return;
    case vaulder::kEventSynchronisationFailed:
      FailureEnding("Database synchronization failed");
      return;
    case vaulder::kEventRequestSucceeded:
      OnDcnRequestSucceeded(parameter, data_id);
      return;
    case vaulder::kEventRequestFailed:
      OnDcnRequestFailed(parameter, data_id);
      return;
    case vaulder::kEventProgress:
      OnBackgroundGauge(parameter);
      return;
    case vaulder::kEventCurrentUserKeysChanged:
      // Only remembered here. OnDcnLoginComplete shows the warning once the session has started,
      // in its fixed sequence of dialogs.
      key_generation_warning_pending_ = true;
      return;
    case vaulder::kEventDatabaseReset:
      ShowMessage(
          "Vaulder has detected that certain elements of the local database are out of synch "
          "with the server database.  In order to maintain a consistent state, the local "
          "database will be rolled back.  Reconnect to Vaulder to resynchronize your local "
          "database.  Contact your system administrator for more information.");
      return;
    case vaulder::kEventNewerClient:
      // Kept for OnDcnLoginComplete in the same way, where the update dialog comes after the key
      // and recovery warnings.
      newer_version_notice_pending_ = true;
      return;
    default:
      break;
  }
  const int32_t response = ResponseKind(code);
  if (response >= 0) {
    // Responses are passed on whenever the central interface exists, while the notifications below
    // also need an open session.
    if (central_ != nullptr) central_->ServerRequestResponse(response, parameter, data_id);
    return;
  }
  const int32_t notification = NotificationKind(code);
  if (notification >= 0 && central_ != nullptr && IsSessionOpen(true)) {
    central_->ServerNotification(notification, parameter, data_id);
  }
}

void CMainFrame::FailureEnding(const std::string& text) {
  // The common end of a refused or failed login step. The flags and the status bar are settled
  // before the message is shown, so the frame is already in its final state while the user reads
  // it.
  waiting_for_server_ = false;
  transaction_ = false;
  // With a ready session, or a disconnect already asked for, the views come back and the online
  // state is shown; otherwise the frame falls back to disconnected. OnDcnLoginComplete makes the
  // same choice.
  if (engine_->is_session_ready() || disconnect_requested_) {
    EnableViews(true);
    status_bar_->SetConnectionState(CClientStatusBar::kOnline,
                                    QString::fromStdString(current_status_));
  } else {
    SetDisconnected();
  }
  ShowMessage(text);
}

void CMainFrame::OnConnectionEnded(bool unasked) {
  SetDisconnected();
  // A connection that never came up was reported by its failure already.
  if (unasked && !connect_failure_shown_) ShowMessage("Disconnected from Vaulder server.");
  // Reset after each ending, so that the failure of one connection attempt does not silence the
  // report when a later connection drops.
  connect_failure_shown_ = false;
  if (close_after_disconnect_) {
    // Cleared before closing, so the request to close is used up by this one ending.
    close_after_disconnect_ = false;
    DoClose();
  } else {
    SetStatusMessage("Disconnected from Vaulder server", {});
  }
  // The program ends when the connection drops during a lockout.
  if (locked_out_) DoClose();
}

void CMainFrame::DebugLog(const std::string& line) {
  if (central_ != nullptr) central_->DebugLog(line);
}

void CMainFrame::OnDcnLoginComplete(int32_t, int32_t data_id) {
  // Runs the end of the login in order: user data, remembered passphrase, start of the central
  // interface, warnings and then the login-time checks. A step that fails, or a session that ends
  // during a dialog, leaves the rest undone.
  DebugLog(vaulder::StringPrintf("Start-up time = %dms",
                                 static_cast<int32_t>(Now() - connect_start_tick_)));
  WaitCursor wait;
  if (!RefreshUserData()) {
    // Options or a policy this client cannot read (a newer client's record, or a damaged one)
    // end this login like a failed start, instead of stopping the program at every login.
    vaulder::WriteLogLine("CMainFrame::OnDcnLoginComplete: the user data cannot be read");
    std::unique_ptr<vaulder_client_notification_data> unused;
    // The summary is fetched and dropped, and the blocked notifications are released, so this
    // early exit settles the same things with the engine as the normal path before it disconnects.
    static_cast<void>(engine_->pop_notification_data(data_id, unused));
    engine_->release_blocked_notifications();
    Disconnect(false);
    return;
  }
  {
    // The inner block ends the life of the passphrase object before the session starts and the
    // dialogs open, which may stay up for a long time.
    ObfuscatedString passphrase;
    if (engine_->get_current_user_passphrase(passphrase) && passphrase.GetLength() > 0) {
      CConnectDlg::DoRememberPassword(std::string(), profile_.remember_password, passphrase,
                                      GetOfficeOptions());
    }
  }
  SetLoggedIn();
  std::unique_ptr<vaulder_client_notification_data> record;
  // True only with a record in hand, because the pop may succeed and still deliver null.
  const bool popped = engine_->pop_notification_data(data_id, record) && record != nullptr;
  bool started = false;
  if (popped) {
    // The session object takes over the record and lives only in this block, so Start gets a
    // pointer that is valid for the duration of the call.
    EngineSessionInfo session(std::move(record));
    started = central_->Start(&session);
  } else {
    vaulder::WriteLogLine("CMainFrame::OnDcnLoginComplete: no synchronisation summary");
  }
  // Released only after Start has returned, so that the interface has had the summary first. This
  // happens on failure too, before the disconnect.
  engine_->release_blocked_notifications();
  if (!started) {
    Disconnect(false);
    return;
  }
  ReplaceFlushDialog();
  waiting_for_server_ = false;
  transaction_ = false;
  if (engine_->is_session_ready() || disconnect_requested_) {
    EnableViews(true);
    status_bar_->SetConnectionState(CClientStatusBar::kOnline,
                                    QString::fromStdString(current_status_));
  } else {
    SetDisconnected();
  }
  central_->UpdateStatusMessage();
  std::vector<std::string> active;
  if (engine_->get_active_usernames(active)) {
    std::string line = "Online Users: ";
    // The separator goes before each name but the first: two names a and b give "Online Users: a,
    // b".
    for (size_t i = 0; i < active.size(); ++i) line += (i == 0 ? "" : ", ") + active[i];
    host_view_->LogPane().AddMessage(line.c_str());
  }
  // After every modal dialog the login goes on only while the session is still open.
  dialogs_->ShowWarning(vaulder_gui::kWarningLogin, this);
  if (!IsSessionOpen(false)) return;
  if (key_generation_warning_pending_) {
    // Cleared before the dialog opens. An event that arrives while the dialog is up sets the flag
    // again and is kept; clearing it afterwards would lose that event.
    key_generation_warning_pending_ = false;
    dialogs_->ShowWarning(vaulder_gui::kWarningKeyGeneration, this);
    if (!IsSessionOpen(false)) return;
  }
  bool recovered = false;
  // A failed query ends the login work here; it is not the same as the answer that no key was
  // recovered.
  if (!engine_->current_user_has_recovered_key(recovered)) return;
  if (recovered) {
    dialogs_->ShowWarning(vaulder_gui::kWarningKeyRecovery, this);
    if (!IsSessionOpen(false)) return;
  }
  bool exceeded = false;
  if (!engine_->is_current_user_account_recovery_threshold_exceeded(exceeded)) return;
  // The threshold warning is left out when the recovery warning has just been shown, so the user
  // gets at most one of the two.
  if (exceeded && !recovered) {
    dialogs_->ShowWarning(vaulder_gui::kWarningAccountRecoveryThreshold, this);
    if (!IsSessionOpen(false)) return;
  }
  if (newer_version_notice_pending_) {
    newer_version_notice_pending_ = false;
    const int result = dialogs_->RunUpdateVersionDialog(*engine_, this);
    // Tested before the result is read as an answer, since a killed popup carries no choice by the
    // user. An answer of 1 disconnects.
    if (result == vaulder_gui::kPopupKilled) return;
    if (result == 1) {
      Disconnect(true);
      return;
    }
    if (!IsSessionOpen(false)) return;
  }
  // Must be false before the checks: DoLoginTimeChecks stops the program otherwise, and
  // OnDcnRequestSucceeded resumes the checks only while it is false.
  login_work_complete_ = false;
  // A true result with the flag still false means that the checks are not finished yet. The login
  // then continues from OnDcnRequestSucceeded when the server has answered.
  if (!DoLoginTimeChecks() || !login_work_complete_) return;
  ContinueAfterLoginChecks(false);
}

bool CMainFrame::DoLoginTimeChecks() {
  if (login_work_complete_) VAULDER_FATAL("CMainFrame::DoLoginTimeChecks");
  // A nested call, for example from a request answered while the checks run, must not start them a
  // second time. It reports true, which is why callers also look at login_work_complete_ before
  // they continue.
  if (login_checks_running_) return true;
  login_checks_running_ = true;
  const bool result = setup_.login_checks->DoLoginTimeChecks(*this);
  login_checks_running_ = false;
  return result;
}

void CMainFrame::ContinueAfterLoginChecks(bool status_first) {
  // PostLoginWork runs only if the session could be resumed.
  const bool done = central_->ResumeSession() && parts_.PostLoginWork();
  if (!done) {
    // The session may have ended during the work above, in which case there is nothing left to
    // disconnect.
    if (IsSessionOpen(true)) Disconnect(false);
    return;
  }
  if (status_first) ChangeUserStatus("Online", false);
  // Ownership of each action moves to the central queue in the stored order. The null pointers
  // left behind are removed by the clear that follows.
  for (std::unique_ptr<Action>& action : deferred_actions_) {
    central_->EnqueueAction(std::move(action), true);
  }
  deferred_actions_.clear();
  if (status_first) {
    central_->PostPumpActions();
  } else {
    // Goes through the message queue and comes back as OnPumpActions, so the actions do not run
    // inside this call.
    vaulder::ThrottledPostMessage(target_.get(), kPumpMessage, 0, 0);
    ChangeUserStatus("Online", false);
  }
}

void CMainFrame::OnDcnRequestSucceeded(int32_t parameter, int32_t data_id) {
  if (central_ == nullptr) return;
  // The central interface handles the answer first, so the look at its queue below sees the state
  // after this response.
  central_->ServerRequestResponse(0, parameter, data_id);
  if (login_work_complete_ || !IsSessionOpen(false)) return;
  // One queued login check is enough to hold the login back. The checks run again only when none
  // is left.
  for (const auto& queued : central_->Queue().Queued()) {
    if (queued->login_check) return;
  }
  if (DoLoginTimeChecks() && login_work_complete_) ContinueAfterLoginChecks(true);
}

void CMainFrame::OnDcnRequestFailed(int32_t parameter, int32_t data_id) {
  if (central_ == nullptr) return;
  central_->ServerRequestResponse(1, parameter, data_id);
  // While the login-time checks are unfinished, a single failed request ends the session; later
  // failures are left to the central interface.
  if (!login_work_complete_ && IsSessionOpen(false)) {
    ShowMessage("Disconnected from Vaulder server.");
    Disconnect(false);
  }
}

void CMainFrame::OnByteGauge(int32_t code, uintptr_t parameter, intptr_t total) {
  const ByteGaugeValue value = DecodeByteGauge(parameter);
  const bool sent = code == vaulder::kEventBytesSent;
  GaugeThrottle& gauge = sent ? sent_gauge_ : received_gauge_;
  // A refused value skips the byte count as well as the bar, so the text and the gauge change
  // together.
  if (!gauge.Admit(value.value, Now())) return;
  status_bar_->SetByteCount(
      sent ? CClientStatusBar::kPaneBytesSent : CClientStatusBar::kPaneBytesReceived,
      static_cast<int64_t>(total), value.in_kb);
  // The decoded value can reach 32767, while the scale ends at 1000: 1200 is shown as a full bar.
  // It has no sign, so a lower limit is not needed.
  status_bar_->GaugeBar(sent ? CClientStatusBar::kGaugeSent : CClientStatusBar::kGaugeReceived)
      ->setValue(std::min(value.value, 1000));
}

void CMainFrame::OnBackgroundGauge(int32_t value) {
  // This value comes as a signed number, so it is limited at both ends, unlike the byte gauges.
  if (!background_gauge_.Admit(value, Now())) return;
  status_bar_->GaugeBar(CClientStatusBar::kGaugeBackground)->setValue(std::clamp(value, 0, 1000));
}

void CMainFrame::OnPumpActions() {
  // A posted pump message can arrive after the session has ended; it is then dropped.
  if (central_ != nullptr && (state_ == kOnline || state_ == kOffline)) {
    central_->PumpActionsMessageHandler();
  }
}

void CMainFrame::OnSecureDeleteState(uint32_t message, uintptr_t parameter) {
  switch (message) {
    case kSecureDeleteIdle:
      status_bar_->SetSecureDeleteIdle();
      return;
    case kSecureDeleteWorking:
      status_bar_->SetSecureDeleteWorking();
      return;
    case kSecureDeleteError:
      status_bar_->SetSecureDeleteError();
      status_bar_->GaugeBar(CClientStatusBar::kGaugeBackground)->setValue(0);
      return;
    case kSecureDeletePrivilege:
      SetStatusMessage("Insufficient permissions to securely delete some file(s).", {});
      return;
    case kSecureDeleteFlushProgress: {
      // The dialog is created at the end of a login, so progress that comes before the first one
      // has nowhere to go.
      if (flush_dialog_ == nullptr) return;
      const int value = static_cast<int>(static_cast<intptr_t>(parameter));
      auto* manager = central_ != nullptr
                          ? dynamic_cast<SecureDeleteManager*>(central_->GetSecureDeleteQueue())
                          : nullptr;
      // The total handed to the dialog is the queue count plus one: a count of 3 gives 4, and
      // without a manager it is 1.
      const int queued = manager != nullptr ? static_cast<int>(manager->GetQueueCount()) : 0;
      // The dialog decides whether the progress counts; the status bar's gauge follows only when
      // it says so.
      if (flush_dialog_->UpdateProgress(value, queued + 1)) {
        status_bar_->GaugeBar(CClientStatusBar::kGaugeBackground)->setValue(std::min(value, 1000));
      }
      return;
    }
    case kSecureDeleteFlushFinished:
      if (flush_dialog_ != nullptr) flush_dialog_->MarkFinished();
      return;
    default:
      return;
  }
}

void CMainFrame::ReplaceFlushDialog() {
  // Read anew at each login, so the dialog follows the options of the current office. Without
  // options, skipping is not allowed.
  const bool skip = office_options_ != nullptr && office_options_->AllowSecureDeleteSkip;
  flush_dialog_ = std::make_unique<CSecureDeleteFlushDialog>(skip, this);
}

void CMainFrame::ShowLogLine(const std::string& line) {
  host_view_->LogPane().AddMessage(line.c_str());
}

}  // namespace vaulder_app
