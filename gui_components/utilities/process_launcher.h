// Starting a program with its arguments, never through a shell, and learning within a short
// wait whether it failed.
#ifndef GUI_COMPONENTS_UTILITIES_PROCESS_LAUNCHER_H
#define GUI_COMPONENTS_UTILITIES_PROCESS_LAUNCHER_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vaulder_gui {

struct LaunchResult {
  bool started = false;          // false: the program could not be started (errno kept)
  std::optional<int> exit_code;  // set when it ended within the wait
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Runs `argv` (argv[0] looked up on PATH) in `working_folder` (empty: the current one) and
  // waits up to `wait` for it to end. A program still running then is left to run; its exit
  // is collected in the background, so no zombie remains.
  virtual LaunchResult Launch(const std::vector<std::string>& argv,
                              const std::string& working_folder,
                              std::chrono::milliseconds wait) = 0;
};

// posix_spawnp.
class SpawnProcessLauncher final : public ProcessLauncher {
 public:
  LaunchResult Launch(const std::vector<std::string>& argv, const std::string& working_folder,
                      std::chrono::milliseconds wait) override;
};

// The launcher in use: SpawnProcessLauncher unless a test installed another (not owned).
ProcessLauncher& Launcher();
void SetLauncher(ProcessLauncher* launcher);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_PROCESS_LAUNCHER_H
