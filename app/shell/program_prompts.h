// ProgramPrompts: the prompt seam of the program. The dialogs that have landed open here,
// modally over the main frame; every other one still answers as UnavailablePrompts does. Each
// area's entries are a block of their own.
#ifndef APP_SHELL_PROGRAM_PROMPTS_H
#define APP_SHELL_PROGRAM_PROMPTS_H

#include <QPointer>

#include "app/shell/main_frame.h"
#include "app/shell/unavailable_prompts.h"

namespace vaulder_app {

class ProgramPrompts final : public UnavailablePrompts {
 public:
  // The frame the dialogs open over and whose engine and session they use (not owned). Until
  // it is set every dialog answers Cancel, logged.
  void SetFrame(CMainFrame* frame);

  // ---- Security policy and options (app/policy/) ----
  int32_t EditOfficeOptions(COfficeOptions& policy, OfficeOptionsMode mode) override;
  int32_t ViewOfficeOptions(COfficeOptions& policy, const ClearBuffer& signature) override;
  int32_t EditOptions(COptions& user_options, const COfficeOptions& policy) override;

  // ---- Users, share groups and key signing (app/users/) ----
  int32_t KeySigning(vaulder_user_info& users, KeySignatureList& signatures) override;
  int32_t UserManager(vaulder_user_info& users, bool reopened, const std::string& selection,
                      int32_t& notification_mode) override;
  int32_t ShareGroups(vaulder_user_info& users, vaulder_share_groups& groups) override;
  // `mode` non-zero lets the user remove members from the share list.
  int32_t KeySigningOnDemand(vaulder_user_info& users, int32_t mode,
                             vaulder_object_share_list& share_list,
                             KeySignatureList& signatures) override;

 private:
  QPointer<CMainFrame> frame_;  // null once the frame has gone
};

}  // namespace vaulder_app

#endif  // APP_SHELL_PROGRAM_PROMPTS_H
