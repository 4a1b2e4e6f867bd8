// The balloon a dialog shows to point at a field that is wrong: a tooltip-coloured popup with
// a tail touching the middle of the control, a warning icon, a bold title, a wrapped message
// and a close button. It closes itself after 5 seconds, when its close button is clicked, or
// on a close request.
#ifndef GUI_COMPONENTS_BALLOON_BALLOON_HELP_H
#define GUI_COMPONENTS_BALLOON_BALLOON_HELP_H

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "gui_components/balloon/balloon_layout.h"

namespace vaulder_gui {

// Points a balloon at the centre of `control` in `parent`'s window (nullptr: the active
// window), with `icon` (the callers pass the warning icon); it closes after 5 seconds. Nothing
// is shown, and nothing said, when the balloon cannot be made.
void ShowBalloonTip(QWidget* control, const QString& title, const QString& message, QWidget* parent,
                    const QIcon& icon);

// GUI thread only.
class CBalloonHelp : public QWidget {
 public:
  enum Options : uint32_t {
    kCloseOnLButtonUp = 0x01,   // the mouse is captured while shown
    kCloseOnRButtonUp = 0x02,   // the mouse is captured while shown
    kCloseOnMouseMove = 0x04,   // a move of more than 3 pixels after full opacity
    kCloseOnKeyPress = 0x08,    // any key pressed anywhere in the program
    kDeleteThisOnClose = 0x10,  // the object goes with its window
    kShowCloseButton = 0x20,
    kShowInnerShadow = 0x40,  // a double border in tinted colours
    kShowTopmost = 0x80,
    kDisableFadeIn = 0x100,
    kDisableFadeOut = 0x200,
  };
  static constexpr int kFadeStepMs = 25;
  static constexpr int kHotCheckMs = 500;
  static constexpr int kMouseCheckMs = 100;
  static constexpr int kMouseTolerance = 3;

  CBalloonHelp();
  ~CBalloonHelp() override;

  // Makes a balloon on the heap and shows it; it deletes itself when it closes. `icon` null:
  // none. Returns the balloon, or nullptr when it could not be shown.
  static CBalloonHelp* LaunchBalloon(const QString& title, const QString& message,
                                     const QPoint& anchor, uint32_t options, QWidget* parent,
                                     const QString& url, int timeout_ms, const QIcon& icon);

  // Shows the balloon; false (nothing shown) without a parent and an active window.
  bool Create(const QString& title, const QString& message, const QPoint& anchor, uint32_t options,
              QWidget* parent, const QString& url, int timeout_ms);
  // The icon, its mask colour made transparent; a shown balloon is laid out again. Its size
  // counts in units: a bitmap of a device pixel ratio above 1 has as many more pixels.
  void SetIconBitmap(const QPixmap& bitmap, const QColor& mask);
  const QPixmap& IconBitmap() const { return icon_; }
  // Starts the close timer with `ms` (0 stops it) when the balloon is shown.
  void SetTimeout(int ms);
  // Closes as the close button does: fades out (unless fades are off) and goes.
  void RequestClose();

  uint32_t Options() const { return options_; }
  // The message under the title (the title is the window title), and the point the tail
  // touches, in screen coordinates.
  const QString& Message() const { return content_; }
  QPoint Anchor() const { return anchor_; }
  int Opacity() const { return opacity_; }
  const BalloonGeometry& Geometry() const { return geometry_; }
  QSize HeaderSize() const;
  QSize ContentSize() const;
  // The close button's square in window coordinates.
  QRect CloseButtonRect() const;
  // The flat (0x4000), hot (0x1000) or hot and pushed (0x1200) state last drawn, with the
  // pressed bit 0x200.
  uint32_t CloseButtonState() const { return close_state_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PositionWindow();
  void ApplyOpacity();
  void OnFadeIn();
  void OnFadeOut();
  void OnMouseCheck();
  void OnHotCheck();
  void SetCloseState(uint32_t state);
  void DrawHeader(QPainter& painter) const;
  void DrawContent(QPainter& painter) const;
  QRect DesktopRect() const;

  uint32_t options_ = 0;
  int timeout_ms_ = 0;
  QString content_;
  QString url_;
  QPoint anchor_;
  QPixmap icon_;
  QFont title_font_;
  QFont content_font_;
  QColor background_;
  QColor text_;
  QRegion region_;  // the window's shape: body and tail
  BalloonGeometry geometry_;
  bool fades_possible_ = false;
  int opacity_ = 255;
  QPoint cursor_at_show_;
  uint32_t close_state_ = 0x4000;
  bool pressed_ = false;  // the left button went down on the close button
  QTimer fade_in_;
  QTimer fade_out_;
  QTimer close_;
  QTimer hot_check_;    // whether the pointer is still over the close button
  QTimer mouse_check_;  // whether the pointer moved (kCloseOnMouseMove)
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_BALLOON_BALLOON_HELP_H
