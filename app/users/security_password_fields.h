// NewPasswordFields: the new password, its confirmation, "&Unmask", "Caps Lock" and the list of
// unmet criteria that the change-password dialog and the first-login wizard's password page
// share, with the live check they run on every keystroke.
//
// The earlier passwords come from the engine once (ReadHistory). When they cannot be read the
// list says so and the fields never count as acceptable: a password checked without them
// would pass the history rule unseen.
#ifndef APP_USERS_SECURITY_PASSWORD_FIELDS_H
#define APP_USERS_SECURITY_PASSWORD_FIELDS_H

#include <QCheckBox>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/secure/obfuscated_string.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

class COfficeOptions;
class SpellChecker;
class vaulder_user;

namespace vaulder_app {

class SecurityCentral;

// The list row shown while the earlier passwords are unknown.
inline constexpr char kHistoryUnreadRow[] =
    "Your earlier passwords could not be read; the password cannot be checked now";

// The dictionary the password rules use (loaded on first use). GUI thread only.
SpellChecker& SecurityDictionary();

class NewPasswordFields final : public QWidget {
 public:
  // `user`, `policy` and `central` are the caller's and outlive the fields.
  NewPasswordFields(const vaulder_user& user, const COfficeOptions& policy,
                    SecurityCentral& central, QWidget* parent = nullptr);

  // Reads the earlier passwords under the wait cursor; on success loads the dictionary when
  // the policy forbids dictionary words. False (the list says so) when they cannot be read.
  bool ReadHistory();
  bool HistoryRead() const { return history_read_; }

  // The live check: fills the list with the unmet criteria of the text typed and answers
  // whether there is none (never while the history is unread). Logs its time to the debug
  // pane.
  bool UpdateValidity();
  // The policy's failed-rule bits for the new password as typed now.
  int FailedRules();
  void GetTexts(ObfuscatedString& password, ObfuscatedString& confirmation) const;
  void Clear();
  void SetEntryEnabled(bool enabled);
  // The list's rows as shown.
  std::vector<std::string> Rows() const;

  vaulder_gui::CSecureEditEx* NewPassword() const { return new_password_; }
  vaulder_gui::CSecureEditEx* Confirmation() const { return confirmation_; }
  QCheckBox* Unmask() const { return unmask_; }
  vaulder_gui::CcapsButton* Caps() const { return caps_; }
  QTreeWidget* List() const { return list_; }

  // Called after every change of either edit.
  std::function<void()> on_change;

 private:
  void AddRow(const QString& text);

  const vaulder_user& user_;
  const COfficeOptions& policy_;
  SecurityCentral& central_;
  std::vector<ObfuscatedString> history_;
  std::vector<int64_t> dates_;
  bool history_read_ = false;
  vaulder_gui::CSecureEditEx* new_password_;
  vaulder_gui::CSecureEditEx* confirmation_;
  QCheckBox* unmask_;
  vaulder_gui::CcapsButton* caps_;
  QTreeWidget* list_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_PASSWORD_FIELDS_H
