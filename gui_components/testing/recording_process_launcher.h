// The tests' process launcher: records every argument vector and answers as set, with errno
// set to `error` when the start fails. A program given an exit status "ends" once control
// returns to the event loop, as a real one would end after the launch returned; its answer
// is dropped when the double goes first. Header-only.
#ifndef GUI_COMPONENTS_TESTING_RECORDING_PROCESS_LAUNCHER_H
#define GUI_COMPONENTS_TESTING_RECORDING_PROCESS_LAUNCHER_H

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "gui_components/utilities/process_launcher.h"

namespace vaulder_gui {

class RecordingProcessLauncher final : public ProcessLauncher {
 public:
  struct Answer {
    bool started = true;
    std::optional<int> exit_status;  // none: the program runs on and never ends
  };
  bool Start(const std::vector<std::string>& argv, const std::string& working_folder,
             const QObject* context, ProgramEnded ended) override {
    launched.push_back(argv);
    folders.push_back(working_folder);
    if (!answer.started) {
      errno = error;
      return false;
    }
    if (answer.exit_status && ended) {
      QTimer::singleShot(0, &alive_,
                         [context = QPointer<const QObject>(context), ended = std::move(ended),
                          status = *answer.exit_status] {
                           if (context) ended(status);
                         });
    }
    return true;
  }
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> folders;
  Answer answer;
  int error = 0;

 private:
  QObject alive_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_RECORDING_PROCESS_LAUNCHER_H
