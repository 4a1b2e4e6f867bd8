// Answers the document prompts of one kind as they come up: every 10 ms the visible dialogs of
// type `Dialog` (a CDocPromptDialog) get the next queued answer's button clicked. Header-only.
#ifndef APP_TESTING_PROMPT_ANSWERER_H
#define APP_TESTING_PROMPT_ANSWERER_H

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <deque>

namespace vaulder_app::testing {

template <class Dialog>
class PromptAnswerer {
 public:
  PromptAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<Dialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible() || answers.empty()) continue;
        const int answer = answers.front();
        answers.pop_front();
        ++prompts;
        dialog->Button(answer)->click();
      }
    });
    timer_.start(10);
  }
  ~PromptAnswerer() { timer_.stop(); }
  PromptAnswerer(const PromptAnswerer&) = delete;
  PromptAnswerer& operator=(const PromptAnswerer&) = delete;

  // The buttons to press, in order.
  std::deque<int> answers;
  // How many prompts were answered.
  int prompts = 0;

 private:
  QTimer timer_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_PROMPT_ANSWERER_H
