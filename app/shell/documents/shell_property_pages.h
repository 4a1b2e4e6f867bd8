// What the document property pages reach in the users area, served by the shell, which
// includes both: the users tree, the share-group and folder confirmations and key signing on
// demand for the sharing page (`ShellSharingServices`), and the signature viewer for the audit
// page (`ShellAuditHost`). GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_PROPERTY_PAGES_H
#define APP_SHELL_DOCUMENTS_SHELL_PROPERTY_PAGES_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/properties/properties_audit.h"
#include "app/documents/properties/properties_sharing.h"

namespace vaulder_app {

class UsersCentral;

class ShellSharingServices final : public SharingPageServices {
 public:
  using FolderShareList =
      std::function<bool(const std::vector<std::string>&, vaulder_object_share_list&)>;

  // `central` is not owned and outlives the services.
  ShellSharingServices(UsersCentral& central, std::string office_name,
                       FolderShareList folder_share_list);

  std::unique_ptr<SharingUsersTree> MakeUsersTree(vaulder_user_info& users, QWidget* page) override;
  int ConfirmShareGroup(QWidget* parent, const vaulder_share_groups& groups, int32_t index,
                        vaulder_user_info& users, vaulder_object_share_list& confirmed) override;
  int ConfirmFolderUsers(QWidget* parent, const vaulder_object_share_list& list,
                         vaulder_user_info& users, vaulder_object_share_list& confirmed) override;
  int KeySigningOnDemand(QWidget* parent, vaulder_user_info& users, vaulder_object_share_list& list,
                         KeySignatures& signatures) override;
  bool GetFolderShareList(const std::vector<std::string>& path,
                          vaulder_object_share_list& list) override;
  std::string GetCurrentUserName() override;
  void DebugLog(const std::string& text) override;

 private:
  UsersCentral& central_;
  std::string office_name_;
  FolderShareList folder_share_list_;
};

class ShellAuditHost final : public AuditPageHost {
 public:
  explicit ShellAuditHost(UsersCentral& central) : central_(central) {}
  SignatureShown ShowSignature(QWidget* parent, const std::string& text,
                               const vaulder_digital_signature& signature) override;

 private:
  UsersCentral& central_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_PROPERTY_PAGES_H
