// The modal dialogs the users area opens from inside its own controls and dialogs (details,
// fingerprint sheet, sign-key confirmation, share group confirmation, signature viewer), behind
// one seam so that tests answer them without a person. The real ones run unless a test
// installed others. Results: kIdOk, kIdCancel, or vaulder_gui::kPopupKilled (-2).
#ifndef APP_USERS_USERS_DIALOGS_H
#define APP_USERS_USERS_DIALOGS_H

#include <cstdint>
#include <string>

class QWidget;
class vaulder_digital_signature;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user;
class vaulder_user_info;

namespace vaulder_app {

class UsersCentral;
class UsersTree;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class UsersDialogs {
 public:
  virtual ~UsersDialogs() = default;
  // CUserManagerDetailsDlg on `user` (edited in place).
  virtual int UserDetails(vaulder_user& user, const std::string& office_name, const UsersTree* tree,
                          bool locked, bool view_only, QWidget* parent) = 0;
  // CFingerprintDialog of the key set `key_index` (-1: the current one).
  virtual int Fingerprint(UsersCentral& central, vaulder_user& user, int32_t key_index,
                          QWidget* parent) = 0;
  // CKeySigningFingerprintDialog; on kIdOk `transitive` holds the choice.
  virtual int SignKey(UsersCentral& central, vaulder_user& own, vaulder_user& target,
                      QWidget* parent, bool& transitive) = 0;
  // CConfirmShareGroupDlg of group `index`; on kIdOk `confirmed` holds the confirmed list.
  virtual int ConfirmShareGroup(const vaulder_share_groups& groups, int32_t index,
                                vaulder_user_info& users, UsersCentral& central, QWidget* parent,
                                vaulder_object_share_list& confirmed) = 0;
  // CSignatureDialog; `check_passed` is the caller's engine check of the signed record.
  virtual int Signature(UsersCentral& central, const std::string& note, vaulder_user& signer,
                        const vaulder_digital_signature& signature, bool check_passed,
                        QWidget* parent) = 0;
};

// The dialogs in use: the real ones unless a test installed others (not owned; nullptr
// returns to the real ones). GUI thread only.
UsersDialogs& UsersDialogSeam();
void SetUsersDialogs(UsersDialogs* dialogs);

}  // namespace vaulder_app

#endif  // APP_USERS_USERS_DIALOGS_H
