// Message boxes behind a seam, so that tests answer them and no test waits on a person.
#ifndef GUI_COMPONENTS_UTILITIES_MESSAGE_BOX_H
#define GUI_COMPONENTS_UTILITIES_MESSAGE_BOX_H

#include <QMessageBox>
#include <QString>
#include <deque>
#include <vector>

namespace vaulder_gui {

class MessageBoxSeam {
 public:
  virtual ~MessageBoxSeam() = default;
  // Shows the box modally over `owner` (nullptr: the active window) and returns the button
  // the user pressed.
  virtual QMessageBox::StandardButton Show(QWidget* owner, const QString& title,
                                           const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons) = 0;
};

// The real boxes (QMessageBox).
class QtMessageBoxes final : public MessageBoxSeam {
 public:
  QMessageBox::StandardButton Show(QWidget* owner, const QString& title, const QString& text,
                                   QMessageBox::Icon icon,
                                   QMessageBox::StandardButtons buttons) override;
};

// Records every box and answers with the queued answers, then with the box's first button.
class ScriptedMessageBoxes final : public MessageBoxSeam {
 public:
  struct Shown {
    QString title, text;
    QMessageBox::Icon icon;
  };
  void SetNextAnswer(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
  QMessageBox::StandardButton Show(QWidget* owner, const QString& title, const QString& text,
                                   QMessageBox::Icon icon,
                                   QMessageBox::StandardButtons buttons) override;
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::deque<QMessageBox::StandardButton> answers_;
  std::vector<Shown> shown_;
};

// The boxes the utilities show: QtMessageBoxes unless a test installed others (not owned;
// nullptr returns to the real ones). GUI thread only.
MessageBoxSeam& MessageBoxes();
void SetMessageBoxes(MessageBoxSeam* boxes);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_MESSAGE_BOX_H
