// The tests' process launcher: records every argument vector and answers as set, with errno set
// to `error` when the start fails. Header-only.
#ifndef GUI_COMPONENTS_TESTING_RECORDING_PROCESS_LAUNCHER_H
#define GUI_COMPONENTS_TESTING_RECORDING_PROCESS_LAUNCHER_H

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "gui_components/utilities/process_launcher.h"

namespace vaulder_gui {

class RecordingProcessLauncher final : public ProcessLauncher {
 public:
  LaunchResult Launch(const std::vector<std::string>& argv, const std::string& working_folder,
                      std::chrono::milliseconds) override {
    launched.push_back(argv);
    folders.push_back(working_folder);
    if (!answer.started) errno = error;
    return answer;
  }
  std::vector<std::vector<std::string>> launched;
  std::vector<std::string> folders;
  LaunchResult answer{true, std::nullopt};
  int error = 0;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_RECORDING_PROCESS_LAUNCHER_H
