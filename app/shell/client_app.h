// CClientApp: the program's one application object. It refuses an unsuitable system before
// anything else, sets the process up in a fixed order (log, settings, the last profile's log
// file, the problem report, the application's classes, then the program: ProgramFrame, where
// the frame and every part of it are assembled), answers the end of the desktop session and
// the termination signals, and clears the clipboard it owns when it ends. The client reads no
// command line. GUI thread unless said otherwise.
#ifndef APP_SHELL_CLIENT_APP_H
#define APP_SHELL_CLIENT_APP_H

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QSessionManager;

namespace vaulder_app {

class CMainFrame;
struct MainFrameSetup;
class ProgramFrame;
class TerminationSignals;

class CClientApp : public QApplication {
  Q_OBJECT

 public:
  static constexpr char kErrorTitle[] = "Vaulder Error";

  // The command line is not read: Qt sees the program's name only.
  explicit CClientApp(const char* program_name);
  ~CClientApp() override;
  CClientApp(const CClientApp&) = delete;
  CClientApp& operator=(const CClientApp&) = delete;

  static CClientApp* Get();

  // The start-up refusals: the processor's instruction set, then the system's requirements;
  // each shows its box. False: the process ends with -1 and nothing else is set up.
  static bool CheckStartupRequirements();

  // The process set-up before the first window, then the main frame made with `setup` as the
  // program makes it (ProgramFrame) and shown; false when a step failed (logged) and the
  // program ends.
  bool InitInstance(MainFrameSetup setup);
  // Clears the clipboard when it holds what this program put there, then closes the log.
  void ExitInstance();

  // None before InitInstance and after ExitInstance.
  CMainFrame* MainFrame() const;

  // SIGTERM or SIGHUP: the end-of-session question's Yes without asking (an open session ends
  // at once), then the program ends.
  void EndSessionBySignal();
  // Clears the clipboard and the selection where this program owns them: what it put there (a
  // copied text, a fingerprint) must not outlive it; what other programs put there is theirs.
  static void ClearOwnClipboard();

  // The About box, owned by the main frame.
  void OnAppAbout();

  // The fatal stop's box (the engine client's display hook): modal, error icon, "Vaulder
  // Error". Any thread: another thread's text is shown by the GUI thread, waited for a while.
  static void DisplayFatalError(const char* fatal_text);
  // The log's last resort before a log file or the log pane exists: OK, no icon.
  static void ShowLogLine(const char* line);

 private:
  void OnCommitDataRequest(QSessionManager& manager);

  std::unique_ptr<ProgramFrame> program_;
  TerminationSignals* signals_ = nullptr;
};

// What the end of the desktop session and the termination signals ask of the frame (none: no
// frame). The session manager's question (commitDataRequest): the frame's end-of-session
// question; false when the session must not end now (the manager is told to cancel).
bool MayEndDesktopSession(CMainFrame* frame);
// SIGTERM or SIGHUP: the question's Yes without asking, so an open session ends at once. The
// engine's session decides, not the frame's state: a login still connecting and a disconnect
// already under way (a second signal, the user's Disconnect) hold the engine's session too,
// and the frame closes once it has ended.
void EndFrameSessionBySignal(CMainFrame* frame);
// The longest a termination signal waits for the session to end before the program ends.
inline constexpr int kSignalEndLimitMs = 8000;
// SIGTERM or SIGHUP in the running program: the session ends as EndFrameSessionBySignal ends
// it, and `quit` runs once the frame's engine has closed, the event loop still turning until
// then: a transaction in flight is abandoned by the engine's disconnect and the areas store
// their states (an upload's among them, resumed at the next login) as every session end
// does. After `limit_ms` without the close, `quit` runs all the same.
void EndProgramBySignal(CMainFrame* frame, std::function<void()> quit,
                        int limit_ms = kSignalEndLimitMs);

// No core dumps and no ptrace attachment of a process that holds keys: RLIMIT_CORE 0 and
// PR_SET_DUMPABLE 0. Release builds only (a debug build keeps its dumps for the developer).
void ForbidCoreDumps();

}  // namespace vaulder_app

#endif  // APP_SHELL_CLIENT_APP_H
