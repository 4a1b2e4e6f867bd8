/*
 * Ties the user directory to the rest of the shell in both directions. The central interface, the
 * frame's commands and the server's notifications reach `directory_` through it, while the
 * directory asks back through it for session state, engine records, status text and command
 * sending. Bind creates the directory; until then calls meant for it do nothing or return false or
 * empty, and the session counts as not ready. The list view belongs to the host list view, so
 * `view_` is a plain pointer that is detached on destruction.
 */
#include "app/shell/users/users_area.h"

#include <QMenu>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/shell/account/account_commands.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/commands/frame_menus.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/users/shell_users_central.h"
#include "app/users/user_dir_interface.h"
#include "app/users/user_dir_list_view.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/menus/zr_menu.h"

namespace vaulder_app {
namespace {

constexpr int kUserMenu = 54;
constexpr int kMainToolbar = 9;

}  // namespace

UsersArea::UsersArea(CMainFrame& frame) : frame_(frame) {
  if (frame_.Commands() != nullptr) frame_.Commands()->SetUserList(this);
}

UsersArea::~UsersArea() {
  // Unregisters first, so the command hub keeps no pointer to a dead target. The view was given
  // `directory_` and may live on, so it is detached before the members are destroyed.
  if (frame_.Commands() != nullptr) frame_.Commands()->SetUserList(nullptr);
  if (view_ != nullptr) view_->Detach();
}

void UsersArea::Bind(CCentralInterface& central) {
  central_ = &central;
  // Made before the directory, which is built on it. Members are destroyed in reverse order, so
  // the directory also goes first.
  users_central_ = std::make_unique<ShellUsersCentral>(
      central, frame_.Engine(), [&central](const std::string& line) { central.DebugLog(line); });
  directory_ = std::make_unique<CUserDirInterface>(*users_central_, *this);
  auto* view = new CUserDirListView();
  frame_.HostView()->ListPane().SetTypeView(kActiveUsers, view);
  view_ = view;
  directory_->SetView(view_);
  view_->Initialize(directory_.get());
}

void UsersArea::Stop() {
  if (directory_ != nullptr) directory_->StopSession();
}

void UsersArea::SetFilter(uint32_t filter_id, bool refresh) {
  if (directory_ == nullptr || central_ == nullptr) return;
  // The central interface keeps the area's active and started states; the directory follows.
  const bool active = central_->IsAreaActive(kActiveUsers);
  // The central interface has started but the directory has not: active state and filter are set
  // before StartSession, and `refresh` is not used.
  if (!directory_->IsStarted() && central_->IsStarted()) {
    directory_->Activate(active);
    directory_->SetFilter(filter_id, false);
    directory_->StartSession();
    return;
  }
  // Switching off deactivates first and then stores the filter. Switching on goes the other way,
  // so the directory has the new filter when it becomes active: filter 7 with `refresh` true gives
  // SetFilter(7, false), then Activate(true). `refresh` is passed on only when the active state is
  // unchanged.
  if (directory_->IsActive() != active) {
    if (!active) {
      directory_->Activate(false);
      directory_->SetFilter(filter_id, false);
      return;
    }
    directory_->SetFilter(filter_id, false);
    directory_->Activate(true);
    return;
  }
  directory_->SetFilter(filter_id, refresh);
}

void UsersArea::UpdateStatusText() {
  if (directory_ != nullptr) directory_->UpdateStatusText();
}

bool UsersArea::IsCommandEnabled(int32_t command) {
  if (directory_ == nullptr) return false;
  if (command == kNumberSelectAllUsers) {
    const ConnectionState state = frame_.GetConnectionState();
    // Online also needs a session that is not ending; offline does not ask. `central_` needs no
    // null test here, because Bind sets it before `directory_`.
    const bool open = (state == kOnline && !central_->IsSessionEnding()) || state == kOffline;
    return open && directory_->IsActive();
  }
  return directory_->IsCommandEnabled(command);
}

bool UsersArea::IsActive() { return directory_ != nullptr && directory_->IsActive(); }

bool UsersArea::IsSingleSelection() {
  return directory_ != nullptr && directory_->IsSingleSelection();
}

std::vector<std::string> UsersArea::GetSelectedUserNames() {
  return directory_ != nullptr ? directory_->GetSelectedUserNames() : std::vector<std::string>();
}

// `present` is written only when the result is true; a failed lookup and a null user both return
// false.
bool UsersArea::ReadUserPresence(const std::string& name, bool& present) {
  std::unique_ptr<vaulder_user> user;
  if (!frame_.Engine().get_user(name, user) || user == nullptr) return false;
  present = user->is_online();
  return true;
}

void UsersArea::SignKeySelected() {
  if (directory_ != nullptr) static_cast<void>(directory_->SignKeySelected());
}

void UsersArea::FingerprintSelected() {
  if (directory_ != nullptr) directory_->FingerprintSelected();
}

void UsersArea::SelectAllRows() {
  if (directory_ != nullptr) directory_->SelectAllRows();
}

void UsersArea::RefreshList() {
  if (directory_ != nullptr) directory_->RefreshList();
}

void UsersArea::UserConnected(const std::string& name, bool connected, const std::string& status,
                              int64_t time) {
  if (directory_ != nullptr) {
    directory_->ServerNotificationUserConnected(connected, name, status, time);
  }
}

void UsersArea::UserStatus(const std::string& name, const std::string& status, int64_t time) {
  if (directory_ != nullptr) directory_->ServerNotificationUserStatus(name, status, time);
}

// ---- The directory's host ----

bool UsersArea::IsSessionReady() {
  if (central_ == nullptr || central_->IsSessionEnding()) return false;
  EnginePort& engine = frame_.Engine();
  if (!engine.is_session_ready()) return false;
  const ConnectionState state = frame_.GetConnectionState();
  // The engine's session kind and the frame's connection must agree: an online session whose
  // connection is lost is not ready, even if the engine reports that it is.
  return engine.is_online_session() ? state == kOnline : state == kOffline;
}

bool UsersArea::IsOnline() { return central_ != nullptr && central_->IsOnline(true); }

bool UsersArea::WasStartedOnline() {
  return central_ != nullptr && central_->IsStarted() && frame_.Engine().is_online_session();
}

bool UsersArea::WasStartedOffline() {
  return central_ != nullptr && central_->IsStarted() && !frame_.Engine().is_online_session();
}

// Without a central interface the answer is true, so an unbound area counts as shutting down.
bool UsersArea::IsShutdownPending() { return central_ == nullptr || central_->IsSessionEnding(); }

bool UsersArea::IsCommandBusy() { return frame_.IsWaitingForServer(); }

bool UsersArea::GetUserInfo(std::unique_ptr<vaulder_user_info>& out) {
  return frame_.Engine().get_user_info(out);
}

bool UsersArea::GetCurrentUser(std::unique_ptr<vaulder_user>& out) {
  return frame_.Engine().get_current_user(out);
}

void UsersArea::SetStatusCountText(const std::string& text) { frame_.SetStatusCountText(text); }

void UsersArea::SelectFilter(uint32_t filter_id) {
  frame_.HostView()->TreePane().SetFilter(filter_id);
}

void UsersArea::QueueKeySignatures(
    std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures) {
  if (central_ == nullptr) return;
  auto action = std::make_unique<Action>();
  action->type = kActionSetUserKeySignatures;
  action->group_id = 0;
  action->key_signatures = std::move(signatures);
  // The signatures have moved into the action, and the caller gets no result, so a refusal shows
  // only in the log.
  if (!QueueAction(*central_, std::move(action), "Updating key signatures...",
                   "Key signatures updated")) {
    vaulder::WriteLogLine("CUserDirInterface::SignKeySelected: the signature was not queued");
  }
}

void UsersArea::SendFrameCommand(uint32_t command_id) {
  // The central interface is handed a 16-bit id, so a wider one is dropped instead of cut: 0x10001
  // cast to uint16_t would be sent as command 1.
  if (central_ != nullptr && command_id <= 0xFFFF) {
    central_->SendFrameCommand(static_cast<uint16_t>(command_id));
  }
}

void UsersArea::ShowContextMenu(const QPoint& global) {
  vaulder_gui::ZRMenu menu;
  if (!menu.LoadMenuResourceById(kUserMenu)) {
    vaulder::WriteLogLine("CUserDirListView::OnContextMenu: the user menu cannot be loaded");
    return;
  }
  // A missing toolbar leaves the items without images.
  static_cast<void>(menu.LoadToolbarImages(kMainToolbar));
  vaulder_gui::ZRMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr || popup->Menu() == nullptr) return;
  FrameCommandHub* hub = frame_.Commands();
  if (hub != nullptr) {
    // Item states and the default item are set before the menu opens; without a hub it opens as
    // loaded.
    hub->Menus().UpdateMenu(popup->Menu());
    hub->SetUserContextMenuDefault(popup->Menu());
  }
  QAction* chosen = exec_menu ? exec_menu(*popup->Menu(), global) : popup->Menu()->exec(global);
  if (chosen == nullptr) return;
  // An item whose data holds no number converts to 0 and sends nothing.
  const uint32_t command = chosen->data().toUInt();
  if (command != 0) SendFrameCommand(command);
}

}  // namespace vaulder_app
