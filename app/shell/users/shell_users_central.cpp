/*
 * Forwards the users area's questions about policy and user name to the central interface at each
 * call, keeping no copy, and passes debug lines to a sink that may be empty.
 */
#include "app/shell/users/shell_users_central.h"

#include <utility>

#include "app/shell/central/central_interface.h"
#include "gui_components/warnings/warning_dialog.h"

namespace vaulder_app {

ShellUsersCentral::ShellUsersCentral(CCentralInterface& central, UsersKeysPort& engine,
                                     std::function<void(const std::string&)> debug_log)
    : central_(central), engine_(engine), debug_log_(std::move(debug_log)) {}

const COfficeOptions& ShellUsersCentral::GetOfficeOptions() {
  return central_.GetCurrentOfficeOptions();
}

std::string ShellUsersCentral::GetUserName() { return central_.GetUserName(); }

void ShellUsersCentral::DebugLog(const std::string& text) {
  if (debug_log_) debug_log_(text);
}

void ShellUsersCentral::ShowWarningDialog(int32_t kind, QWidget* parent) {
  vaulder_gui::CWarningDlg dialog(central_, kind, parent);
  // The modal result is dropped, so a caller cannot tell a shown warning from a skipped one.
  static_cast<void>(dialog.DoModal());
}

}  // namespace vaulder_app
