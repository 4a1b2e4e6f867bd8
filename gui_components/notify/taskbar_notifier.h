// The small skinned popup that slides out of the panel to announce new documents, messages
// and chats, stays while the user looks at it, and slides back. A click on it posts the
// announcement's click message to the main frame; a click on its close square hides it and
// posts the close message.
#ifndef GUI_COMPONENTS_NOTIFY_TASKBAR_NOTIFIER_H
#define GUI_COMPONENTS_NOTIFY_TASKBAR_NOTIFIER_H

#include <QFont>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "platform/message_target.h"

namespace vaulder_gui {

// The panel the popup slides out of.
enum TaskbarEdge : int { kEdgeLeft = 0, kEdgeTop = 1, kEdgeRight = 2, kEdgeBottom = 3 };

struct TaskbarPlacement {
  TaskbarEdge edge = kEdgeBottom;
  QRect taskbar;  // the panel's rectangle; of no extent across its edge when there is none
};

// The panel is where the screen's available area is inset from the screen: the edge with the
// largest inset (on a tie bottom, then top, then right, then left). Without any inset, a panel
// of no height along the bottom.
TaskbarPlacement FindTaskbar(const QRect& screen, const QRect& available);

struct SlideSteps {
  int interval_ms;
  int step;
};
// For a slide of `travel` pixels (above 0) in `time_ms` on timers of `resolution_ms`: when the
// time is above the resolution, n = min(time / resolution, travel) steps of travel / n pixels
// every time / n ms; otherwise one step of the whole travel after one resolution.
SlideSteps ComputeSlideSteps(int time_ms, int resolution_ms, int travel);

// The text's lines in `area`: centred word-wrapped lines, the last one ending with an ellipsis
// when the text does not fit.
QStringList LayoutNotifierText(const QString& text, const QFont& font, const QSize& area);

// GUI thread only.
class CTaskbarNotifier : public QWidget {
 public:
  enum State : int { kHidden = 0, kAppearing = 1, kWaiting = 2, kDisappearing = 3 };
  enum Timer : int { kShowTimer = 1, kWaitTimer = 2, kHideTimer = 3 };
  static constexpr int kTimerResolutionMs = 10;
  static constexpr int kRecheckPointerMs = 1000;
  // The normal text is a dark slate: the lighter blue-grey RGB(133, 146, 181) read as disabled
  // on the light skin (under 3:1); this one keeps 6:1 on its darkest part. The highlighted
  // text is the dark blue, underlined.
  static inline const QColor kNormalTextColour{60, 72, 110};
  static inline const QColor kHighlightedTextColour{10, 36, 106};
  static inline const QRect kCloseSquare{QPoint(146, 6), QPoint(157, 17)};
  // The skin's top row holds the program's mark on the left and the close square on the
  // right; the text keeps below that row and inside a border of this many pixels.
  static constexpr int kTextBorder = 6;

  CTaskbarNotifier();
  ~CTaskbarNotifier() override;

  // Messages go to `owner` (not owned); the window stays of no size until a popup shows.
  void CreateNotifierWindow(platform::MessageTarget* owner);
  // The skin bitmap; with a transparent colour (components 0 to 255, -1 for none) the window
  // takes the shape of the pixels of other colours. False when the bitmap does not exist.
  bool SetSkinBitmap(int bitmap_id, int red = -1, int green = -1, int blue = -1);
  // Size in tenths of a point; style bits 1 bold, 2 italic, 4 underline.
  void SetTextFonts(const QString& face, int size_tenths, int normal_style, int highlighted_style);
  // Announces `text`: slides out in `show_ms`, stays `wait_ms` (longer while the pointer is
  // over it) and slides back in `hide_ms`. Without a skin nothing is shown.
  void ShowPopup(const QString& text, uint32_t click_message, uint32_t close_message,
                 uintptr_t wparam, intptr_t lparam, int show_ms = 500, int wait_ms = 7000,
                 int hide_ms = 200);
  void Hide();

  State CurrentState() const { return state_; }
  TaskbarEdge Edge() const { return placement_.edge; }
  QRect CurrentRect() const { return current_; }
  QString Text() const { return text_; }
  // Where the text is wrapped and drawn: the skin below its top row, inside the border; it
  // never reaches the close square or the mark, however long the text.
  QRect TextRect() const;
  bool Highlighted() const { return hover_; }
  // A timer of the given id expired.
  void OnTimer(int id);

 protected:
  // Where the popup sits; the primary screen by default.
  virtual QRect ScreenGeometry() const;
  virtual QRect AvailableGeometry() const;
  virtual bool PointerOverPopup() const;
  virtual void StartTimer(int id, int ms);
  virtual void KillTimer(int id);

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect FullRect() const;
  void Place();
  void Post(uint32_t message);
  void SetHover(bool hover);

  platform::MessageTarget* owner_ = nullptr;
  QImage skin_;  // at ratio 1: the popup's size, shape and text area, in units
  int skin_id_ = 0;
  QFont normal_font_;
  QFont highlighted_font_;
  QString text_;
  bool hover_ = false;
  State state_ = kHidden;
  TaskbarPlacement placement_;
  QRect current_;
  int wait_ms_ = 0;
  SlideSteps show_{kTimerResolutionMs, 0};
  SlideSteps hide_{kTimerResolutionMs, 0};
  uint32_t click_message_ = 0;
  uint32_t close_message_ = 0;
  uintptr_t wparam_ = 0;
  intptr_t lparam_ = 0;
  QTimer timers_[3];
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_NOTIFY_TASKBAR_NOTIFIER_H
