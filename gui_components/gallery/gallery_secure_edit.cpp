// Gallery page of the secure edits: a passphrase dialog with the masked edit, masked and shown
// in clear, and the keystroke-shielded compose edit.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "gui_components/gallery/gallery.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

namespace vaulder_gui::gallery {

void SecureEditShots() {
  QDialog dialog;
  dialog.setWindowTitle("Vaulder - Change Passphrase");
  auto* grid = new QGridLayout(&dialog);
  grid->addWidget(new QLabel("New passphrase:"), 0, 0);
  auto* edit = new CSecureEditEx;
  grid->addWidget(edit, 0, 1);
  auto* show = new QCheckBox("Show characters");
  grid->addWidget(show, 1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(buttons, 2, 0, 1, 2);
  dialog.resize(360, 120);
  dialog.show();
  edit->setFocus();
  for (const QChar c : QStringLiteral("correct horse")) {
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_A, QString(c), Qt::NoModifier);
  }
  Save(&dialog, "secure_edit_masked.png");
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
  text->setPlainText("The quarterly figures are attached.\nPlease keep them confidential.");
  Save(&compose, "no_key_log_edit.png");
}

}  // namespace vaulder_gui::gallery
