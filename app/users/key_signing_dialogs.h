// The three key signing dialogs over KeySigning and OnDemandSigning (key_signing.h):
//   CKeySigningDialog ("Vaulder - Key Signing"): the office's users in a tree; the user picks
//     users, compares fingerprints and signs. It owns a web-of-trust diagram that it never
//     shows nor fills.
//   CKeySigningOnDemandDialog ("Vaulder - Untrusted Users"): the untrusted members of a share
//     list; sign them now, remove them, share anyway or cancel.
//   CKeySigningFingerprintDialog ("Vaulder - Sign Key"): the key and fingerprint of the user
//     about to be signed, with the transitive choice ("Yes" kIdOk, "No" kIdCancel).
#ifndef APP_USERS_KEY_SIGNING_DIALOGS_H
#define APP_USERS_KEY_SIGNING_DIALOGS_H

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "app/users/key_signing.h"
#include "app/users/users_tree_ctrl.h"
#include "app/users/web_of_trust_diagram.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

namespace vaulder_app {

class CKeySigningFingerprintDialog final : public vaulder_gui::VaulderDialog,
                                           public vaulder_gui::RegisteredDialog {
 public:
  CKeySigningFingerprintDialog(UsersCentral& central, vaulder_user& own, vaulder_user& target,
                               QWidget* parent = nullptr);

  void accept() override;  // "Yes"
  void reject() override;  // "No"
  bool transitive() const { return transitive_; }

  // The identity and key fields (UsersDialogControl ids kControlUsername to kControlFingerprint).
  QLineEdit* Field(int id) const;
  QPlainTextEdit* Words() const { return words_; }
  QCheckBox* Transitive() const { return transitive_box_; }
  QPushButton* MyFingerprint() const { return my_fingerprint_; }

 protected:
  void OnInitDialog() override;

 private:
  UsersCentral& central_;
  vaulder_user& own_;
  vaulder_user& target_;
  bool transitive_ = false;
  std::vector<std::pair<int, QLineEdit*>> fields_;
  QPlainTextEdit* words_;
  QCheckBox* transitive_box_;
  QPushButton* my_fingerprint_;
};

// What the two signing dialogs share: the tree, "Show flat list" and the buttons on the right.
class KeySigningDialogBase : public vaulder_gui::CResizeDialog,
                             public vaulder_gui::RegisteredDialog,
                             public UsersTreeCommandHandler {
 public:
  CUsersTreeCtrl* Tree() const { return tree_; }
  QCheckBox* ShowFlat() const { return show_flat_; }
  // 1 (OK), 2 (Cancel) and the buttons of UsersDialogControl: kControlHelp, kControlDetails,
  // kControlFingerprintButton, kControlSignKey, kControlIgnore, kControlRemove, kControlRemoveAll.
  QPushButton* Button(int id) const;

  bool OnUsersTreeCommand(int32_t command) override;

 protected:
  KeySigningDialogBase(vaulder_user_info* users, const std::string& office_name,
                       UsersCentral& central, const char* title, const char* text,
                       const std::vector<std::pair<int, const char*>>& buttons, QWidget* parent);
  // Builds the tree (no Permissions column, no check boxes) with the view the box asks for.
  void InitTree(bool flat);
  void OnShowFlat();
  virtual void AfterFlatSwitch() {}
  virtual void OnSelectionChanged();
  virtual void OnSignKey() = 0;

  UsersCentral& central_;
  CUsersTreeCtrl* tree_;
  QCheckBox* show_flat_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

class CKeySigningDialog final : public KeySigningDialogBase {
 public:
  // `users` and `signatures` are the caller's; the signatures made are added at once.
  CKeySigningDialog(vaulder_user_info* users, UsersCentral& central, const std::string& own_name,
                    const std::string& office_name, SignatureArray& signatures,
                    QWidget* parent = nullptr);

  void accept() override;
  void reject() override;
  bool modified() const { return signing_.modified(); }
  CWebOfTrustDiagram& Diagram() { return diagram_; }

 protected:
  void OnInitDialog() override;
  void OnSignKey() override;

 private:
  CWebOfTrustDiagram diagram_;  // constructed and destroyed with the dialog, never shown
  KeySigning signing_;
  QString title_;
};

// The working copies exist before the tree that shows them: a base ahead of the dialog's.
struct OnDemandSigningHolder {
  std::unique_ptr<OnDemandSigning> signing_;
};

class CKeySigningOnDemandDialog final : private OnDemandSigningHolder, public KeySigningDialogBase {
 public:
  // `users`, `share_list`, `signatures` and `removed_names` (may be none) are the caller's.
  CKeySigningOnDemandDialog(UsersCentral& central, const vaulder_user_info& users,
                            bool allow_removal, vaulder_object_share_list& share_list,
                            SignatureArray& signatures, QWidget* parent = nullptr,
                            std::vector<std::string>* removed_names = nullptr);

  void accept() override;
  void reject() override;
  OnDemandSigning& signing() { return *signing_; }

 protected:
  void OnInitDialog() override;
  void OnSelectionChanged() override;
  void OnSignKey() override;
  void AfterFlatSwitch() override;

 private:
  void OnRemove();
  void OnRemoveAll();
  void OnIgnore();
  void DropNode(const std::string& name);
};

}  // namespace vaulder_app

#endif  // APP_USERS_KEY_SIGNING_DIALOGS_H
