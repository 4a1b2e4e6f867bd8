/*
 * Controls a list of users: fills it from the host's records, keeps the status count, says which
 * commands are on and carries them out. Filling needs a view, a ready session and active_, so
 * Activate and StartSession may come in either order and the second does the refresh. Commands
 * take names from the selection and ask the engine for the records again. Server notifications
 * update rows without a refill.
 */
#include "app/users/user_dir_interface.h"

#include <chrono>
#include <memory>

#include "app/core/internal_command.h"
#include "app/records/office_options.h"
#include "app/users/dialog_support.h"
#include "app/users/user_dir_list_view.h"
#include "app/users/user_dir_seams.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr char kOwnKeyText[] = "Your own keys are automatically self-signed.";
constexpr char kNoKeyText[] = "This user does not have a key.";

void DirectoryBox(QWidget* parent, const char* text) {
  vaulder_gui::MessageBoxes().Show(parent, "Vaulder", QString::fromUtf8(text),
                                   QMessageBox::Information, QMessageBox::Ok);
}

}  // namespace

CUserDirInterface::CUserDirInterface(UsersCentral& central, UserDirHost& host)
    : central_(central), host_(host) {}

bool CUserDirInterface::IsSessionReady() { return host_.IsSessionReady(); }

// Ids other than 400, 401 and 402 are ignored. A valid id is kept even while the session is not
// ready or the list is inactive, so that Activate or StartSession can apply it later.
void CUserDirInterface::SetFilter(uint32_t filter_id, bool refresh) {
  if (filter_id < 400 || filter_id > 402) return;
  filter_id_ = filter_id;
  if (!IsSessionReady() || !active_) return;
  if (refresh) RefreshList();
  host_.SelectFilter(filter_id);
}

// active_ is set first, as SetFilter gives up while it is false. The refill waits for started_,
// because StartSession asks for one itself.
void CUserDirInterface::Activate(bool active) {
  active_ = active;
  if (active) SetFilter(filter_id_, started_);
}

void CUserDirInterface::StartSession() {
  SetFilter(filter_id_, true);
  started_ = true;
}

// Clearing active_ means that the next session shows nothing until Activate(true) is called again.
// filter_id_ is kept.
void CUserDirInterface::StopSession() {
  if (view_ != nullptr) view_->Clear();
  active_ = false;
  started_ = false;
}

void CUserDirInterface::RefreshList() {
  if (view_ == nullptr) return;
  const WaitCursor wait;
  const auto start = std::chrono::steady_clock::now();
  // Emptied before the tests, so a refill that cannot go on leaves no outdated rows.
  view_->Clear();
  if (!IsSessionReady() || !active_) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!host_.GetUserInfo(users) || users == nullptr) return;
  const std::vector<const vaulder_user*> rows = view_->SetRowIds(*users);
  const int32_t expiry = central_.GetOfficeOptions().KeyExpiryMonths;
  for (size_t i = 0; i < rows.size(); ++i) {
    view_->SetRowFromUser(static_cast<int32_t>(i), *rows[i], HasUsableKey(*rows[i], expiry));
  }
  // Released only now, after the last use of the pointers in rows; from here on just its size is
  // read.
  users.reset();
  view_->List()->Redisplay();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  central_.DebugLog(vaulder::StringPrintf("CUserDirInterface::RefreshList: %d users: %d ms",
                                          static_cast<int>(rows.size()),
                                          static_cast<int>(elapsed)));
  UpdateStatusText();
}

// With nothing selected it counts rows, as in "1 user" or "0 users"; with three selected it says
// "3 selected".
void CUserDirInterface::UpdateStatusText() {
  if (!active_ || view_ == nullptr) return;
  const int32_t selected = view_->SelectedCount();
  const int32_t rows = view_->RowCount();
  if (selected == 0) {
    host_.SetStatusCountText(rows == 1 ? std::string("1 user")
                                       : vaulder::StringPrintf("%d users", rows));
  } else {
    host_.SetStatusCountText(vaulder::StringPrintf("%d selected", selected));
  }
}

// A missing view counts as no selection, so methods that test this first may then use view_ and
// the front name.
bool CUserDirInterface::IsSingleSelection() const {
  return view_ != nullptr && view_->SelectedCount() == 1;
}

std::vector<std::string> CUserDirInterface::GetSelectedUserNames() const {
  return view_ != nullptr ? view_->GetSelectedUserNames() : std::vector<std::string>();
}

void CUserDirInterface::SelectAllRows() {
  if (view_ != nullptr && view_->List() != nullptr) view_->List()->selectAll();
}

bool CUserDirInterface::IsCommandEnabled(int32_t command) {
  if (host_.IsCommandBusy()) return false;
  switch (command) {
    case kUserDirSignKey:
      return host_.IsOnline() && active_ && IsSingleSelection();
    case kUserDirFingerprint:
      return (host_.IsOnline() || host_.WasStartedOffline()) && active_ && IsSingleSelection();
    // Needs at least one selected user who is online and is not the current user: the own name
    // plus one offline user gives false. A single failed lookup turns the command off, whoever
    // else is selected.
    case kUserDirNewChat: {
      const std::string own = central_.GetUserName();
      bool someone = false;
      for (const std::string& name : GetSelectedUserNames()) {
        std::unique_ptr<vaulder_user> user;
        if (!central_.Engine().get_user(name, user) || user == nullptr) return false;
        if (user->is_online() && name != own) someone = true;
      }
      return !host_.IsShutdownPending() && host_.WasStartedOnline() && someone;
    }
    default:
      // Each command id passed in needs a case above, as an unknown one ends here in a fatal
      // error.
      vaulder::WriteLogLine("CUserDirInterface::IsCommandEnabled: illegal/unknown command");
      VAULDER_FATAL("CUserDirInterface::IsCommandEnabled");
  }
}

// Returns true only once a signature has been queued. The own key, no usable key, a cancelled
// dialog and a failed engine call each end with false; the first two tell the user why.
bool CUserDirInterface::SignKeySelected() {
  if (!IsSingleSelection()) return false;
  QWidget* parent = view_->window();
  const std::string name = GetSelectedUserNames().front();
  if (name == central_.GetUserName()) {
    DirectoryBox(parent, kOwnKeyText);
    return false;
  }
  std::unique_ptr<vaulder_user> user;
  if (!central_.Engine().get_user(name, user) || user == nullptr) return false;
  if (!HasUsableKey(*user, central_.GetOfficeOptions().KeyExpiryMonths)) {
    DirectoryBox(parent, kNoKeyText);
    return false;
  }
  std::unique_ptr<vaulder_user> own;
  if (!host_.GetCurrentUser(own) || own == nullptr) return false;
  bool transitive = false;
  const int result = UsersDialogSeam().SignKey(central_, *own, *user, parent, transitive);
  if (result == vaulder_gui::kPopupKilled) return false;
  // The session may have ended while the dialog was open, so it is asked again before the key is
  // signed.
  if (result != kIdOk || !IsSessionReady()) return false;
  std::unique_ptr<vaulder_user_key_signature> signature;
  if (!central_.Engine().sign_user_key_set(*user, transitive, signature) || signature == nullptr) {
    return false;
  }
  std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
  signatures.push_back(std::move(signature));
  host_.QueueKeySignatures(std::move(signatures));
  return true;
}

// Has no test for the own name, so the current user's own key can be shown too. A failed lookup
// ends quietly, but success without a record is fatal.
void CUserDirInterface::FingerprintSelected() {
  if (!IsSingleSelection()) return;
  const std::string name = GetSelectedUserNames().front();
  std::unique_ptr<vaulder_user> user;
  if (!central_.Engine().get_user(name, user)) return;
  if (user == nullptr) VAULDER_FATAL("CUserDirInterface::FingerprintSelected");
  QWidget* parent = view_->window();
  if (!HasUsableKey(*user, central_.GetOfficeOptions().KeyExpiryMonths)) {
    DirectoryBox(parent, kNoKeyText);
    return;
  }
  static_cast<void>(UsersDialogSeam().Fingerprint(central_, *user, -1, parent));
}

// Acts on the first selected name and ignores the rest. A user who is online gets a chat, an
// offline one a message; the own name gets a message too, even when online.
void CUserDirInterface::OpenConversation() {
  if (host_.IsShutdownPending() || !host_.WasStartedOnline() || !host_.IsOnline()) return;
  const std::vector<std::string> names = GetSelectedUserNames();
  if (names.empty() || names.front().empty()) return;
  std::unique_ptr<vaulder_user> user;
  if (!central_.Engine().get_user(names.front(), user) || user == nullptr) return;
  const bool chat = user->is_online() && names.front() != central_.GetUserName();
  host_.SendFrameCommand(chat ? kIdNewChat : kIdComposeNewMessage);
}

// Hands the change to the view, so a login does not refill the list; without a view it is dropped.
void CUserDirInterface::ServerNotificationUserConnected(bool connected,
                                                        const std::string& user_name,
                                                        const std::string& status, int64_t time) {
  if (view_ != nullptr) view_->UpdateRowConnected(connected, user_name, status, time);
}

void CUserDirInterface::ServerNotificationUserStatus(const std::string& user_name,
                                                     const std::string& status, int64_t time) {
  if (view_ != nullptr) view_->UpdateRowStatus(user_name, status, time);
}

}  // namespace vaulder_app
