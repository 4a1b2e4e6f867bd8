// Who the key-recovery dialogs list, without widgets.
#ifndef APP_USERS_RECOVERY_RULES_H
#define APP_USERS_RECOVERY_RULES_H

#include <memory>
#include <string>

class vaulder_user_info;

namespace vaulder_app {

// The users officer `officer` may reset the password of, in list order: another user of a
// section the officer is responsible for, enrolled in password reset with material that names
// the officer as a coordinator. Empty when the officer is not in the list. The records are
// clones.
std::unique_ptr<vaulder_user_info> PasswordResetTargets(const vaulder_user_info& users,
                                                        const std::string& officer);

}  // namespace vaulder_app

#endif  // APP_USERS_RECOVERY_RULES_H
