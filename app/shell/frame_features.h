// What the inactivity lockout, the tray icon with its balloons, and the account, policy and
// key-recovery commands add to the main frame: made once the frame exists (before its first
// showing), they install the activity tracker. The program's parts (ProgramFrame) hand them
// the frame's timer, tray messages and commands. The command handlers reach the command
// bodies through Lockout(), Account() and Security().
#ifndef APP_SHELL_FRAME_FEATURES_H
#define APP_SHELL_FRAME_FEATURES_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Clock;
class Sound;
}  // namespace platform

namespace vaulder {
class MailSender;
}

namespace vaulder_app {

struct Action;
class AccountCommands;
class ActivityTracker;
class CMainFrame;
class InactivityLockout;
class KeyRecoveryResults;
class NewUserMail;
class NewUserMailer;
class PromptSeam;
class SecurityCommands;
class TrayNotifications;

// What the features ask of the areas; every member is required (a missing one is a broken
// invariant when the features are made).
struct FrameFeatureAreas {
  // The tray's counts.
  std::function<int32_t()> unread_documents;
  std::function<int32_t()> unread_messages;
  // The documents this user still has checked out (the lockout's Quit question).
  std::function<size_t()> locked_documents;
  // The account-recovery coordinator's request to the agents who have not disclosed yet.
  std::function<void(const std::string& target_user_name, const std::vector<std::string>& agents)>
      request_participation;
  // A click on the chat balloon brings that chat's window forward (the chat area).
  std::function<void(uint64_t chat_id)> activate_chat;
};

// GUI thread only. Must not outlive the frame.
class FrameFeatures {
 public:
  // `prompts`, `sound`, `clock` and `sender` must outlive the features.
  FrameFeatures(CMainFrame& frame, PromptSeam& prompts, platform::Sound& sound,
                platform::Clock& clock, vaulder::MailSender& sender, FrameFeatureAreas areas);
  ~FrameFeatures();
  FrameFeatures(const FrameFeatures&) = delete;
  FrameFeatures& operator=(const FrameFeatures&) = delete;

  ActivityTracker& Tracker() { return *tracker_; }
  InactivityLockout& Lockout() { return *lockout_; }
  TrayNotifications& Tray() { return *tray_; }
  // The commands need the central interface: none before the frame's first showing.
  AccountCommands* Account();
  SecurityCommands* Security();
  // The features' parts of the central interface's results, registered where the program is
  // assembled: the key-recovery material goes to the key-recovery commands, the new users'
  // mail is the account commands'.
  KeyRecoveryResults& KeyRecovery();
  NewUserMailer& Mailer();
  // The frame's commands whose handlers live here: Lockout, the account, policy and
  // key-recovery commands, About and Exit. Each handler checks its own conditions.
  void OnSessionCommand(uint32_t id);
  // The user-manager command of an action (none before the first showing).
  void DoUserManager(Action& action);

 private:
  class LockoutAdapter;
  class TrayAdapter;
  class AccountAdapter;
  class MailAdapter;
  class KeyRecoveryPart;

  CMainFrame& frame_;
  PromptSeam& prompts_;
  FrameFeatureAreas areas_;
  std::unique_ptr<ActivityTracker> tracker_;
  std::unique_ptr<LockoutAdapter> lockout_frame_;
  std::unique_ptr<InactivityLockout> lockout_;
  std::unique_ptr<TrayAdapter> tray_frame_;
  std::unique_ptr<TrayNotifications> tray_;
  std::unique_ptr<AccountAdapter> account_frame_;
  std::unique_ptr<AccountCommands> account_;
  std::unique_ptr<SecurityCommands> security_;
  std::unique_ptr<MailAdapter> mail_context_;
  std::unique_ptr<NewUserMail> mail_;
  std::unique_ptr<KeyRecoveryPart> key_recovery_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_FRAME_FEATURES_H
