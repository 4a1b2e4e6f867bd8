// The security warning and read-me dialogs: a rich-text message, an OK button and, for most
// warnings, a "Do not show this warning again" check box.
#ifndef GUI_COMPONENTS_WARNINGS_WARNING_DIALOG_H
#define GUI_COMPONENTS_WARNINGS_WARNING_DIALOG_H

#include <QCheckBox>
#include <QPushButton>
#include <string>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/warnings/warning_kinds.h"
#include "gui_components/warnings/warning_options.h"

namespace vaulder_gui {

// The result of a CWarningDlg that the user switched off.
constexpr int kWarningSkipped = 3;

// The dialog the three classes share: the warning icon, the read-only text, the check box and
// the default OK button. Registered with the popup registry from construction to destruction;
// one killed before it was shown closes at once with kPopupKilled. GUI thread only.
class WarningDialogBase : public VaulderDialog, public RegisteredDialog {
 public:
  int Kind() const { return kind_; }
  CSecureRichEditCtrl* Text() const { return text_; }
  QCheckBox* DoNotShowAgain() const { return check_box_; }
  QPushButton* OkButton() const { return ok_; }

 protected:
  WarningDialogBase(int kind, QWidget* parent);
  // The common first part of OnInitDialog: false when the dialog was killed. Otherwise sets
  // the title and shows the kind's text from `policy` (none: the default texts), the dialog
  // sized to that text.
  bool ShowText(const WarningOfficePolicy* policy);
  void HideCheckBox();

 private:
  void FitToText();

  int kind_;
  CSecureRichEditCtrl* text_;
  QCheckBox* check_box_;
  QPushButton* ok_;
};

// The standard warning: skipped when the user switched the kind off (and the office lets
// users do that), and the check box switches it off.
class CWarningDlg final : public WarningDialogBase {
 public:
  CWarningDlg(WarningCentral& central, int kind, QWidget* parent);
  // kWarningSkipped without showing anything when the office allows suppression and the
  // kind's show flag is off; otherwise the dialog's result (QDialog::Accepted, or
  // kPopupKilled). A kind without a show flag (10, 12, 14, 15, 16) is a broken invariant.
  int DoModal();
  void accept() override;  // OnOK

 protected:
  void OnInitDialog() override;

 private:
  WarningCentral& central_;
};

// A warning whose check box answer goes back to the caller: kinds 6 and 12 without the box,
// 10 with it; any other kind is a broken invariant.
class CWarningDlgNoOptions final : public WarningDialogBase {
 public:
  // `show_flag` (not owned) becomes false when the user leaves with the box ticked.
  CWarningDlgNoOptions(bool* show_flag, int kind, QWidget* parent);
  void accept() override;  // OnOK

 protected:
  void OnInitDialog() override;

 private:
  bool* show_flag_;
};

// A warning or read-me text of any kind, never with a check box, with the texts of `policy`
// (not owned; none: the default texts): the preview of an office's own texts and the read-me
// texts.
class CWarningDlgNoHide final : public WarningDialogBase {
 public:
  CWarningDlgNoHide(int kind, const WarningOfficePolicy* policy, QWidget* parent);

 protected:
  void OnInitDialog() override;

 private:
  const WarningOfficePolicy* policy_;
};

// Warns that the local database lies at `path` unless the user accepted that very path last
// time (profile "Warnings" / "Database Path"). The entry is emptied before the warning shows
// and holds the path again only when the user ticks the check box and leaves with OK.
void ShowDatabasePathWarning(const std::string& path, QWidget* parent);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_WARNINGS_WARNING_DIALOG_H
