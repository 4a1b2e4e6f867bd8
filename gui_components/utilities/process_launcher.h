// Starting a program with its arguments, never through a shell, and learning how it ended
// without waiting for it.
#ifndef GUI_COMPONENTS_UTILITIES_PROCESS_LAUNCHER_H
#define GUI_COMPONENTS_UTILITIES_PROCESS_LAUNCHER_H

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace vaulder_gui {

// How a started program ended: its exit code, 128 + the number of the signal that ended it,
// or -1 when its status could not be read.
using ProgramEnded = std::function<void(int exit_status)>;

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Runs `argv` (argv[0] looked up on PATH) in `working_folder` (empty: the current one) and
  // returns at once: false when it could not be started (errno kept). A started program is
  // watched from the GUI thread's event loop, which it never holds: whenever it ends, minutes
  // later or at once, `ended` (when set) runs there with its status, unless `context` has
  // been destroyed by then. `ended` without a context is a broken invariant. Every program is
  // reaped; one still running when the application object goes is left to run.
  [[nodiscard]] virtual bool Start(const std::vector<std::string>& argv,
                                   const std::string& working_folder, const QObject* context,
                                   ProgramEnded ended) = 0;
};

// posix_spawnp, the end seen through a pidfd.
class SpawnProcessLauncher final : public ProcessLauncher {
 public:
  bool Start(const std::vector<std::string>& argv, const std::string& working_folder,
             const QObject* context, ProgramEnded ended) override;
};

// The launcher in use: SpawnProcessLauncher unless a test installed another (not owned).
ProcessLauncher& Launcher();
void SetLauncher(ProcessLauncher* launcher);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_PROCESS_LAUNCHER_H
