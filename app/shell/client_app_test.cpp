// The application object's parts that need no second application instance: the termination
// signals, the core-dump refusal, the clipboard at
// close, the fatal box from any thread, and the About box.
#include "app/shell/client_app.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/about_dlg.h"
#include "app/shell/termination_signals.h"
#include "gui_components/notify/hyper_link.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class ClientAppTest : public ::testing::Test {
 protected:
  void SetUp() override { vaulder_gui::SetMessageBoxes(&boxes_); }
  void TearDown() override { vaulder_gui::SetMessageBoxes(nullptr); }
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

TEST_F(ClientAppTest, TerminationSignalsArriveOnTheEventLoopAndTheDefaultsComeBack) {
  {
    TerminationSignals termination;
    ASSERT_TRUE(termination.Install());
    QSignalSpy received(&termination, &TerminationSignals::Received);
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 10000));
    EXPECT_EQ(received[0][0].toInt(), SIGHUP);
    EXPECT_EQ(received[1][0].toInt(), SIGTERM);
  }
  for (int number : {SIGTERM, SIGHUP}) {
    struct sigaction now = {};
    ASSERT_EQ(sigaction(number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << number;
  }
}

#ifdef NDEBUG
TEST_F(ClientAppTest, AReleaseBuildRefusesCoreDumps) {
  // In a child, so that this test program keeps its own limits.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ForbidCoreDumps();
    struct rlimit limit = {};
    const bool no_core =
        getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0;
    const bool not_dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
    _exit(no_core && not_dumpable ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST_F(ClientAppTest, OnlyTheClipboardThisProgramOwnsIsClearedAtClose) {
  // Where the platform reports ownership (X11), what this program copied goes; where it cannot
  // tell (offscreen), the clipboard is left alone as another program's would be.
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("a copied secret"));
  const bool owned = clipboard->ownsClipboard();
  CClientApp::ClearOwnClipboard();
  EXPECT_EQ(clipboard->text().isEmpty(), owned);
  clipboard->clear();
}

TEST_F(ClientAppTest, TheFatalBoxOfAnotherThreadIsShownByTheGuiThread) {
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    CClientApp::DisplayFatalError("a fatal text");
    returned = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 20000));
  worker.join();
  CClientApp::DisplayFatalError("on the GUI thread");
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[0].title.toStdString(), "Vaulder Error");
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(), "a fatal text");
  EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes_.shown()[1].text.toStdString(), "on the GUI thread");
}

TEST_F(ClientAppTest, TheStartupChecksPassOnThisSystemWithoutABox) {
  EXPECT_TRUE(CClientApp::CheckStartupRequirements());
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(ClientAppTest, TheAboutBoxShowsVersionBuildDateTextAndLinks) {
  CAboutDlg about(nullptr);
  about.show();
  EXPECT_EQ(about.windowTitle().toStdString(), "About Vaulder");
  EXPECT_EQ(about.Version()->text().toStdString(), "3.0.336");
  // The build moment in the program's one date form: a four-digit year and a clock time.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|[^0-9])20[0-9]{2}([^0-9]|$)"))
                  .match(about.BuildDate()->text())
                  .hasMatch())
      << about.BuildDate()->text().toStdString();
  EXPECT_TRUE(about.BuildDate()->text().contains(QRegularExpression(QStringLiteral("[0-9]:[0-9]"))))
      << about.BuildDate()->text().toStdString();
  EXPECT_TRUE(about.Text()->toPlainText().startsWith(QStringLiteral("Vaulder")));
  EXPECT_TRUE(about.Text()->isReadOnly());
  EXPECT_EQ(about.WebSite()->GetTarget().toStdString(), CAboutDlg::kWebSite);
  EXPECT_EQ(about.Support()->GetTarget().toStdString(), "support@orrinvale.example");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
