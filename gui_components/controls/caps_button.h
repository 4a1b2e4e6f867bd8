// The check box beside password fields that shows the Caps Lock state and switches Caps Lock
// when clicked. It is drawn as the indicator it is (a lamp, lit while Caps Lock is on, and
// its label) rather than as a box to tick, and takes no keyboard focus of its own.
#ifndef GUI_COMPONENTS_CONTROLS_CAPS_BUTTON_H
#define GUI_COMPONENTS_CONTROLS_CAPS_BUTTON_H

#include <QCheckBox>

namespace vaulder_gui {

// A click sets Caps Lock to the box's new check state (SetCapsLock). The box follows the key
// by itself: it takes the Caps Lock state when it is shown and again on every key release in
// its window. Where the session's keyboard cannot be read or switched it stays hidden.
// GUI thread only.
class CcapsButton : public QCheckBox {
 public:
  explicit CcapsButton(const QString& text, QWidget* parent = nullptr);

  void setVisible(bool visible) override;
  // Sets the check from the Caps Lock state (the box sends nothing for it).
  void FollowCapsLock();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnClicked(bool checked);
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_CONTROLS_CAPS_BUTTON_H
