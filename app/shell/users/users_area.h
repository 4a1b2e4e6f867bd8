// UsersArea: the user directory (app/users/) as the shell drives it: the central interface's
// users area (session start and stop, the filter, the count pane, the numbers 89 to 92), the
// frame's user-list command target and users' part of the result dispatch, and the directory's
// host over the frame, the central interface and the engine port. The program makes one with
// the other areas and hands it to the central interface; the directory's list becomes the host
// list view's users list.
#ifndef APP_SHELL_USERS_USERS_AREA_H
#define APP_SHELL_USERS_USERS_AREA_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/central/central_result_seams.h"
#include "app/shell/central/central_seams.h"
#include "app/shell/commands/command_targets.h"
#include "app/users/user_dir_seams.h"

class QAction;
class QMenu;

namespace vaulder_app {

class CCentralInterface;
class CMainFrame;
class CUserDirInterface;
class CUserDirListView;
class ShellUsersCentral;

// GUI thread only. The frame outlives it.
class UsersArea final : public CentralArea,
                        public UserListCommands,
                        public UserResults,
                        public UserDirHost {
 public:
  explicit UsersArea(CMainFrame& frame);
  ~UsersArea() override;

  // Once the central interface exists: the directory, its list in the host list view.
  void Bind(CCentralInterface& central);
  CUserDirInterface* Directory() { return directory_.get(); }
  CUserDirListView* View() { return view_; }

  // ---- CentralArea ----
  bool Start(SessionInfo&) override { return true; }
  void Stop() override;
  void SetFilter(uint32_t filter_id, bool refresh) override;
  void UpdateStatusText() override;
  bool IsCommandEnabled(int32_t command) override;

  // ---- UserListCommands ----
  bool IsActive() override;
  bool IsSingleSelection() override;
  std::vector<std::string> GetSelectedUserNames() override;
  bool ReadUserPresence(const std::string& name, bool& present) override;
  void SignKeySelected() override;
  void FingerprintSelected() override;
  void SelectAllRows() override;

  // ---- UserResults: the server's notifications ----
  void UsersRefreshList() override { RefreshList(); }
  void UsersUserConnected(const std::string& name, bool connected, const std::string& status,
                          int64_t time) override {
    UserConnected(name, connected, status, time);
  }
  void UsersUserStatus(const std::string& name, const std::string& status, int64_t time) override {
    UserStatus(name, status, time);
  }
  void RefreshList();
  void UserConnected(const std::string& name, bool connected, const std::string& status,
                     int64_t time);
  void UserStatus(const std::string& name, const std::string& status, int64_t time);

  // ---- UserDirHost ----
  bool IsSessionReady() override;
  bool IsOnline() override;
  bool WasStartedOnline() override;
  bool WasStartedOffline() override;
  bool IsShutdownPending() override;
  bool IsCommandBusy() override;
  bool GetUserInfo(std::unique_ptr<vaulder_user_info>& out) override;
  bool GetCurrentUser(std::unique_ptr<vaulder_user>& out) override;
  void SetStatusCountText(const std::string& text) override;
  void SelectFilter(uint32_t filter_id) override;
  void QueueKeySignatures(
      std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures) override;
  void SendFrameCommand(uint32_t command_id) override;
  void ShowContextMenu(const QPoint& global) override;

  // Runs the context menu (tests answer it); empty: the menu's own loop.
  std::function<QAction*(QMenu& menu, const QPoint& global)> exec_menu;

 private:
  CMainFrame& frame_;
  CCentralInterface* central_ = nullptr;
  std::unique_ptr<ShellUsersCentral> users_central_;
  std::unique_ptr<CUserDirInterface> directory_;
  CUserDirListView* view_ = nullptr;  // owned by the host list view
};

}  // namespace vaulder_app

#endif  // APP_SHELL_USERS_USERS_AREA_H
