// Gallery page of balloon help: a balloon in each quarter of the screen, one pulled onto the
// screen at its right edge, one without message, and the close button under the mouse.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include "gui_components/balloon/balloon_help.h"
#include "gui_components/gallery/gallery.h"

namespace vaulder_gui::gallery {
namespace {

CBalloonHelp* BalloonOf(QWidget* dialog) {
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    if (auto* balloon = dynamic_cast<CBalloonHelp*>(child)) return balloon;
  }
  return nullptr;
}

// A small dialog with one field at `where` on the screen, the balloon pointing at the field.
void Shoot(const QPoint& where, const QString& message, const char* name, bool hot = false) {
  QDialog dialog;
  dialog.setWindowTitle("Vaulder - Change Password");
  new QLabel("New password:", &dialog);
  auto* field = new QLineEdit(&dialog);
  field->setEchoMode(QLineEdit::Password);
  field->setGeometry(10, 28, 180, 24);
  dialog.setGeometry(QRect(where, QSize(200, 64)));
  dialog.show();
  Settle();
  ShowBalloonTip(field, "Vaulder - Password", message, &dialog,
                 QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
  QPointer<CBalloonHelp> balloon = BalloonOf(&dialog);
  if (balloon.isNull()) return;
  if (hot) QTest::mouseMove(balloon, balloon->CloseButtonRect().center());
  Settle();
  Save(GrabScreenRect(dialog.frameGeometry().united(balloon->geometry()).adjusted(-6, -6, 6, 6)),
       name);
  balloon->RequestClose();
  Settle();
}

}  // namespace

void BalloonShots() {
  const QRect screen = QApplication::primaryScreen()->geometry();
  const QString text =
      "The password must be at least 12 characters long and hold a digit and a letter.";
  Shoot({60, 60}, text, "balloon_top_left.png", true);
  Shoot({screen.width() - 420, 60}, text, "balloon_top_right.png");
  Shoot({60, screen.height() - 140}, text, "balloon_bottom_left.png");
  Shoot({screen.width() - 420, screen.height() - 140}, text, "balloon_bottom_right.png");
  Shoot({screen.width() - 200, 300}, text, "balloon_pulled_from_right_edge.png");
  Shoot({300, 300}, "", "balloon_empty_message.png");
}

}  // namespace vaulder_gui::gallery
