// UsersPrompts: the users area's entries of the prompt seam (the user manager, the share groups
// editor, key signing, key signing on demand), each the real dialog run modally over the frame
// through the session's UsersCentral. The program's prompt seam calls these; results are the
// PromptResult values.
#ifndef APP_SHELL_USERS_USERS_PROMPTS_H
#define APP_SHELL_USERS_USERS_PROMPTS_H

#include <cstdint>
#include <functional>
#include <string>

#include "app/shell/prompt_seam.h"

class QWidget;

namespace vaulder_app {

class UsersCentral;

// GUI thread only. `central` and `parent` (may be none) must outlive it.
class UsersPrompts {
 public:
  UsersPrompts(UsersCentral& central, std::function<std::string()> office_name, QWidget* parent);

  // `message` is the refusal text a reopened manager shows once.
  int32_t UserManager(vaulder_user_info& users, bool reopened, const std::string& message,
                      int32_t& notification_mode);
  int32_t ShareGroups(vaulder_user_info& users, vaulder_share_groups& groups);
  int32_t KeySigning(vaulder_user_info& users, KeySignatureList& signatures);
  // OK: `share_list` holds the members left, `signatures` has the new ones appended.
  int32_t KeySigningOnDemand(vaulder_user_info& users, bool allow_removal,
                             vaulder_object_share_list& share_list, KeySignatureList& signatures);

 private:
  UsersCentral& central_;
  std::function<std::string()> office_name_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_USERS_USERS_PROMPTS_H
