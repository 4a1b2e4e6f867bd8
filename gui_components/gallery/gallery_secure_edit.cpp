// Gallery page of the secure edits: a password dialog with the masked edit, masked and shown
// in clear, and the keystroke-shielded compose edit.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "gui_components/gallery/gallery.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

namespace vaulder_gui::gallery {

void SecureEditShots() {
  QDialog dialog;
  dialog.setWindowTitle("Vaulder - Change Password");
  auto* grid = new QGridLayout(&dialog);
  // A standard password field above the masked edit, to hold the two side by side.
  grid->addWidget(new QLabel("Old password (standard field):"), 0, 0);
  // Created without a parent, like the other widgets here; the grid belongs to the dialog, so
  // adding a widget to it makes the dialog its owner.
  auto* standard = new QLineEdit;
  standard->setEchoMode(QLineEdit::Password);
  standard->setText("tr0ub4dor");
  grid->addWidget(standard, 0, 1);
  grid->addWidget(new QLabel("New password:"), 1, 0);
  auto* edit = new CSecureEditEx;
  grid->addWidget(edit, 1, 1);
  auto* show = new QCheckBox("Show characters");
  grid->addWidget(show, 2, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(buttons, 3, 0, 1, 2);
  dialog.resize(420, 150);
  dialog.show();
  // Focus shows only in the active window, so the dialog is made active before setFocus instead of
  // waiting for the window system to do it.
  QApplication::setActiveWindow(&dialog);
  edit->setFocus();
  // The characters arrive as key events, as if typed. The key code is Key_A for each of the 13,
  // and only the text argument differs, so the edit has to read the event's text.
  for (const QChar c : QStringLiteral("correct horse")) {
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_A, QString(c), Qt::NoModifier);
  }
  Save(&dialog, "secure_edit_masked.png");
  // Moving the focus away gives a picture of the masked edit without it, with its content
  // unchanged.
  standard->setFocus();
  Save(&dialog, "secure_edit_standard_field_focused.png");
  edit->setFocus();
  // The check box is not connected to the edit on this page, so both are switched by hand to agree
  // in the picture.
  show->setChecked(true);
  edit->SetUnmasked(true);
  Save(&dialog, "secure_edit_shown.png");

  QWidget compose;
  compose.setWindowTitle("Vaulder - New Message");
  auto* layout = new QVBoxLayout(&compose);
  layout->addWidget(new QLabel("Message (keys shielded while typing):"));
  auto* text = new CNoKeyLogEdit;
  layout->addWidget(text);
  compose.resize(360, 180);
  compose.show();
  text->setFocus();
  // Set in one call, so no key events pass through the edit here.
  text->setPlainText("The quarterly figures are attached.\nPlease keep them confidential.");
  Save(&compose, "no_key_log_edit.png");
}

}  // namespace vaulder_gui::gallery
