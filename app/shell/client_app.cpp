#include "app/shell/client_app.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QSemaphore>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/core/engine_port.h"
#include "app/shell/about_dlg.h"
#include "app/shell/application_setup.h"
#include "app/shell/connection/connection_profiles.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/termination_signals.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/log_file.h"
#include "engine/base/problem_report.h"
#include "engine/base/system_version.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/message_box.h"
#include "platform/sound.h"

namespace vaulder_app {

namespace {

constexpr char kMmxText[] =
    "This version of Vaulder uses MMX instructions to optimize the performance of cryptographic "
    "routines.  MMX instructions are supported by Intel Pentium I with MMX, Pentium II, Pentium "
    "III, Celeron, and Pentium 4, and AMD K6 with MMX, K6-2, K6-3, Athlon, and Athlon XP.";

// Qt's view of the command line: the program's name alone. Both live as long as the
// application object, as QApplication requires.
int g_argc = 1;
char* g_argv[2] = {nullptr, nullptr};

int& ProgramOnlyArgc(const char* program_name) {
  g_argv[0] = const_cast<char*>(program_name);
  g_argc = 1;
  return g_argc;
}

bool OnGuiThread() {
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ShowBox(const char* title, const char* text, QMessageBox::Icon icon) {
  vaulder_gui::MessageBoxes().Show(nullptr, QString::fromUtf8(title), QString::fromUtf8(text), icon,
                                   QMessageBox::Ok);
}

}  // namespace

CClientApp::CClientApp(const char* program_name)
    : QApplication(ProgramOnlyArgc(program_name), g_argv) {
  setOrganizationName(QStringLiteral("Orrinvale"));
  setApplicationName(QStringLiteral("Vaulder"));
  // The session manager asks before the desktop session ends.
  connect(this, &QGuiApplication::commitDataRequest, this, &CClientApp::OnCommitDataRequest);
}

CClientApp::~CClientApp() = default;

CClientApp* CClientApp::Get() { return qobject_cast<CClientApp*>(QCoreApplication::instance()); }

bool CClientApp::CheckStartupRequirements() {
  if (!vaulder::IsMMXAvailable()) {
    ShowBox(kErrorTitle, kMmxText, QMessageBox::Critical);
    return false;
  }
  std::string message;
  if (!vaulder::CheckPlatformRequirements(&message)) {
    ShowBox(kErrorTitle, message.c_str(), QMessageBox::Critical);
    return false;
  }
  return true;
}

CMainFrame* CClientApp::MainFrame() const {
  return program_ != nullptr ? &program_->Frame() : nullptr;
}

bool CClientApp::InitInstance(MainFrameSetup setup) {
  vaulder::InitializeLog();
  vaulder::SetLogMessageBox(&CClientApp::ShowLogLine);
  // The settings live under "Orrinvale"/"Vaulder" (the constructor named both); the
  // application's classes register with the engine's builder.
  SetUpApplication(vaulder_gui::ApplicationProfile());
  std::string directory;
  if (ProfileStore::Application().GetLastProfileDataDirectory(directory)) {
    static_cast<void>(vaulder::OpenLogFile(directory));
  }
  signals_ = new TerminationSignals(this);
  connect(signals_, &TerminationSignals::Received, this, [this](int) { EndSessionBySignal(); });
  if (!signals_->Install()) {
    vaulder::WriteLogLine("CClientApp::InitInstance: the termination signals cannot be handled");
    return false;
  }
  vaulder::SetProblemReportHook(
      [](const char* fatal_text) { vaulder::SendProblemReport(fatal_text); });
  setWindowIcon(vaulder_gui::LoadIconResource(vaulder_gui::kIconProgram));

  // The frame's engine client shows its fatal stop in this program's box.
  if (setup.engine == nullptr) setup.engine = MakeEnginePort();
  setup.engine->set_fatal_display_hook(&CClientApp::DisplayFatalError);
  platform::SetSystemSoundLog([](const std::string& line) { vaulder::WriteLogLine(line); });
  program_ = std::make_unique<ProgramFrame>(std::move(setup));
  return true;
}

void CClientApp::ClearOwnClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  if (clipboard->ownsClipboard()) clipboard->clear(QClipboard::Clipboard);
  if (clipboard->supportsSelection() && clipboard->ownsSelection()) {
    clipboard->clear(QClipboard::Selection);
  }
}

void CClientApp::ExitInstance() {
  ClearOwnClipboard();
  program_.reset();
  vaulder::CloseLogFile();
}

void CClientApp::EndSessionBySignal() {
  vaulder::WriteLogLine("CClientApp: termination signal, ending the session");
  EndProgramBySignal(MainFrame(), [] { QCoreApplication::quit(); });
}

void CClientApp::OnCommitDataRequest(QSessionManager& manager) {
  if (!MayEndDesktopSession(MainFrame())) manager.cancel();
}

void CClientApp::OnAppAbout() {
  CAboutDlg about(MainFrame());
  about.exec();
}

void CClientApp::DisplayFatalError(const char* fatal_text) {
  if (QCoreApplication::instance() == nullptr) {
    std::fprintf(stderr, "%s: %s\n", kErrorTitle, fatal_text);
    return;
  }
  if (OnGuiThread()) {
    ShowBox(kErrorTitle, fatal_text, QMessageBox::Critical);
    return;
  }
  // Another thread: the GUI thread shows the box. It may itself wait for this thread (the
  // engine's lock); the engine is already wiped, so after a while the stop goes on unseen.
  auto shown = std::make_shared<QSemaphore>(0);
  const std::string text = fatal_text;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [shown, text] {
        ShowBox(kErrorTitle, text.c_str(), QMessageBox::Critical);
        shown->release();
      },
      Qt::QueuedConnection);
  std::fprintf(stderr, "%s: %s\n", kErrorTitle, fatal_text);
  static_cast<void>(shown->tryAcquire(1, 60 * 1000));
}

void CClientApp::ShowLogLine(const char* line) {
  if (!OnGuiThread()) {
    std::fprintf(stderr, "%s\n", line);
    return;
  }
  vaulder_gui::MessageBoxes().Show(nullptr, QStringLiteral("Vaulder"), QString::fromUtf8(line),
                                   QMessageBox::NoIcon, QMessageBox::Ok);
}

bool MayEndDesktopSession(CMainFrame* frame) {
  return frame == nullptr || frame->OnQueryEndSession();
}

namespace {

bool EngineInSession(CMainFrame& frame) {
  return frame.Engine().is_online_session() || frame.Engine().is_offline_session();
}

}  // namespace

void EndFrameSessionBySignal(CMainFrame* frame) {
  if (frame != nullptr && EngineInSession(*frame)) frame->Disconnect(true);
}

void EndProgramBySignal(CMainFrame* frame, std::function<void()> quit, int limit_ms) {
  // Connect opening the local database comes back to its session's start once the open is
  // done: the signal is taken then, when the session it would end has begun.
  if (frame != nullptr && frame->IsOpeningDatabase()) {
    QTimer::singleShot(20, frame, [frame, quit = std::move(quit), limit_ms]() mutable {
      EndProgramBySignal(frame, std::move(quit), limit_ms);
    });
    return;
  }
  // Quitting while the engine is still in a session (the frame's state may already say
  // Disconnected, or not yet Online) would destroy the engine with its session open at the
  // program's end: a fatal stop instead of an orderly end.
  const bool ending = frame != nullptr && EngineInSession(*frame);
  EndFrameSessionBySignal(frame);
  // The session has ended once the frame, past the engine's disconnect and the areas' stored
  // states, is closing.
  const auto closed = [frame] {
    return frame->IsClosing() && frame->Engine().get_state() == kEngineClosed;
  };
  if (!ending || closed()) {
    quit();
    return;
  }
  // Quitting the event loop now would leave the engine's disconnect event unread: the session
  // would never end in order and the program would wait on the engine at its exit.
  auto* poll = new QTimer(frame);
  const QDeadlineTimer deadline(limit_ms);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, closed, deadline, quit = std::move(quit)] {
    if (!closed() && !deadline.hasExpired()) return;
    if (!closed()) {
      vaulder::WriteLogLine("CClientApp: the session did not end in time after the signal");
    }
    poll->stop();
    poll->deleteLater();
    quit();
  });
  poll->start(20);
}

void ForbidCoreDumps() {
#ifdef NDEBUG
  const struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace vaulder_app
