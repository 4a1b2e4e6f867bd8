// Gallery page of the hyperlink, the notification-area icon and the taskbar notifier.
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "gui_components/gallery/gallery.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/notify/hyper_link.h"
#include "gui_components/notify/taskbar_notifier.h"

namespace vaulder_gui::gallery {
namespace {

// The hover is produced by an event handed straight to the link, and the visited look by a setter,
// so neither picture depends on where the real pointer is or on a link having been opened. The
// label is a child of `about`, a stack object that deletes it on leaving the function.
void HyperLinkShots() {
  QWidget about;
  about.setWindowTitle("About Vaulder");
  about.resize(300, 110);
  auto* title = new QLabel("Vaulder 0.1", &about);
  title->setGeometry(16, 10, 200, 20);
  auto* web = new CHyperLink("www.vaulder.example", &about, "https://www.vaulder.example/");
  web->move(16, 40);
  web->PositionWindow();
  auto* support = new CHyperLink("support@vaulder.example", &about);
  support->move(16, 64);
  support->PositionWindow();
  about.show();
  Save(&about, "hyperlink_normal.png");
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(web, &enter);
  support->SetVisited(true);
  Save(&about, "hyperlink_hover_and_visited.png");
}

void TrayIconShot() {
  const QIcon icon = LoadIconResource(kIconProgram);
  // 72 by 40 holds both sizes with even margins: 8 + 16 + 8 + 32 + 8 across. The small icon starts
  // at y 12 and the large one at y 4, so both are centred on the height of 40.
  QImage sheet(16 + 32 + 24, 40, QImage::Format_ARGB32);
  sheet.fill(QColor(60, 60, 70));  // a dark panel
  QPainter painter(&sheet);
  painter.drawPixmap(8, 12, icon.pixmap(16, 16));
  painter.drawPixmap(32, 4, icon.pixmap(32, 32));
  painter.end();
  Save(sheet, "tray_icon.png");
}

// Timers driven by the page, so that each picture shows a chosen step.
class StepNotifier final : public CTaskbarNotifier {
 protected:
  // With both overrides empty no clock runs through them, so a picture shows exactly as many steps
  // as the page has made OnTimer calls.
  void StartTimer(int, int) override {}
  void KillTimer(int) override {}
};

void NotifierShots() {
  StepNotifier notifier;
  notifier.CreateNotifierWindow(nullptr);
  notifier.SetSkinBitmap(kBitmapNotifierSkin);
  notifier.SetTextFonts("Arial", 90, 0, 4);
  notifier.ShowPopup("New message from alice: Budget 2026", 2028, 2029, 0, 0);
  const QRect screen = QApplication::primaryScreen()->geometry();
  // QRect::right() and bottom() are the last pixel inside, hence the extra 1 in the size: on a
  // 1920 x 1080 screen at the origin the area runs from 1719 to 1919 and from 949 to 1079.
  const QRect corner(screen.right() - 200, screen.bottom() - 130, 201, 131);
  for (int i = 0; i < 25; ++i) notifier.OnTimer(CTaskbarNotifier::kShowTimer);
  Save(GrabScreenRect(corner), "notifier_sliding_out.png");
  // The notifier carries its progress over from the first loop, so this picture is taken after 125
  // ticks in all.
  for (int i = 0; i < 100; ++i) notifier.OnTimer(CTaskbarNotifier::kShowTimer);
  Save(GrabScreenRect(corner), "notifier_shown.png");
  // The event carries the same point in widget and in screen coordinates. sendEvent delivers it
  // before returning, so the change is made when the picture is taken.
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), notifier.mapToGlobal(QPointF(60, 60)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&notifier, &move);
  Save(GrabScreenRect(corner), "notifier_highlighted.png");
  // Called again on the same notifier with no Hide before it and no ticks after it, so the picture
  // shows what this call alone leaves on the screen. The text is 4 times 55 characters.
  notifier.ShowPopup(QString("A long announcement that does not fit the skin at all, ").repeated(4),
                     2030, 2031, 0, 0);
  Save(GrabScreenRect(corner), "notifier_long_text.png");
  // The pointer on the close square: the text goes back to normal, the square stays clear.
  const QPoint close = CTaskbarNotifier::kCloseSquare.center();
  QMouseEvent on_close(QEvent::MouseMove, QPointF(close), notifier.mapToGlobal(QPointF(close)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&notifier, &on_close);
  Save(GrabScreenRect(corner), "notifier_long_text_pointer_on_close.png");
  notifier.Hide();
}

}  // namespace

void NotifyShots() {
  HyperLinkShots();
  TrayIconShot();
  NotifierShots();
}

}  // namespace vaulder_gui::gallery
