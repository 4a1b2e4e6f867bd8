// CHostSplashView: what the main frame shows while no session is open: black, with the
// program's picture at the bottom-right corner (its top-left part at the top-left corner when
// the window is smaller than the picture). Painting only; the frame shows, hides and moves it.
#ifndef APP_SHELL_HOST_HOST_SPLASH_VIEW_H
#define APP_SHELL_HOST_HOST_SPLASH_VIEW_H

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace vaulder_app {

class CHostSplashView final : public QWidget {
 public:
  explicit CHostSplashView(QWidget* parent = nullptr);

  const QImage& Picture() const { return picture_; }
  // Where the picture goes in a client area of that size.
  QPoint PicturePlace(const QSize& client) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_HOST_HOST_SPLASH_VIEW_H
