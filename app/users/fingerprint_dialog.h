// CFingerprintDialog: the read-only sheet of one user's key set: "Signing Public Key" (the key
// data and its fingerprint as hexadecimal groups and as words), "Trust" (the level, the trust
// path back to the logged-in user, the signatures on the key set) and "Encryption Key
// Recovery" (the account recovery agents). One "OK" button closes it.
//
// CSignatureDialog ("Vaulder - Signature"): one digital signature, who signed and when, with
// the caller's note; "Verified:" says "Yes" only when the caller's check of the signed record
// passed and the signer's key is trusted (an untrusted key may be a substituted one).
#ifndef APP_USERS_FINGERPRINT_DIALOG_H
#define APP_USERS_FINGERPRINT_DIALOG_H

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <string>

#include "app/users/dialog_controls.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class vaulder_digital_signature;
class vaulder_key_set;
class vaulder_user;

namespace vaulder_app {

class UsersCentral;

// The key set `key_index` of `user` (-1: the current one), or none (logged) when the user has
// no such key set: records of other members may name key sets a record lacks.
const vaulder_key_set* FindKeySet(const vaulder_user& user, int32_t key_index, const char* caller);

// Fills the key fields kControlKeyNumber, kControlKeyType, kControlDateCreated, kControlExpiryDate,
// kControlFingerprint and the words of `key_set` when the engine gives its fingerprint (an open
// session); false, nothing filled, otherwise.
bool FillKeyFields(UsersCentral& central, const vaulder_key_set& key_set,
                   const ControlsById<QLineEdit>& fields, QPlainTextEdit* words);

class CFingerprintPageKey final : public QWidget {
 public:
  CFingerprintPageKey(vaulder_user& user, UsersCentral& central, int32_t key_index);
  void OnInitDialog();
  // The identity and key fields (UsersDialogControl ids kControlUsername to kControlFingerprint).
  QLineEdit* Field(int id) const;
  QPlainTextEdit* Words() const { return words_; }

 private:
  vaulder_user& user_;
  UsersCentral& central_;
  int32_t key_index_;
  std::vector<std::pair<int, QLineEdit*>> fields_;
  QPlainTextEdit* words_;
};

class CFingerprintPageTrust final : public QWidget {
 public:
  CFingerprintPageTrust(vaulder_user& user, UsersCentral& central, int32_t key_index);
  void OnInitDialog();
  QLabel* Icon() const { return icon_; }
  QLabel* Level() const { return level_; }
  QTreeWidget* TrustPath() const { return trust_path_; }
  QTreeWidget* Signatures() const { return signatures_; }
  QPushButton* TrustPathFingerprint() const { return trust_path_button_; }
  QPushButton* SignatureFingerprint() const { return signature_button_; }
  int32_t ShownLevel() const { return shown_level_; }

 private:
  void OpenSigner(QTreeWidget* list, int name_column);

  vaulder_user& user_;
  UsersCentral& central_;
  int32_t key_index_;
  int32_t shown_level_ = 0;
  QLabel* icon_;
  QLabel* level_;
  QTreeWidget* trust_path_;
  QTreeWidget* signatures_;
  QPushButton* trust_path_button_;
  QPushButton* signature_button_;
};

class CFingerprintPageRecovery final : public QWidget {
 public:
  CFingerprintPageRecovery(vaulder_user& user, UsersCentral& central, int32_t key_index);
  void OnInitDialog();
  QTreeWidget* Agents() const { return agents_; }
  QLabel* Total() const { return total_; }
  QLabel* Required() const { return required_; }

 private:
  vaulder_user& user_;
  UsersCentral& central_;
  int32_t key_index_;
  QTreeWidget* agents_;
  QLabel* total_;
  QLabel* required_;
};

class CFingerprintDialog final : public vaulder_gui::VaulderDialog,
                                 public vaulder_gui::RegisteredPropertySheet {
 public:
  CFingerprintDialog(vaulder_user& user, QWidget* parent, UsersCentral& central,
                     int32_t key_index = -1);

  QTabWidget* Tabs() const { return tabs_; }
  QPushButton* Close() const { return close_; }
  CFingerprintPageKey* KeyPage() const { return key_page_; }
  CFingerprintPageTrust* TrustPage() const { return trust_page_; }
  CFingerprintPageRecovery* RecoveryPage() const { return recovery_page_; }

 protected:
  void OnInitDialog() override;

 private:
  QTabWidget* tabs_;
  QPushButton* close_;
  CFingerprintPageKey* key_page_;
  CFingerprintPageTrust* trust_page_;
  CFingerprintPageRecovery* recovery_page_;
};

class CSignatureDialog final : public vaulder_gui::VaulderDialog,
                               public vaulder_gui::RegisteredDialog {
 public:
  // `signer` and `signature` are not owned; `check_passed` is the caller's engine check of
  // the signed record.
  CSignatureDialog(QWidget* parent, UsersCentral& central, const std::string& note,
                   vaulder_user& signer, const vaulder_digital_signature& signature,
                   bool check_passed);

  // kControlUsername, kControlFullName, kControlOfficeName, kControlSigningDate,
  // kControlVerified, kControlNote.
  QLabel* Field(int id) const;
  QPushButton* Fingerprint() const { return fingerprint_; }

 protected:
  void OnInitDialog() override;

 private:
  UsersCentral& central_;
  std::string note_;
  vaulder_user& signer_;
  const vaulder_digital_signature& signature_;
  bool check_passed_;
  std::vector<std::pair<int, QLabel*>> fields_;
  QPushButton* fingerprint_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_FINGERPRINT_DIALOG_H
