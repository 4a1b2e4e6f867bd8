#include "app/policy/policy_seams.h"

#include "app/core/engine_port.h"
#include "app/policy/office_policy_texts.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/warnings/warning_dialog.h"
#include "platform/sound.h"

namespace vaulder_app {

bool EnginePortPolicyServices::GetUserFullName(const std::string& user_name, std::string& out) {
  return port_.get_user_full_name(user_name, out);
}

bool EnginePortPolicyServices::GetUser(const std::string& user_name,
                                       std::unique_ptr<vaulder_user>& out) {
  // The viewer says "Verified" only for a trusted signer: the level comes from the trust
  // calculation over the whole office.
  std::unique_ptr<vaulder_user_info> users;
  if (!port_.get_user_info(users) || users == nullptr || !port_.calculate_trust(*users)) {
    return false;
  }
  const vaulder_user* user = users->lookup(user_name, false);
  if (user == nullptr) return false;
  out = user->clone();
  return true;
}

bool EnginePortPolicyServices::GetUserInfo(std::unique_ptr<vaulder_user_info>& out) {
  return port_.get_user_info(out) && out != nullptr;
}

bool EnginePortPolicyServices::GetShareGroups(std::unique_ptr<vaulder_share_groups>& out) {
  return port_.get_share_groups(out) && out != nullptr;
}

platform::Sound& EnginePortPolicyServices::Sound() { return platform::SystemSound(); }

int EnginePortPolicyServices::ShowWarningText(int kind, const COfficeOptions& policy,
                                              QWidget* parent) {
  const OfficePolicyWarnings texts(policy);
  vaulder_gui::CWarningDlgNoHide dialog(kind, &texts, parent);
  return dialog.exec();
}

}  // namespace vaulder_app
