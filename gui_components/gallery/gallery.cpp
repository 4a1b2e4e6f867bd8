/*
 * Takes a picture of a widget or of a part of the screen and writes it to a file. Both ways of
 * grabbing first run the event loop for about 100 ms, so that pending paints are in the picture.
 * The folder is shared state and must be set before the first Save.
 */
#include "gui_components/gallery/gallery.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace vaulder_gui::gallery {
namespace {

QString g_out;

}  // namespace

void SetOutputFolder(const QString& folder) { g_out = folder; }

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QThread::msleep(20);
  }
}

void Save(const QImage& image, const char* name) {
  const QString path = g_out + QLatin1Char('/') + QLatin1String(name);
  if (!image.save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

void Save(QWidget* widget, const char* name) {
  Settle();
  Save(widget->grab().toImage(), name);
}

QImage GrabScreen(QWidget* widget, int margin) {
  return GrabScreenRect(
      widget->window()->frameGeometry().adjusted(-margin, -margin, margin, margin));
}

QImage GrabScreenRect(const QRect& rect) {
  Settle();
  QScreen* screen = QApplication::primaryScreen();
  return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

}  // namespace vaulder_gui::gallery
