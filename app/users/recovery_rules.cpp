/*
 * Picks from a user list those whose password one officer may reset, judged by his responsibility
 * for them and by the coordinators their key material names.
 */
#include "app/users/recovery_rules.h"

#include "engine/records/user.h"
#include "engine/records/user_info.h"

namespace vaulder_app {

std::unique_ptr<vaulder_user_info> PasswordResetTargets(const vaulder_user_info& users,
                                                        const std::string& officer) {
  auto out = std::make_unique<vaulder_user_info>();
  const vaulder_user* coordinator = users.lookup(officer, false);
  // Responsibility is asked of the officer's own record; without it the result is an empty list,
  // not null.
  if (coordinator == nullptr) return out;
  for (const auto& user : users.get_users()) {
    if (user->get_username() == officer || !coordinator->is_security_officer_for(*user)) continue;
    const auto& keys = user->get_master_keys();
    int32_t key_index = 0;
    if (!keys.is_password_reset_set() || !keys.is_password_reset_coordinator(officer, &key_index)) {
      continue;
    }
    out->add(user->clone());
  }
  return out;
}

}  // namespace vaulder_app
