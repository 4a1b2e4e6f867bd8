// The main frame as the program makes it: the login-time checks over the program's prompts
// (ProgramPrompts), the lockout, tray, account and policy commands with the new users' mail
// (FrameFeatures), the central interface's five areas, built here and nowhere else (users,
// documents, messages, chat, backup jobs, each joined to the others, each with its part of the
// results and notifications registered in the central interface), and the socket through
// which other instances of this user reach the frame; while it stands, every window of the
// program is kept on its screen (ScreenFit). CClientApp makes one; tests make one with their
// own services to run what the program runs.
#ifndef APP_SHELL_PROGRAM_FRAME_H
#define APP_SHELL_PROGRAM_FRAME_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/main_frame.h"

namespace platform {
class Clock;
class Sound;
}  // namespace platform

namespace vaulder {
class MailSender;
class SendingWait;
}  // namespace vaulder

namespace vaulder_gui {
class ScreenFit;
}

namespace vaulder_app {

class DesktopDrag;
class FrameFeatures;
struct FrameFeatureAreas;
class InterOfficeListener;
class PromptSeam;
class ShellBackupArea;
class ShellChatArea;
class ShellDocuments;
class ShellMessageArea;
class UsersArea;

// What the frame's parts use; each null (empty) takes the program's own. None is owned.
struct ProgramFrameServices {
  PromptSeam* prompts = nullptr;          // ProgramPrompts
  platform::Sound* sound = nullptr;       // platform::SystemSound()
  platform::Clock* clock = nullptr;       // platform::SystemClock(): lockout, backup schedule
  vaulder::MailSender* sender = nullptr;  // SMTP
  std::string socket_path;                // InterOfficeSocketPath()
  DesktopDrag* desktop_drag = nullptr;    // QtDesktopDrag: drags that leave the program
};

// GUI thread only. The frame's parts: what the frame hands on (the areas, the commands and
// messages beside it, its timers) goes to the part that owns it.
class ProgramFrame final : private FrameParts {
 public:
  using Services = ProgramFrameServices;

  // Makes the frame with `setup` (its login-time checks FrameLoginChecks over the prompts
  // unless the setup brings others), its parts, and shows it.
  explicit ProgramFrame(MainFrameSetup setup, Services services = {});
  // The parts go before the frame.
  ~ProgramFrame() override;
  ProgramFrame(const ProgramFrame&) = delete;
  ProgramFrame& operator=(const ProgramFrame&) = delete;

  CMainFrame& Frame() { return *frame_; }
  FrameFeatures& Features() { return *features_; }
  // The documents area: the central interface's, the commands' and the results' documents.
  ShellDocuments& Documents() { return *documents_; }
  // The message area of the frame's central interface; null before the first showing.
  ShellMessageArea* Messages() { return messages_; }
  // The chat area of the frame's central interface; null before the first showing.
  ShellChatArea* Chat() { return chat_; }
  // The backup area of the frame's central interface; null before the first showing.
  ShellBackupArea* Backup() { return backup_; }
  // The user directory's area of the frame's central interface.
  UsersArea& Users() { return *users_; }
  // Null when the socket could not be made (logged): other instances do not see this one.
  InterOfficeListener* Listener() { return listener_.get(); }

 private:
  // ---- FrameParts ----
  // The central interface's five areas, each with what joins it to the others; made once, at
  // the frame's first showing.
  CentralAreas MakeAreas() override;
  bool PostLoginWork() override;
  bool CanDisconnect() override;
  void ReceiveInterOfficeExport(const std::string& sender,
                                const std::vector<uint8_t>& data) override;
  void OnSessionCommand(uint32_t id) override;
  void DoUserManager(Action& action) override;
  void OnNotifierMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  void OnSessionDisplayChanged() override;
  void OnInactivityTimer() override;
  void OnBackupScheduleTimer() override;

  void Listen(const std::string& path);
  // What the lockout, tray and key-recovery commands ask of the areas.
  FrameFeatureAreas FeatureAreas();

  // Keeps the program's windows on the screen while the frame stands.
  std::unique_ptr<vaulder_gui::ScreenFit> screen_fit_;
  std::unique_ptr<PromptSeam> own_prompts_;
  PromptSeam* prompts_ = nullptr;
  platform::Sound* sound_ = nullptr;  // the chat's and the tray's
  platform::Clock* clock_ = nullptr;  // the lockout's and the backup schedule's
  std::unique_ptr<vaulder::SendingWait> own_sending_wait_;  // the SMTP sender's
  std::unique_ptr<vaulder::MailSender> own_sender_;
  std::unique_ptr<DesktopDrag> own_desktop_drag_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<FrameFeatures> features_;
  std::unique_ptr<InterOfficeListener> listener_;
  // Made after the frame, gone after it: the frame's central interface uses it to its end.
  std::unique_ptr<ShellDocuments> documents_;
  ShellMessageArea* messages_ = nullptr;  // owned by the central interface
  ShellChatArea* chat_ = nullptr;         // owned by the central interface
  ShellBackupArea* backup_ = nullptr;     // owned by the central interface
  UsersArea* users_ = nullptr;            // owned by the central interface
};

}  // namespace vaulder_app

#endif  // APP_SHELL_PROGRAM_FRAME_H
