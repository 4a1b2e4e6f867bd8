#include "gui_components/utilities/process_launcher.h"

#include <errno.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "platform/error_text.h"

extern char** environ;

namespace vaulder_gui {
namespace {

ProcessLauncher* g_installed = nullptr;  // GUI thread only

// Without a pidfd (the descriptors exhausted) the child's status is looked at this often.
constexpr int kPollIntervalMs = 50;

// One started program, until it ends: a child of the application object, so that the watches
// of programs still running go with it and never outlive the event loop they need. The end
// is read with waitpid(WNOHANG) once the pidfd turns readable, never waited for.
class ChildWatch final : public QObject {
 public:
  ChildWatch(pid_t pid, const QObject* context, ProgramEnded ended)
      : QObject(QCoreApplication::instance()),
        pid_(pid),
        context_(context),
        ended_(std::move(ended)) {
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd_ >= 0) {
      notifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
      connect(notifier_, &QSocketNotifier::activated, this, &ChildWatch::Check);
    } else {
      vaulder::WriteLogLine("ChildWatch: no pidfd for process " + std::to_string(pid) + " - " +
                            platform::ErrorText(errno) + "; its end is polled");
      poll_ = new QTimer(this);
      connect(poll_, &QTimer::timeout, this, &ChildWatch::Check);
      poll_->start(kPollIntervalMs);
    }
  }
  ~ChildWatch() override {
    delete notifier_;
    if (pidfd_ >= 0) close(pidfd_);
  }
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

 private:
  void Check() {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) return;  // still running
    if (notifier_ != nullptr) notifier_->setEnabled(false);
    if (poll_ != nullptr) poll_->stop();
    int exit_status = -1;
    if (done == pid_) {
      exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
      vaulder::WriteLogLine("ChildWatch: the status of process " + std::to_string(pid_) +
                            " is lost - " + platform::ErrorText(errno));
    }
    // The answer may open a modal window: nothing of this object is touched after it.
    const ProgramEnded ended = std::move(ended_);
    const QPointer<const QObject> context = context_;
    deleteLater();
    if (ended && context) ended(exit_status);
  }

  const pid_t pid_;
  const QPointer<const QObject> context_;
  ProgramEnded ended_;
  int pidfd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* poll_ = nullptr;
};

}  // namespace

bool SpawnProcessLauncher::Start(const std::vector<std::string>& argv,
                                 const std::string& working_folder, const QObject* context,
                                 ProgramEnded ended) {
  if (ended && context == nullptr) VAULDER_FATAL("SpawnProcessLauncher::Start");
  if (QCoreApplication::instance() == nullptr) VAULDER_FATAL("SpawnProcessLauncher::Start");
  if (argv.empty()) {
    errno = EINVAL;
    return false;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return false;
  }
  new ChildWatch(pid, context, std::move(ended));
  return true;
}

ProcessLauncher& Launcher() {
  static SpawnProcessLauncher real;
  return g_installed != nullptr ? *g_installed : real;
}

void SetLauncher(ProcessLauncher* launcher) { g_installed = launcher; }

}  // namespace vaulder_gui
