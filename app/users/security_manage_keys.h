// CManageKeysDialog ("Vaulder - Manage Keys"): every key set the user has had, the last the
// current one, and "Generate New &Keys", which makes one new key set per opening on a copy of
// the user's record. Generating replaces the signing and encryption keys: the signatures others
// made on the old key stay on it, and trust must be established again. With password reset
// enabled in the office the new keys need a new enrolment; cancelling that drops the keys.
//
// Mode 0 (on request) asks for the own password first; mode 1 (the keys expired, at login)
// does not, and its Cancel asks whether the user gives up connecting.
// Results kIdOk (the caller's pointer then holds the record with the new key set), kIdCancel,
// or -2 when the popup registry closed the dialog.
#ifndef APP_USERS_SECURITY_MANAGE_KEYS_H
#define APP_USERS_SECURITY_MANAGE_KEYS_H

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdint>
#include <memory>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class COfficeOptions;
class ProtectedBuffer;
class vaulder_user;

namespace vaulder_app {

class SecurityCentral;

class CManageKeysDialog final : public vaulder_gui::VaulderDialog,
                                public vaulder_gui::RegisteredDialog {
 public:
  // `password` holds the user's current password; `user` is the caller's pointer, replaced on
  // a generation. All are the caller's.
  CManageKeysDialog(int32_t mode, SecurityCentral& central, const COfficeOptions& policy,
                    const ProtectedBuffer& password, std::unique_ptr<vaulder_user>& user,
                    QWidget* parent = nullptr);

  QTreeWidget* List() const { return list_; }
  QPushButton* Generate() const { return generate_; }
  QPushButton* Fingerprint() const { return fingerprint_; }
  QPushButton* Ok() const { return ok_; }
  QLineEdit* SecurityLevel() const { return level_; }
  bool modified() const { return modified_; }

  void OnGenerate();
  void OnFingerprint();
  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void LoadList();

  int32_t mode_;
  SecurityCentral& central_;
  const COfficeOptions& policy_;
  const ProtectedBuffer& password_;
  std::unique_ptr<vaulder_user>& user_;
  bool modified_ = false;
  QTreeWidget* list_;
  QPushButton* generate_;
  QPushButton* fingerprint_;
  QPushButton* ok_;
  QLineEdit* level_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_MANAGE_KEYS_H
