// What the user directory reaches beyond the users area: the session's state as the central
// interface and the frame keep it, the engine client's user list, the frame's count pane,
// filter tree and commands. The shell implements it; tests stand in a recording double.
#ifndef APP_USERS_USER_DIR_SEAMS_H
#define APP_USERS_USER_DIR_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPoint;
class vaulder_user;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

// GUI thread only.
class UserDirHost {
 public:
  virtual ~UserDirHost() = default;

  // ---- The session ----
  // The session is in the kind it was started as: online and ready, or offline and ready.
  virtual bool IsSessionReady() = 0;
  // Online and ready, with no shutdown pending.
  virtual bool IsOnline() = 0;
  virtual bool WasStartedOnline() = 0;
  virtual bool WasStartedOffline() = 0;
  virtual bool IsShutdownPending() = 0;
  // The frame's command-busy flag.
  virtual bool IsCommandBusy() = 0;

  // ---- The engine client ----
  // The office's user list with the presence data the server gave (owned by the caller).
  [[nodiscard]] virtual bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) = 0;
  [[nodiscard]] virtual bool GetCurrentUser(std::unique_ptr<vaulder_user>& out) = 0;

  // ---- The frame ----
  virtual void SetStatusCountText(const std::string& text) = 0;
  // Selects the filter's item in the host filter tree.
  virtual void SelectFilter(uint32_t filter_id) = 0;
  // Queues the signatures as one "set user key signatures" action at the queue's tail and
  // posts the pump.
  virtual void QueueKeySignatures(
      std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures) = 0;
  // Runs a command of the frame (New Chat, Compose New Message) on the selected users.
  virtual void SendFrameCommand(uint32_t command_id) = 0;
  // The user context menu (menu 54) at `global`, its commands going to the frame.
  virtual void ShowContextMenu(const QPoint& global) = 0;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USER_DIR_SEAMS_H
