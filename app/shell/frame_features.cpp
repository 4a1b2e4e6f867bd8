/*
 * Builds the lockout, tray, account, security and new-user mail features around `CMainFrame` and
 * routes the frame's command ids to them. Each feature sees the frame through a small adapter that
 * forwards to it, or to the callbacks in `areas_` for what other areas supply. Lockout, tray and
 * mail are made in the constructor, while the account and security commands are made on first use
 * once the frame has a central interface. Commands from `OnSessionCommand` share the frame's busy
 * flag, except Exit, which goes straight to the frame.
 */
#include "app/shell/frame_features.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/about_dlg.h"
#include "app/shell/account/account_commands.h"
#include "app/shell/account/account_frame.h"
#include "app/shell/account/new_user_mail.h"
#include "app/shell/account/security_commands.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/host/host_splash_view.h"
#include "app/shell/host/host_view.h"
#include "app/shell/lockout/activity_tracker.h"
#include "app/shell/lockout/inactivity_lockout.h"
#include "app/shell/lockout/lockout_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/tray/balloon_dismiss_dialog.h"
#include "app/shell/tray/tray_notifications.h"
#include "engine/base/fatal_error.h"
#include "engine/secure/obfuscated_string.h"
#include "platform/sound.h"

namespace vaulder_app {
namespace {

// `showNormal()` is called only for a minimized window, because on a maximized one it would also
// drop the maximized state.
void BringForward(QWidget& frame) {
  frame.raise();
  frame.activateWindow();
  if (frame.isMinimized()) frame.showNormal();
}

}  // namespace

// One object answers two interfaces: `InactivityLockout` is built on it, and the lockout dialog it
// opens receives the same object. Both therefore read the same frame and session state.
class FrameFeatures::LockoutAdapter final : public LockoutFrame, public LockoutSession {
 public:
  LockoutAdapter(CMainFrame& frame, const FrameFeatureAreas& areas)
      : frame_(frame), areas_(areas) {}

  // ---- LockoutFrame ----
  COptions* GetCachedUserOptions() override { return frame_.GetCachedUserOptions(); }
  COfficeOptions* GetCachedOfficeOptions() override { return frame_.GetCachedOfficeOptions(); }
  bool RemembersPassword() override { return frame_.Profile().remember_password; }
  size_t OpenPopupCount() override { return frame_.Popups().Count(); }
  bool IsTransactionInProgress() override { return frame_.IsTransactionInProgress(); }
  bool IsWaitingForServer() override { return frame_.IsWaitingForServer(); }
  bool IsOnline(bool require_ready) override {
    // Without a central interface the answer is offline, whatever `require_ready` asks for.
    return frame_.Central() != nullptr && frame_.Central()->IsOnline(require_ready);
  }
  ConnectionState GetConnectionState() override { return frame_.GetConnectionState(); }
  // Forwards to `IsInSession` below, so both interfaces give the same answer.
  bool IsEngineInSession() override { return IsInSession(); }
  std::string GetPreviousStatus() override { return frame_.PreviousStatus(); }
  void ChangeUserStatus(const std::string& text, bool urgent) override {
    frame_.ChangeUserStatus(text, urgent);
  }
  // Swaps the two views: with `locked` true the host view is hidden, the splash view shown, and
  // the central interface told last; false reverses this. Each of the three may not exist yet and
  // is then passed over.
  void ShowLockedOut(bool locked) override {
    if (frame_.HostView() != nullptr) frame_.HostView()->setVisible(!locked);
    if (frame_.SplashView() != nullptr) frame_.SplashView()->setVisible(locked);
    if (frame_.Central() != nullptr) frame_.Central()->DoLockout(locked);
  }
  void SetLockedOut(bool locked) override { frame_.SetLockedOut(locked); }
  void SetStatusMessage(const std::string& text) override { frame_.SetStatusMessage(text, {}); }
  void Disconnect(bool close_after) override { frame_.Disconnect(close_after); }
  void DoClose() override { frame_.DoClose(); }
  void BringForwardAndRestore() override { BringForward(frame_); }
  std::string GetUserName() override { return frame_.Profile().user_name; }
  std::string GetOfficeName() override { return frame_.Profile().office_name; }
  int RunLockoutDialog(const std::string& user_name, const std::string& office_name) override {
    LockoutDialog dialog(&frame_, *this, QString::fromStdString(user_name),
                         QString::fromStdString(office_name));
    return dialog.exec();
  }

  // ---- LockoutSession ----
  bool IsInSession() override {
    // An offline session counts too, so being in session does not imply a connection; `IsOnline`
    // answers that question.
    return frame_.Engine().is_online_session() || frame_.Engine().is_offline_session();
  }
  bool CheckPassword(const ObfuscatedString& typed, bool& match) override {
    // The return value and `match` are separate answers, both handed on as the engine gives them,
    // so a caller has to look at both.
    return frame_.Engine().check_current_user_passphrase(typed, match);
  }
  size_t LockedDocumentCount() override { return areas_.locked_documents(); }
  bool MinimizeMainWindow() override {
    // `showMinimized()` reports no outcome, so the result is a constant true.
    frame_.showMinimized();
    return true;
  }

 private:
  CMainFrame& frame_;
  const FrameFeatureAreas& areas_;
};

class FrameFeatures::TrayAdapter final : public TrayFrame {
 public:
  TrayAdapter(CMainFrame& frame, const FrameFeatureAreas& areas) : frame_(frame), areas_(areas) {}
  int32_t UnreadDocumentCount() override { return areas_.unread_documents(); }
  int32_t UnreadMessageCount() override { return areas_.unread_messages(); }
  COptions* GetCachedUserOptions() override { return frame_.GetCachedUserOptions(); }
  void SetActiveType(int32_t type, uint32_t filter_id) override {
    if (frame_.Central() != nullptr) frame_.Central()->SetActiveType(type, filter_id);
  }
  void BringForwardAndRestore() override { BringForward(frame_); }
  void ActivateChatFrame(uint64_t chat_id) override { areas_.activate_chat(chat_id); }
  bool IsLockedOut() override { return frame_.IsLockedOut(); }
  bool IsOnline() override {
    return frame_.Central() != nullptr && frame_.Central()->IsOnline(false);
  }
  bool IsWaitingForServer() override { return frame_.IsWaitingForServer(); }
  // Handed out by reference: the tray reads and changes the very flag that `OnSessionCommand`
  // guards with, not a copy.
  bool& BusyFlag() override { return frame_.BusyFlag(); }
  int RunBalloonDismissDialog(const QString& subject) override {
    BalloonDismissDialog dialog(&frame_, subject);
    return dialog.exec();
  }
  // Takes ownership of the options. Without a central interface nothing is updated and the options
  // are freed on return.
  void UpdateUserOptions(std::unique_ptr<COptions> options) override {
    if (frame_.Central() != nullptr) frame_.Central()->UpdateUserOptions(std::move(options), 0);
  }

 private:
  CMainFrame& frame_;
  const FrameFeatureAreas& areas_;
};

class FrameFeatures::AccountAdapter final : public AccountFrame {
 public:
  AccountAdapter(CMainFrame& frame, const FrameFeatureAreas& areas)
      : frame_(frame), areas_(areas) {}
  bool IsLockedOut() override { return frame_.IsLockedOut(); }
  bool IsWaitingForServer() override { return frame_.IsWaitingForServer(); }
  // Only `kOffline` counts; any other connection state, including one on the way to a connection,
  // answers false.
  bool IsOffline() override { return frame_.GetConnectionState() == kOffline; }
  int32_t GetSecurityOfficerLevel() override { return frame_.GetSecurityOfficerLevel(); }
  bool IsSessionOpen() override { return frame_.IsSessionOpen(true); }
  COptions* GetCachedUserOptions() override { return frame_.GetCachedUserOptions(); }
  COfficeOptions* GetCachedOfficeOptions() override { return frame_.GetCachedOfficeOptions(); }
  const ClearBuffer& GetOfficeOptionsSignature() override {
    return frame_.GetOfficeOptionsSignature();
  }
  std::string GetUserName() override { return frame_.GetUserName(); }
  std::string GetOfficeName() override { return frame_.GetOfficeName(); }
  void SendAccountRecoveryParticipationRequest(const std::string& target,
                                               const std::vector<std::string>& agents) override {
    areas_.request_participation(target, agents);
  }

 private:
  CMainFrame& frame_;
  const FrameFeatureAreas& areas_;
};

class FrameFeatures::MailAdapter final : public NewUserMailContext {
 public:
  explicit MailAdapter(CMainFrame& frame) : frame_(frame) {}
  std::string GetUserFullName() override { return frame_.GetFullName(); }
  std::string GetUserName() override { return frame_.GetUserName(); }
  std::string GetUserEmailAddress() override { return frame_.GetEmailAddress(); }
  const COptions* GetUserOptions() override { return frame_.GetCachedUserOptions(); }

 private:
  CMainFrame& frame_;
};

// The key-recovery material reaches the commands once the central interface exists (a request
// for it can only be made from a session).
class FrameFeatures::KeyRecoveryPart final : public KeyRecoveryResults {
 public:
  explicit KeyRecoveryPart(FrameFeatures& features) : features_(features) {}
  void DoPasswordResetWizard(Action& action) override {
    // The commands are looked up on each call because they may not exist when this object is made.
    // While `Security()` returns null, the action is left alone and nothing is reported back.
    if (SecurityCommands* security = features_.Security()) security->DoPasswordResetWizard(action);
  }
  void DoAccountRecovery(Action& action) override {
    if (SecurityCommands* security = features_.Security()) security->DoAccountRecovery(action);
  }
  void DoAccountRecoveryDisclose(Action& action) override {
    if (SecurityCommands* security = features_.Security()) {
      security->DoAccountRecoveryDisclose(action);
    }
  }

 private:
  FrameFeatures& features_;
};

FrameFeatures::FrameFeatures(CMainFrame& frame, PromptSeam& prompts, platform::Sound& sound,
                             platform::Clock& clock, vaulder::MailSender& sender,
                             FrameFeatureAreas areas)
    : frame_(frame), prompts_(prompts), areas_(std::move(areas)) {
  // The check reads the member, not the parameter, which has been moved from by now. It runs
  // before any adapter is made, so the adapters can call these functions without testing them; an
  // empty one would throw at the call.
  if (!areas_.unread_documents || !areas_.unread_messages || !areas_.locked_documents ||
      !areas_.request_participation || !areas_.activate_chat) {
    VAULDER_FATAL("FrameFeatures::FrameFeatures");
  }
  tracker_ = std::make_unique<ActivityTracker>(clock);
  tracker_->Install();
  // The adapter keeps a reference to the functions, so it is given the member `areas_`; the
  // parameter `areas` is gone once the constructor returns. Adapter and tracker come before the
  // lockout, which is built on both. The tray, account and mail pairs below follow the same order.
  lockout_frame_ = std::make_unique<LockoutAdapter>(frame_, areas_);
  lockout_ = std::make_unique<InactivityLockout>(*lockout_frame_, *tracker_, clock);
  lockout_->WatchFrameWindow(&frame_);

  tray_frame_ = std::make_unique<TrayAdapter>(frame_, areas_);
  // Whether a system tray exists is asked once, here, and passed in as a fixed value.
  tray_ = std::make_unique<TrayNotifications>(*tray_frame_, frame_.GetMessageTarget(), sound,
                                              QSystemTrayIcon::isSystemTrayAvailable());

  account_frame_ = std::make_unique<AccountAdapter>(frame_, areas_);
  // `*this` is still under construction here. That works because the part only stores the
  // reference and calls `Security()` later, when an action arrives.
  key_recovery_ = std::make_unique<KeyRecoveryPart>(*this);
  mail_context_ = std::make_unique<MailAdapter>(frame_);
  mail_ = std::make_unique<NewUserMail>(*mail_context_, sender, &frame_);
}

// Defined here because the header only declares the owned types, and `unique_ptr` needs them
// complete to delete them. Members go in reverse order of declaration, so each feature is
// destroyed before the adapter it refers to: `lockout_` before `lockout_frame_` and `tracker_`,
// `security_` and `account_` before `account_frame_`. Keep that order when adding members.
FrameFeatures::~FrameFeatures() = default;

void FrameFeatures::DoUserManager(Action& action) {
  // The busy flag is not taken on this path, unlike for the same command arriving through
  // `OnSessionCommand`. The action is dropped while there are no account commands.
  if (AccountCommands* account = Account()) account->DoUserManager(&action);
}

KeyRecoveryResults& FrameFeatures::KeyRecovery() { return *key_recovery_; }

NewUserMailer& FrameFeatures::Mailer() { return *mail_; }

// Tries Exit, Lockout and About, then the account ids, then the security ids; the first match
// returns. An id that none of them knows ends without effect.
void FrameFeatures::OnSessionCommand(uint32_t id) {
  if (id == kIdAppExit) {
    // As the window's own close: the frame decides whether and how it closes (busy included).
    frame_.OnClose();
    return;
  }
  // A command that finds the busy flag already set is dropped, not queued. With the flag set,
  // `kIdAbout` does nothing, while `kIdAppExit` has already gone to the frame above. The guard
  // lives until the method returns, so it spans the event loops that modal dialogs run.
  AccessControl guard(&frame_.BusyFlag());
  if (guard.WasSet()) return;
  if (id == kIdLockout) {
    lockout_->OnLockout();
    return;
  }
  if (id == kIdAbout) {
    CAboutDlg about(&frame_);
    about.exec();
    return;
  }
  // Null before the central interface exists; an account or security id then passes both blocks
  // and nothing happens. Lockout and About are handled above because they need neither command
  // object.
  if (AccountCommands* account = Account()) {
    switch (id) {
      case kIdEditMyDetails:
        account->OnEditMyDetails();
        return;
      case kIdChangePassword:
        account->OnChangePassword();
        return;
      case kIdManageKeys:
        account->OnManageKeys();
        return;
      case kIdKeySigning:
        account->OnKeySigning();
        return;
      case kIdUserManager:
        account->OnUserManager();
        return;
      case kIdShareGroups:
        account->OnShareGroups();
        return;
      case kIdOptions:
        account->OnOptions();
        return;
      default:
        // Leaves only the switch, so ids meant for the security commands carry on:
        // `kIdEnrollPasswordReset` matches nothing here and is picked up by the second switch.
        break;
    }
  }
  if (SecurityCommands* security = Security()) {
    switch (id) {
      case kIdViewSecurityPolicy:
        security->OnViewOfficeOptions();
        return;
      case kIdEditSecurityPolicy:
        security->OnEditOfficeOptions();
        return;
      case kIdCoordinateResetPassword:
        security->OnCoordinatePasswordReset();
        return;
      case kIdEnrollPasswordReset:
        security->OnEnrollPasswordReset();
        return;
      case kIdCoordinateAccountRecovery:
        security->OnCoordinateAccountRecovery();
        return;
      case kIdEnrollAccountRecovery:
        security->OnEnrollAccountRecovery();
        return;
      case kIdParticipateAccountRecovery:
        security->OnParticipateAccountRecovery();
        return;
      default:
        break;
    }
  }
}

// Made on the first call that finds a central interface. Earlier calls return null and leave
// nothing behind, so a later call tries again. Once made, the object is kept and returned without
// looking at `Central()` again, so callers have to test for null but may call as often as they
// like.
AccountCommands* FrameFeatures::Account() {
  if (account_ == nullptr && frame_.Central() != nullptr) {
    account_ = std::make_unique<AccountCommands>(*account_frame_, *frame_.Central(),
                                                 frame_.Engine(), prompts_);
  }
  return account_.get();
}

// Same scheme as `Account()`, with its own object: either can exist without the other. Both are
// built on the one `account_frame_`, so a change to that adapter affects the account and the
// security commands alike.
SecurityCommands* FrameFeatures::Security() {
  if (security_ == nullptr && frame_.Central() != nullptr) {
    security_ = std::make_unique<SecurityCommands>(*account_frame_, *frame_.Central(),
                                                   frame_.Engine(), prompts_);
  }
  return security_.get();
}

}  // namespace vaulder_app
