// The create wizard's share page served by the users area: the office's users tree
// (`CUsersTreeCtrl` behind the documents area's `CreateWizUsersTree`), the share-group and
// folder-users confirmations, key signing on demand through the prompt seam, the secure-delete
// warning and the trust pictures. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_CREATE_WIZ_SERVICES_H
#define APP_SHELL_DOCUMENTS_CREATE_WIZ_SERVICES_H

#include <memory>
#include <string>

#include "app/documents/create/create_wiz_seams.h"

namespace vaulder_app {

class PromptSeam;
class UsersCentral;

class ShellCreateWizServices final : public CreateWizServices {
 public:
  // Neither is owned; both outlive this object.
  ShellCreateWizServices(UsersCentral& users, PromptSeam& prompts)
      : users_(users), prompts_(prompts) {}

  std::unique_ptr<CreateWizUsersTree> MakeUsersTree(QWidget* parent, vaulder_user_info& users,
                                                    const std::string& own_name,
                                                    bool without_permissions) override;
  int ConfirmShareGroup(QWidget* owner, const vaulder_share_groups& groups, int32_t index,
                        vaulder_user_info& users, vaulder_object_share_list& confirmed) override;
  int ConfirmShareList(QWidget* owner, const vaulder_object_share_list& list,
                       vaulder_user_info& users, vaulder_object_share_list& confirmed) override;
  int KeySigningOnDemand(QWidget* owner, vaulder_user_info& users,
                         vaulder_object_share_list& share_list,
                         CreateWizSignatures& signatures) override;
  void ShowSecureDeleteWarning(QWidget* owner) override;
  QPixmap TrustImage(int32_t level) override;

 private:
  UsersCentral& users_;
  PromptSeam& prompts_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_CREATE_WIZ_SERVICES_H
