// The frame's notification area icon and its balloons: the icon shown while documents or
// messages are unread (its tip counts them, its first appearance plays a sound), the taskbar
// notifier that announces new users online, documents, messages and chats, and the frame's
// handlers of the messages both post (2025 to 2033): clicks bring the frame forward on the
// matching area, dismissals may ask whether that kind of balloon should still be shown.
#ifndef APP_SHELL_TRAY_TRAY_NOTIFICATIONS_H
#define APP_SHELL_TRAY_TRAY_NOTIFICATIONS_H

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/central/central_result_seams.h"

class COptions;

namespace platform {
class MessageTarget;
class Sound;
}  // namespace platform

namespace vaulder_gui {
class CSystemTray;
class CTaskbarNotifier;
}  // namespace vaulder_gui

namespace vaulder_app {

// The messages of the tray icon and the balloons, posted to the frame's message target.
enum TrayMessage : uint32_t {
  kTrayNotification = 2025,
  kUserBalloonClicked = 2026,
  kUserBalloonDismissed = 2027,
  kDocBalloonClicked = 2028,
  kDocBalloonDismissed = 2029,
  kMsgBalloonClicked = 2030,
  kMsgBalloonDismissed = 2031,
  kChatBalloonClicked = 2032,
  kChatBalloonDismissed = 2033,
};

// The user option (0 never, 1 shown and asked about when dismissed, 2 shown) of the balloon
// whose dismissal is `dismiss_message`; for 2029 `first` tells a created document (0) from a
// modified one (1). Null for any other message or value.
int32_t COptions::*BalloonOption(uint32_t dismiss_message, uintptr_t first);

// The built-in sounds of the first unread document and message.
enum BuiltInSound : int { kSoundUnreadDocument = 153, kSoundUnreadMessage = 154 };
// The WAV bytes of a built-in sound; empty when there is none.
std::string LoadBuiltInSound(int id);

// What the icon and the balloons need of the frame.
class TrayFrame {
 public:
  virtual ~TrayFrame() = default;
  // The truly unread documents (filter 111) and the unread messages (filter 206).
  virtual int32_t UnreadDocumentCount() = 0;
  virtual int32_t UnreadMessageCount() = 0;
  // The session's cached user options; none outside a session.
  virtual COptions* GetCachedUserOptions() = 0;
  // CCentralInterface::SetActiveType.
  virtual void SetActiveType(int32_t type, uint32_t filter_id) = 0;
  // Brings the frame to the foreground and, when that worked and it is minimised, restores it.
  virtual void BringForwardAndRestore() = 0;
  // CChatInterface::ActivateChatFrame.
  virtual void ActivateChatFrame(uint64_t chat_id) = 0;
  virtual bool IsLockedOut() = 0;
  // CCentralInterface::IsOnline (engine ready or not).
  virtual bool IsOnline() = 0;
  virtual bool IsWaitingForServer() = 0;
  // The frame's re-entry flag (busy).
  virtual bool& BusyFlag() = 0;
  // Shows BalloonDismissDialog with the subject; its result.
  virtual int RunBalloonDismissDialog(const QString& subject) = 0;
  // CCentralInterface::UpdateUserOptions with group 0 (it posts the pump).
  virtual void UpdateUserOptions(std::unique_ptr<COptions> options) = 0;
};

// GUI thread only.
class TrayNotifications {
 public:
  // Icons and balloons post to `target` (not owned). `tray_host`: whether the desktop shows
  // notification icons (without one the icon stays disabled, its tip still kept here).
  TrayNotifications(TrayFrame& frame, platform::MessageTarget* target, platform::Sound& sound,
                    bool tray_host);
  ~TrayNotifications();
  TrayNotifications(const TrayNotifications&) = delete;
  TrayNotifications& operator=(const TrayNotifications&) = delete;

  // Called whenever the unread counts may have changed (and at the disconnected state).
  void UpdateTrayIcon();
  bool HasTrayIcon() const { return tray_ != nullptr; }
  QString TrayTip() const { return tip_; }
  vaulder_gui::CSystemTray* Tray() const { return tray_.get(); }

  // Makes the frame's notifier popup (skin 215, Arial 9 points, underlined when highlighted).
  void CreateNotifier();
  vaulder_gui::CTaskbarNotifier* Notifier() const { return notifier_.get(); }
  // CMainFrame::ShowNotifierPopup for a kind of the notification dispatcher: its message pair,
  // 500 ms to show, 7000 ms to stay, 200 ms to hide.
  void ShowNotifierPopup(PopupKind kind, const std::string& text, int64_t first, int64_t second);

  // The handlers of 2025 to 2033; each answers 1. False for any other message.
  bool OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

 private:
  void OnTrayNotification(intptr_t mouse);
  void ShowArea(int32_t type, uint32_t filter_id);
  void OnBalloonDismissed(uint32_t message, uintptr_t wparam);
  void PlayFirstUnreadSound(int32_t documents, int32_t messages);

  TrayFrame& frame_;
  platform::MessageTarget* target_;
  platform::Sound& sound_;
  bool tray_host_;
  std::unique_ptr<vaulder_gui::CSystemTray> tray_;
  QString tip_;
  std::unique_ptr<vaulder_gui::CTaskbarNotifier> notifier_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_TRAY_TRAY_NOTIFICATIONS_H
