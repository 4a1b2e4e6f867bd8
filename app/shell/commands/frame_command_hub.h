// What the main frame owns of its commands: the handlers, the menus with the toolbar and the
// accelerators, and the input router, joined to the frame through a few hooks so that the
// frame adds only a member and a call. The frame keeps its own state (busy, locked out,
// waiting, connection state, security-officer level, the log file) and runs its session
// commands; the hub reads the rest from the central interface and the host view.
//
// GUI thread only.
#ifndef APP_SHELL_COMMANDS_FRAME_COMMAND_HUB_H
#define APP_SHELL_COMMANDS_FRAME_COMMAND_HUB_H

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/commands/frame_commands.h"
#include "app/shell/commands/frame_input_router.h"
#include "app/shell/commands/frame_menus.h"

class COptions;
class QMainWindow;
class QMenu;

namespace vaulder_app {

class CCentralInterface;
class CHostView;

struct FrameHooks {
  // The frame's re-entry flag.
  std::function<bool&()> busy;
  // Fills the frame's part of the facts: locked out, waiting, connection state, officer
  // level, whether a log file is open.
  std::function<void(SessionFacts&)> read_frame_facts;
  std::function<CCentralInterface*()> central;
  std::function<CHostView*()> host;
  // The frame's own command handlers (connect, lockout, status, account, policy, key
  // recovery, About, Exit).
  std::function<void(uint32_t id)> session_command;
  // A message box with OK and no icon.
  std::function<void(const std::string&)> show_message;
  // The open log file's path; empty when none.
  std::function<std::string()> log_path;
};

class FrameCommandHub final : private CommandFrame,
                              private InputRoutingHost,
                              private SessionCommands {
 public:
  FrameCommandHub(QMainWindow* frame, FrameHooks hooks);
  ~FrameCommandHub() override;

  // The areas' command targets, each set by its area when the program builds it (an area not
  // set yet enables nothing of its own; the command sweep checks that the program sets all).
  void SetAreas(DocumentCommands* documents, MessageCommands* messages, BackupCommands* backup,
                UserListCommands* users, ChatCommands* chat);
  // One area's target, the others kept.
  void SetDocumentCommands(DocumentCommands* documents);
  void SetUserList(UserListCommands* users);
  // The message area's target alone (the others stay as they are).
  void SetMessageCommands(MessageCommands* messages);
  // The chat area's New Chat (none: the command stays off).
  void SetChatCommands(ChatCommands* chat);
  // The backup area's commands (none: they stay off).
  void SetBackupCommands(BackupCommands* backup);

  // Menus, New submenu (from `templates_folder`), toolbar, accelerators, drops and the event
  // filter. False when the menu or the toolbar cannot be made.
  bool Install(const QString& templates_folder);

  // The context menus' defaults as the user data sets them (the Documents and Messages menus,
  // which the lists show as their context menus): the documents area's default command while
  // `options` are cached; "View" for messages, or the messages' double-click option while
  // `options` are cached and the session is online.
  void SetContextMenuDefaults(const COptions* options, bool online_session);
  // The user list's context menu while online: "New..." of the Chat menu when the first
  // selected user is present and is not this user, else "New" of the Messages menu.
  void SetUserContextMenuDefault(QMenu* menu);

  // Runs command `id` as a chosen item would.
  void OnCommand(uint32_t id, bool shift);
  // The frame's state changed: the toolbar follows.
  void StateChanged() { menus_->StateChanged(); }

  FrameCommands& Commands() { return *commands_; }
  FrameMenus& Menus() { return *menus_; }
  // The areas' targets as set now (the program sets all five).
  const FrameCommandTargets& Targets() const { return targets_; }

 private:
  // CommandFrame.
  void ReadSessionFacts(SessionFacts& facts) override;
  bool& BusyFlag() override { return hooks_.busy(); }
  bool IsCentralStarted() override;
  void SetActiveType(int32_t type, uint32_t filter_id) override;
  void FilterHistoryBack() override;
  void FilterHistoryForward() override;
  uint32_t GetFilter() override;
  uint32_t GetNumObjIDsInFilter(uint32_t filter_id) override;
  bool IsFilterHidden(uint32_t filter_id) override;
  bool AllowEmailNotification() override;
  bool AllowPrint() override;
  std::string GetUserName() override;
  void ShowMessage(const std::string& text) override;
  // InputRoutingHost.
  QWidget* Frame() override;
  QWidget* FilterTreePane() override;
  QWidget* ListPane() override;
  bool IsEditing() override;
  void OnBack() override { commands_->OnBack(); }
  void OnForward() override { commands_->OnForward(); }
  int HelpContext() override;
  void OnDropFiles(const std::vector<std::string>& paths) override {
    commands_->OnDropFiles(paths);
  }
  // SessionCommands.
  void OnSessionCommand(uint32_t id) override;

  QMainWindow* frame_;
  FrameHooks hooks_;
  FrameCommandTargets targets_;
  std::unique_ptr<FrameCommands> commands_;
  std::unique_ptr<FrameMenus> menus_;
  std::unique_ptr<FrameInputRouter> router_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_FRAME_COMMAND_HUB_H
