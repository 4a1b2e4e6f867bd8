// SecureDeleteListBoxDlg: lists files (or other lines) for the user before they are securely
// deleted, and asks or tells about them.
#ifndef GUI_COMPONENTS_SECURE_DELETE_SECURE_DELETE_LIST_BOX_DLG_H
#define GUI_COMPONENTS_SECURE_DELETE_SECURE_DELETE_LIST_BOX_DLG_H

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

namespace vaulder_gui {

// A text above the list, the list (one column "Text", a row per string, each row's full text
// as its tool tip), a text below it and two buttons. Yes/no mode: "&Yes" ends the dialog with
// kSecureDeleteYes, "&No" with kSecureDeleteNo. Otherwise only "OK", which ends it with
// kSecureDeleteNo. Escape and the window's close button answer as the second button does, so
// that only the first button ever confirms. A dialog the popup registry killed ends with
// kPopupKilled. GUI thread only.
class SecureDeleteListBoxDlg final : public VaulderDialog, public RegisteredDialog {
 public:
  static constexpr int kSecureDeleteYes = 0;
  static constexpr int kSecureDeleteNo = 1;

  SecureDeleteListBoxDlg(QWidget* parent, const QString& title, const QString& text_above,
                         const QString& text_below, const QStringList& lines, bool yes_no);

  void reject() override;

  QTreeWidget* List() const { return list_; }
  QPushButton* FirstButton() const { return first_; }
  QPushButton* SecondButton() const { return second_; }
  QLabel* TextAbove() const { return above_; }
  QLabel* TextBelow() const { return below_; }

 protected:
  void OnInitDialog() override;

 private:
  QString title_;
  QStringList lines_;
  bool yes_no_;
  QLabel* above_;
  QTreeWidget* list_;
  QLabel* below_;
  QPushButton* first_;
  QPushButton* second_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SECURE_DELETE_SECURE_DELETE_LIST_BOX_DLG_H
