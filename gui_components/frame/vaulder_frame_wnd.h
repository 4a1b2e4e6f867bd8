// The base of the program's top-level frames: the keyboard focus goes back to the control
// that had it when the frame is activated again.
#ifndef GUI_COMPONENTS_FRAME_VAULDER_FRAME_WND_H
#define GUI_COMPONENTS_FRAME_VAULDER_FRAME_WND_H

#include <QMainWindow>
#include <QPointer>

namespace vaulder_gui {

class VaulderFrameWnd : public QMainWindow {
 public:
  explicit VaulderFrameWnd(QWidget* parent = nullptr);

  // The control that had the focus when the frame was last deactivated (guarded: null once
  // destroyed).
  QWidget* RememberedFocus() const { return remembered_focus_.data(); }

 protected:
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> remembered_focus_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_FRAME_VAULDER_FRAME_WND_H
