// COfficeOptionsSummaryDlg: the office policy as read-only text in a fixed-pitch font (the
// View Security Policy command), or its password rules alone ("Password Policy Summary", for
// the password dialogs). A signed policy names who signed it and when, and "&Verify..."
// opens the users area's signature viewer; a signer the user list no longer names is shown by
// user name alone.
//
// DoViewOfficeOptionsDlg runs it modally: its result, or -2 when the popup registry closed it.
// It never changes the policy.
#ifndef APP_POLICY_OFFICE_OPTIONS_SUMMARY_DLG_H
#define APP_POLICY_OFFICE_OPTIONS_SUMMARY_DLG_H

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"

class ClearBuffer;
class COfficeOptions;
class vaulder_digital_signature;

namespace vaulder_app {

class PolicyServices;

// The policy signature of the engine's office data (a serialized digital signature), or none
// when there is none or it cannot be read (logged).
std::unique_ptr<vaulder_digital_signature> ReadPolicySignature(const ClearBuffer& bytes);

class COfficeOptionsSummaryDlg final : public vaulder_gui::VaulderDialog,
                                       public vaulder_gui::RegisteredDialog {
 public:
  // `policy`, `signature` (may be null) and `services` are the caller's.
  COfficeOptionsSummaryDlg(const COfficeOptions& policy, const vaulder_digital_signature* signature,
                           PolicyServices& services, bool password_only, QWidget* parent);

  vaulder_gui::CSecureRichEditCtrl* Text() const { return text_; }
  QLabel* Label() const { return label_; }
  QPushButton* Verify() const { return verify_; }
  QPushButton* Close() const { return close_; }
  QPushButton* Help() const { return help_; }
  // "&Verify...": the signature viewer; the dialog stays open.
  void OnOK();

 protected:
  void OnInitDialog() override;

 private:
  // A font in which every character is equally wide: the system's fixed font, or else one of
  // the usual monospaced families.
  static QFont ColumnFont();

  const COfficeOptions& policy_;
  const vaulder_digital_signature* signature_;
  PolicyServices& services_;
  bool password_only_;
  vaulder_gui::CSecureRichEditCtrl* text_;
  QLabel* label_;
  QPushButton* verify_;
  QPushButton* close_;
  QPushButton* help_;
};

int DoViewOfficeOptionsDlg(const COfficeOptions& policy, PolicyServices& services, QWidget* parent,
                           const vaulder_digital_signature* signature, bool password_only);

}  // namespace vaulder_app

#endif  // APP_POLICY_OFFICE_OPTIONS_SUMMARY_DLG_H
