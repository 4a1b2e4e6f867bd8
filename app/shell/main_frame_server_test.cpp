// The main frame offscreen against the in-process test server (one office and one server for
// the suite), driven through its posted messages and QTest's event loop: the connect dialog
// answered by the test, message boxes recorded, the version notices and everything else real.
// Each test logs in with its own data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/mail/mail_sender.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/client_app.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/connection/version_dialogs.h"
#include "app/shell/frame_features.h"
#include "app/shell/frame_login_checks.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_splash_view.h"
#include "app/shell/host/host_view.h"
#include "app/shell/lockout/inactivity_lockout.h"
#include "app/shell/lockout/lockout_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/termination_signals.h"
#include "app/shell/users/users_area.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_prompt_seam.h"
#include "app/users/user_dir_list_view.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/records/user_activity.h"
#include "engine/secure/clear_buffer.h"
#include "gui_components/notify/taskbar_notifier.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/secure_edit/secure_edit_ex.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_kinds.h"
#include "platform/clock.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder::test_peer::office;
using vaulder::test_peer::office_options;
using vaulder::test_server::server;
using vaulder::test_server::server_options;

// Upper limit of one wait, not a pause: WaitFor returns as soon as its condition holds, so the
// full minute is spent only by a wait that fails.
constexpr int kWaitMs = 60000;
// Its options are a record of another class, as a newer client's or a damaged one reads.
const char* const kUnreadableUser = "user04";

// The connect dialog answered by the test; the warnings recorded; the version notices real.
class ScriptedFrameDialogs final : public FrameDialogs {
 public:
  using ConnectAnswer = std::function<int(connection_parameters&)>;
  // Answers are used up in the order the tests queued them, one per dialog, and every call is
  // counted. With no answer left the dialog counts as cancelled, so a frame that asks once more
  // than planned goes on without blocking on a real dialog.
  int RunConnectDialog(connection_parameters& profile, QWidget*) override {
    ++connect_dialogs;
    if (connects.empty()) return QDialog::Rejected;
    // Moved out before pop_front destroys the queue's element, and called only after it, so an
    // answer may itself queue further answers.
    ConnectAnswer answer = std::move(connects.front());
    connects.pop_front();
    return answer(profile);
  }
  // No window opens here. The kind is noted and the user's OK returned, so a test can compare the
  // whole sequence of warnings afterwards.
  int ShowWarning(int kind, QWidget*) override {
    warnings.push_back(kind);
    return QDialog::Accepted;
  }
  // The base class runs the real notice, which blocks in its own event loop while it is open. A
  // test that expects one to open therefore needs a NextModal waiting beforehand to press a
  // button; the result is kept for the test and passed on to the frame.
  int RunInvalidVersionDialog(SessionPort& engine, QWidget* frame) override {
    invalid_version_results.push_back(FrameDialogs::RunInvalidVersionDialog(engine, frame));
    return invalid_version_results.back();
  }
  // Noted on every call, also when the notice decides by itself and opens nothing. The size of
  // update_results thus counts the times the frame asked, not the windows shown.
  int RunUpdateVersionDialog(SessionPort& engine, QWidget* frame) override {
    update_results.push_back(FrameDialogs::RunUpdateVersionDialog(engine, frame));
    return update_results.back();
  }

  std::deque<ConnectAnswer> connects;
  int connect_dialogs = 0;
  std::vector<int> warnings;
  std::vector<int> invalid_version_results;
  std::vector<int> update_results;
};

// Runs `act` on the next modal dialog that opens, polling every 10 ms while it lives.
class NextModal {
 public:
  // The timer fires inside the dialog's own event loop, which is how `act` gets to run while the
  // code that opened the dialog is still blocked. Create the object before the step that opens the
  // dialog. The slot captures `this` and the timer is a member, so polling ends when the object
  // leaves its scope.
  explicit NextModal(std::function<void(QDialog*)> act) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, act] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        // Stopped before `act`, because `act` may run an event loop of its own, as the unlock test
        // does while it waits for the server. A timer still running would then call `act` again
        // for the same dialog.
        timer_.stop();
        seen = true;
        act(dialog);
      }
    });
    timer_.start(10);
  }
  // Stays false if no modal dialog came up, which lets a test also prove that nothing was shown.
  bool seen = false;

 private:
  QTimer timer_;
};

// Compares the text without its mnemonic mark, so a button labelled "&Cancel" is found as
// "Cancel". The match is otherwise exact, including case.
void ClickButton(QDialog* dialog, const QString& text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text().remove('&') == text) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
  // Without a button to press the dialog would keep its event loop running and the test would
  // hang; rejecting it lets the test go on to report the failure.
  dialog->reject();
}

// A stand-in for the login-time checks: each pass queues the action `make` gives (marked as a
// login check) until `passes` have run, then finds nothing more.
class QueueingLoginChecks final : public LoginTimeChecks {
 public:
  QueueingLoginChecks(int passes, std::function<std::unique_ptr<Action>()> make)
      : passes_(passes), make_(std::move(make)) {}
  // With `passes` 1 the first call sets runs to 1, which is not above 1, and queues an action. The
  // call after that action makes runs 2 and declares the login work complete. Until then the login
  // does not count as done, so Online() stays false.
  bool DoLoginTimeChecks(CMainFrame& frame) override {
    ++runs;
    if (runs > passes_) {
      frame.SetLoginWorkComplete(true);
      return true;
    }
    std::unique_ptr<Action> action = make_();
    // Set before the move: afterwards the queue owns the action and the local pointer is null.
    action->login_check = true;
    frame.Central()->EnqueueAction(std::move(action), true);
    frame.Central()->PostPumpActions();
    return true;
  }
  // Read by the tests through a plain pointer kept from before the frame took ownership, so it may
  // be read only while the frame lives.
  int runs = 0;

 private:
  int passes_;
  std::function<std::unique_ptr<Action>()> make_;
};

// Builds a status change that is not marked as a login check; a caller that wants it to count as
// one sets login_check itself.
std::unique_ptr<Action> StatusAction(const std::string& text) {
  auto action = std::make_unique<Action>();
  action->type = kActionChangeUserStatus;
  action->status_text = text;
  action->progress_text = "Changing status...";
  return action;
}

// True if the wanted texts occur in this order, with other rows allowed between them. A row needs
// only to contain the text, and one row satisfies at most one entry. For rows "Connecting...",
// "x", "Logging in..." and the first and last as wanted, `next` goes 1, 1, 2 and equals the size.
// An empty wanted list is always met.
bool IsSubsequence(const std::vector<std::string>& rows, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& row : rows) {
    if (next < wanted.size() && row.find(wanted[next]) != std::string::npos) ++next;
  }
  return next == wanted.size();
}

// The static members are made once and shared by the suite, so what the server and the settings
// remember passes from one test to the next. Message boxes, dialog answers and frames belong to a
// single test. A test that changes shared state must allow for it or undo it, as the splitter test
// does with its settings entries.
class MainFrameServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    vaulder_app::testing::InitializeLogOnce();
    home_ = new vaulder_app::testing::FrameTestHome(
        fs::temp_directory_path() / ("vaulder_main_frame_test_" + std::to_string(getpid())));
    root_ = home_->root();
    fs::create_directories(root_ / "xdg");
    settings_ = &home_->settings();
    RegisterFrontEndClasses();
    office_options options;
    options.user_count = 4;
    options.object_count = 1;
    vaulder::test_server::use_client_records(options.makers, options.level);
    vaulder::test_server::use_client_passphrases(options);
    // Copied before the member is replaced below. The new maker hands every user but one to this
    // copy; going through options.makers.user_options instead, it would call itself without end.
    auto normal = options.makers.user_options;
    options.makers.user_options = [normal](const std::string& user) {
      if (user == kUnreadableUser) {
        return vaulder::test_peer::record_makers::object_ptr(
            std::make_unique<ClearBuffer>("options of a newer client"));
      }
      return normal(user);
    };
    // The server is given the office by reference, so the office is made first and, in
    // TearDownTestSuite, deleted after it.
    office_ = new office(options);
    server_ = new server(*office_, {});
    ASSERT_NE(server_->port(), 0);
  }
  // Deleted in the reverse order of creation. settings_ is not deleted here, because it points
  // into home_.
  static void TearDownTestSuite() {
    delete server_;
    delete office_;
    delete home_;
  }

 protected:
  // Options set by the previous test, such as refused or held requests, would otherwise still
  // apply, since the server is the same one. The office's records are not reset.
  void SetUp() override {
    vaulder_gui::SetMessageBoxes(&boxes_);
    server_->set_options({});
  }
  // Sessions end while the frames, their dialogs and the message boxes still exist, the newest
  // frame first. Only when the frames are gone is the pointer to boxes_ withdrawn, as boxes_ is a
  // member and dies with this fixture.
  void TearDown() override {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) EndSession(**it);
    frames_.clear();
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // The connect dialog's OK for `user` with its own data folder (named after the test).
  ScriptedFrameDialogs::ConnectAnswer Login(const std::string& user, bool offline = false,
                                            const std::string& password = std::string()) {
    // Test name, user and a slash, for example "ADroppedConnectionIsReporteduser01/". Logins of
    // the same user within one test thus share a folder, which the offline, locked database and
    // damaged record tests depend on, while different tests never meet each other's database.
    const std::string folder =
        (root_ / (::testing::UnitTest::GetInstance()->current_test_info()->name() + user))
            .string() +
        "/";
    // The connect dialog's checks leave the data folder made.
    fs::create_directories(folder);
    const uint16_t port = server_->port();
    const std::string office_name = office_->name();
    // An empty `password` means the right one: the office's own passphrase for the user. A test
    // passes a text only to make the login fail.
    const ObfuscatedString passphrase =
        password.empty() ? office_->passphrase(user) : ObfuscatedString(password.c_str());
    // Everything is captured by copy, because the answer is called long after Login has returned.
    // The port and the passphrase are those read at the time of the Login call.
    return [=](connection_parameters& profile) {
      profile.user_name = user;
      profile.office_name = office_name;
      profile.password = passphrase;
      profile.work_offline = offline;
      profile.use_internet_server = false;
      profile.intranet_server_host = "127.0.0.1";
      profile.server_port = std::to_string(port);
      // Shows up again as the 30 in "Server timeout: 30 seconds", which the first test looks for
      // in the log.
      profile.keep_alive_timeout = "30";
      profile.data_directory = folder;
      return static_cast<int>(QDialog::Accepted);
    };
  }

  // A frame can ask for its first login without OnConnect being called, so a test that wants one
  // queues the answer before the event loop next runs. The returned reference stays valid when
  // further frames are made, as the vector holds pointers. Pass `show` false to set something up
  // before FirstShow.
  CMainFrame& MakeFrame(std::unique_ptr<LoginTimeChecks> checks = nullptr, bool show = true) {
    MainFrameSetup setup;
    setup.settings = settings_;
    setup.dialogs = &dialogs_;
    setup.login_checks =
        checks != nullptr ? std::move(checks) : std::make_unique<FrameLoginChecks>(prompts_);
    // The frame takes its parts by reference, so they must exist before it and are kept in a list
    // of their own that is cleared after the frames.
    parts_.push_back(std::make_unique<vaulder_app::testing::RecordingFrameParts>(areas_log_));
    frames_.push_back(std::make_unique<CMainFrame>(std::move(setup), *parts_.back()));
    if (show) frames_.back()->FirstShow();
    return *frames_.back();
  }

  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  // The connection state alone is not enough, as the login checks may still be sending requests.
  // This says nothing about the status request having been answered; tests that need that also
  // check IsWaitingForServer or the server's own record.
  static bool Online(CMainFrame& frame) {
    return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
           frame.CurrentStatus() == "Online";
  }
  // Also holds between two attempts, from the end of one until the next begins. Tests of a failing
  // login therefore wait for a message box, a log line or a notice result as well, or they could
  // go on before anything had happened.
  static bool Ended(CMainFrame& frame) {
    return frame.GetConnectionState() == kDisconnected &&
           frame.Engine().get_state() == kEngineClosed && !frame.IsWaitingForServer();
  }
  // Does nothing but wait briefly if the session has already ended, so it may be called for any
  // frame. A timeout is reported with EXPECT and not ASSERT, which lets TearDown go on to the
  // remaining frames.
  void EndSession(CMainFrame& frame) {
    if (frame.Engine().is_online_session() || frame.Engine().is_offline_session()) {
      frame.Disconnect(false);
    }
    EXPECT_TRUE(WaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }));
    // Gives events posted while the session closed a last chance to be delivered before the caller
    // destroys the frame.
    QTest::qWait(20);
  }
  // Texts in the order shown, from all frames of the test together, since they share one recorder.
  // With two frames open a box does not tell which of them raised it.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }
  // Pending events are run first, so rows whose display was only posted are included. The function
  // can therefore change the frame's state and not merely read it.
  static std::vector<std::string> LogRows(CMainFrame& frame) {
    QCoreApplication::processEvents();
    std::vector<std::string> out;
    for (const QString& row : frame.HostView()->LogPane().Rows()) out.push_back(row.toStdString());
    return out;
  }
  static QString ConnectionPane(CMainFrame& frame) {
    return frame.StatusBar()->PaneText(CClientStatusBar::kPaneConnection);
  }

  static vaulder_app::testing::FrameTestHome* home_;
  static fs::path root_;
  // Owned by home_ and valid only as long as it.
  static platform::InMemoryProfileSettings* settings_;
  static office* office_;
  static server* server_;

  // Tests empty the record by assigning a fresh object. The address stays the same, so the pointer
  // given to SetMessageBoxes in SetUp remains good.
  vaulder_gui::ScriptedMessageBoxes boxes_;
  ScriptedFrameDialogs dialogs_;
  // The login checks' dialogs: the office's passphrases meet its policy, so none is asked.
  RecordingPromptSeam prompts_;
  // The frames' areas log here (a frame of these tests runs without the program's areas).
  CentralLog areas_log_;
  // Each frame's parts, which outlive it.
  std::vector<std::unique_ptr<vaulder_app::testing::RecordingFrameParts>> parts_;
  // Declared last so that it is destroyed first: the frames refer to the dialogs, prompts and
  // parts above.
  std::vector<std::unique_ptr<CMainFrame>> frames_;
};

vaulder_app::testing::FrameTestHome* MainFrameServerTest::home_ = nullptr;
fs::path MainFrameServerTest::root_;
platform::InMemoryProfileSettings* MainFrameServerTest::settings_ = nullptr;
office* MainFrameServerTest::office_ = nullptr;
server* MainFrameServerTest::server_ = nullptr;

TEST_F(MainFrameServerTest, ConnectShowsEveryStepOfTheLoginAndGoesOnline) {
  // The status request stays unanswered: "Online" is shown before the server has answered.
  server_options held;
  // Only this request type is left unanswered, so the login itself runs through and stops having
  // replies just at the final status change.
  held.hold_type = msg_cr_change_user_status::kType;
  server_->set_options(held);
  dialogs_.connects.push_back(Login("user01"));
  CMainFrame& frame = MakeFrame();
  EXPECT_EQ(frame.windowTitle(), "Vaulder");
  ASSERT_TRUE(WaitFor([&] { return Online(frame); })) << ::testing::PrintToString(Boxes());
  EXPECT_TRUE(WaitFor([&] {
    return server_->unanswered() == std::vector<uint32_t>{msg_cr_change_user_status::kType};
  }));
  EXPECT_TRUE(IsSubsequence(
      LogRows(frame),
      {"Connecting...", "Initializing...", "Server timeout: 30 seconds",
       "Transport cryptographic security level: AES-128", "Logging in...", "Authenticating...",
       "Synchronizing Users...", "Synchronizing Document and Message Changes...",
       "Synchronizing Private Data...", "Connected to Vaulder", "Online Users: user01"}))
      << ::testing::PrintToString(LogRows(frame));
  EXPECT_EQ(frame.windowTitle(), "Vaulder - user01 - " + QString::fromStdString(office_->name()));
  // The login warning; then, as a new local database meets the user's own key set as a
  // changed one (event 49), the key generation warning.
  EXPECT_EQ(dialogs_.warnings,
            (std::vector<int>{vaulder_gui::kWarningLogin, vaulder_gui::kWarningKeyGeneration}));
  EXPECT_TRUE(frame.HostView()->isVisible());
  EXPECT_FALSE(frame.SplashView()->isVisible());
  EXPECT_EQ(frame.PreviousStatus(), "Logging In");
  EXPECT_EQ(frame.GetUserName(), "user01");
  EXPECT_EQ(frame.GetSecurityOfficerLevel(), 0);  // user01 is the office-wide officer
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
  // The login checks ran and found the office's policy and the passphrase met: nothing asked.
  EXPECT_TRUE(prompts_.calls.empty()) << ::testing::PrintToString(prompts_.calls);

  // The held request is a transaction in progress: Disconnect asks first.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  // The answer is queued beforehand because the question is asked and answered inside this call;
  // the box can be checked on the next line without waiting.
  frame.OnDisconnect();
  ASSERT_EQ(Boxes().size(), 1u);
  // The 46 characters are the sentence's 45 and its line break; the rest of the text is not
  // compared.
  EXPECT_EQ(Boxes()[0].substr(0, 46), "There is currently a transaction in progress.\n");
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
  EXPECT_EQ(frame.windowTitle(), "Vaulder");
  EXPECT_EQ(ConnectionPane(frame), "Disconnected");
  EXPECT_TRUE(frame.SplashView()->isVisible());
  EXPECT_EQ(frame.StatusBar()->PaneText(CClientStatusBar::kPaneMessage),
            "Disconnected from Vaulder server");
  EXPECT_EQ(Boxes().size(), 1u) << "the client closed: no box";
}

TEST_F(MainFrameServerTest, DisconnectSendsChangedOptionsBeforeTheSessionEnds) {
  dialogs_.connects.push_back(Login("user01"));
  CMainFrame& frame = MakeFrame();
  // Online, with the status request answered.
  ASSERT_TRUE(WaitFor([&] {
    if (!Online(frame) || frame.IsWaitingForServer()) return false;
    // A copy, so that both iterators below belong to one vector. back() is the latest connection,
    // and it is read only once Online() has shown that there is one.
    const std::vector<uint32_t> types = server_->received_types().back();
    return std::find(types.begin(), types.end(), msg_cr_change_user_status::kType) != types.end();
  }));
  ASSERT_TRUE(WaitFor([&] { return !frame.IsWaitingForServer(); }));
  EXPECT_EQ(ConnectionPane(frame), "Online");
  frame.GetUserOptions().ReplyPrefix = "Re (changed): ";
  // The prefix was written straight into the member, so the flag that marks the options as changed
  // is set by hand as well.
  frame.GetUserOptions().Changed = true;
  frame.OnDisconnect();
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
  const std::vector<uint32_t> types = server_->received_types().back();
  const auto options =
      std::find(types.begin(), types.end(), msg_cr_modify_user_private_data::kType);
  ASSERT_NE(options, types.end()) << "the options went to the server";
  // find gives the first request of this type, so this fails if anything at all followed it, a
  // second sending of the options included.
  EXPECT_EQ(options + 1, types.end())
      << "and were the session's last request: " << ::testing::PrintToString(types);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());

  // The next login reads them back from the server.
  dialogs_.connects.push_back(Login("user01"));
  frame.OnConnect();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }));
  EXPECT_EQ(frame.GetUserOptions().GetReplyPrefix(), "Re (changed): ");
}

TEST_F(MainFrameServerTest, OfflineAWrongPasswordAsksAgainAndTheRightOneOpensTheSession) {
  // An online session comes first, as it leaves the local database in the folder that the offline
  // logins then open.
  dialogs_.connects.push_back(Login("user02"));
  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }));
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));

  dialogs_.connects.push_back(Login("user02", true, "not the password"));
  dialogs_.connects.push_back(Login("user02", true));
  const int dialogs_before = dialogs_.connect_dialogs;
  frame.OnConnect();
  // Checked without a wait: offline there is no server to answer, and both attempts, the refused
  // and the accepted, have run by the time OnConnect returns.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Authentication failed."});
  EXPECT_EQ(dialogs_.connect_dialogs, dialogs_before + 2) << "the dialog came back at once";
  ASSERT_EQ(frame.GetConnectionState(), kOffline);
  EXPECT_TRUE(frame.IsOffline(true));
  EXPECT_EQ(ConnectionPane(frame), "Working Offline/Read-only");
  EXPECT_EQ(frame.windowTitle(), "Vaulder - user02 - " + QString::fromStdString(office_->name()));

  // Offline, Disconnect runs both steps through the pump and ends the session at once.
  frame.OnDisconnect();
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
  EXPECT_EQ(frame.StatusBar()->PaneText(CClientStatusBar::kPaneMessage), "Disconnected");
}

TEST_F(MainFrameServerTest, ASecondClientOnTheSameDatabaseIsToldItIsLocked) {
  dialogs_.connects.push_back(Login("user03"));
  CMainFrame& first = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(first); }));
  // The second program's frame, before its first showing, connects with the same folder.
  dialogs_.connects.push_back(Login("user03"));
  CMainFrame& second = MakeFrame(nullptr, false);
  ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }));
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Database is locked by another instance of Vaulder."});
  EXPECT_EQ(second.GetConnectionState(), kDisconnected);
  EXPECT_EQ(second.Engine().get_state(), kEngineClosed);
  // The refusal must not disturb the session that holds the database.
  EXPECT_TRUE(Online(first));
}

TEST_F(MainFrameServerTest, DamageInARecordOfTheLocalDatabaseIsNamedAtTheNextConnect) {
  dialogs_.connects.push_back(Login("user02"));
  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }));
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
  // One bit of a record that names another member, in the record file the session left.
  std::optional<fs::path> records;
  for (const auto& entry : fs::recursive_directory_iterator(
           root_ / (::testing::UnitTest::GetInstance()->current_test_info()->name() +
                    std::string("user02")))) {
    if (entry.path().filename() == "vaulder.dat") records = entry.path();
  }
  ASSERT_TRUE(records.has_value());
  std::string bytes;
  {
    // The stream has its own block so that the file is closed before it is written again; the same
    // holds for the output below, which must be flushed before the client reads it.
    std::ifstream in(*records, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t at = bytes.find("user03");
  ASSERT_NE(at, std::string::npos);
  // Turns 'u' (0x75) into 't' (0x74), so the name reads "tser03". The file's length and every
  // position in it stay the same, which leaves the changed content as the only thing to notice.
  bytes[at] ^= 0x01;
  {
    std::ofstream out(*records, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Drops whatever the first session recorded, so the count of one below covers this connect
  // alone.
  boxes_ = vaulder_gui::ScriptedMessageBoxes();
  dialogs_.connects.push_back(Login("user02"));
  frame.OnConnect();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("deserialization failed"), std::string::npos) << Boxes()[0];
  EXPECT_TRUE(Ended(frame));
  EXPECT_FALSE(frame.IsBusy());
}

TEST_F(MainFrameServerTest, ADroppedConnectionIsReported) {
  server_options dropping;
  dropping.drop_after_type = msg_cr_change_user_status::kType;
  server_->set_options(dropping);
  dialogs_.connects.push_back(Login("user01"));
  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(WaitFor([&] {
    // back() and not the whole list, as other boxes may come before the one about the lost
    // connection. The test above all wants this to be the final word.
    return Ended(frame) && !Boxes().empty() &&
           Boxes().back() == "Disconnected from Vaulder server.";
  })) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(frame.StatusBar()->PaneText(CClientStatusBar::kPaneMessage),
            "Disconnected from Vaulder server");
  EXPECT_FALSE(frame.IsClosing());
}

TEST_F(MainFrameServerTest, RefusalsAtEachStepEndTheAttempt) {
  struct Case {
    uint32_t refused;
    const char* box;
  };
  const Case cases[] = {
      {msg_cr_init::kType, "Initialization failed"},
      {msg_cr_login::kType, "Login failed"},
      {msg_cr_authenticate::kType, "Authentication failed"},
      {msg_cr_sync_users::kType, "Database synchronization failed"},
  };
  // One frame goes through all four refusals, made without a queued answer so that its own first
  // dialog is cancelled. Each round thus also shows that the attempt before it left nothing behind
  // that hinders a new one.
  CMainFrame& frame = MakeFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    server_options options;
    options.connection.refused.insert(c.refused);
    server_->set_options(options);
    boxes_ = vaulder_gui::ScriptedMessageBoxes();
    dialogs_.connects.push_back(Login("user01"));
    frame.OnConnect();
    // Ended alone would be true at once from the previous round; the emptied box record makes the
    // wait cover this attempt.
    ASSERT_TRUE(WaitFor([&] { return Ended(frame) && !Boxes().empty(); }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_EQ(frame.windowTitle(), "Vaulder");
    EXPECT_FALSE(frame.Central()->IsStarted());
  }
}

TEST_F(MainFrameServerTest, VersionNoticesInvalidThenNewerIgnoredThenSilent) {
  // A server that refuses this client's version: the notice, Cancel, and nothing else.
  server_options refusing;
  refusing.connection.minimum_client_version = MakeVersion(3, 0, 400);
  refusing.connection.latest_client_version = MakeVersion(3, 0, 400);
  server_->set_options(refusing);
  dialogs_.connects.push_back(Login("user01"));
  // Made before the frame, since the notice opens during the login and blocks there until a button
  // is pressed.
  NextModal cancel([](QDialog* dialog) { ClickButton(dialog, "Cancel"); });
  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return !dialogs_.invalid_version_results.empty() && Ended(frame); }));
  EXPECT_EQ(dialogs_.invalid_version_results, std::vector<int>{VersionNoticeBase::kCancel});
  EXPECT_FALSE(frame.IsClosing());
  boxes_ = vaulder_gui::ScriptedMessageBoxes();

  // A server announcing a newer client: the notice at login; "Ignore Update" remembers it.
  server_options newer;
  newer.connection.latest_client_version = MakeVersion(3, 0, 400);
  server_->set_options(newer);
  dialogs_.connects.push_back(Login("user01"));
  // A new helper is needed for each notice: the first one stopped its timer when it acted and will
  // not act again.
  NextModal ignore([](QDialog* dialog) { ClickButton(dialog, "Ignore Update"); });
  frame.OnConnect();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }));
  ASSERT_EQ(dialogs_.update_results.size(), 1u);
  EXPECT_EQ(IgnoredClientVersion(), MakeVersion(3, 0, 400));
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));

  // The same version again: the notice ends by itself, nothing is shown.
  NextModal unexpected([](QDialog* dialog) { dialog->reject(); });
  dialogs_.connects.push_back(Login("user01"));
  frame.OnConnect();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }));
  // The frame asked a second time, so there are two results, but the second came back as kCancel
  // without a window.
  ASSERT_EQ(dialogs_.update_results.size(), 2u);
  EXPECT_EQ(dialogs_.update_results[1], VersionNoticeBase::kCancel);
  EXPECT_FALSE(unexpected.seen);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(MainFrameServerTest, LoginChecksRunAgainAfterTheirRequestsAndThenTheLoginCompletes) {
  auto checks = std::make_unique<QueueingLoginChecks>(1, [] { return StatusAction("checking"); });
  QueueingLoginChecks* counted = checks.get();
  dialogs_.connects.push_back(Login("user01"));
  CMainFrame& frame = MakeFrame(std::move(checks));
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }));
  EXPECT_EQ(counted->runs, 2) << "once at login, once after the check's request succeeded";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(MainFrameServerTest, ARequestFailingBeforeTheLoginChecksEndEndsTheSession) {
  server_options refusing;
  refusing.connection.refused.insert(msg_cr_change_user_status::kType);
  server_->set_options(refusing);
  auto checks = std::make_unique<QueueingLoginChecks>(1, [] { return StatusAction("checking"); });
  dialogs_.connects.push_back(Login("user01"));
  CMainFrame& frame = MakeFrame(std::move(checks));
  ASSERT_TRUE(WaitFor([&] { return Ended(frame) && !Boxes().empty(); }));
  const std::vector<std::string> boxes = Boxes();
  // Searched for in the whole list because the refused request may bring a box of its own, before
  // or after this one.
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Disconnected from Vaulder server."), boxes.end())
      << ::testing::PrintToString(boxes);
  EXPECT_FALSE(frame.IsLoginWorkDone());
}

TEST_F(MainFrameServerTest, OptionsThisClientCannotReadEndTheLoginWithoutStopping) {
  dialogs_.connects.push_back(Login(kUnreadableUser));
  CMainFrame& frame = MakeFrame();
  // The log lines prove that the login reached the connected stage and was then ended from there,
  // not refused at an earlier step.
  ASSERT_TRUE(WaitFor([&] {
    return Ended(frame) &&
           IsSubsequence(LogRows(frame), {"Connected to Vaulder", "Disconnecting..."});
  })) << ::testing::PrintToString(LogRows(frame));
  EXPECT_FALSE(frame.Central()->IsStarted());
  EXPECT_EQ(frame.windowTitle(), "Vaulder");
  EXPECT_EQ(frame.GetCachedUserOptions(), nullptr);
}

TEST_F(MainFrameServerTest, TheDesktopSessionsEndAsksFirstAndATerminationSignalDoesNot) {
  // The session manager's question answered No: the session ends in order, then the frame
  // closes; the desktop session waits meanwhile.
  dialogs_.connects.push_back(Login("user02"));
  CMainFrame& asked = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(asked); })) << ::testing::PrintToString(Boxes());
  boxes_.SetNextAnswer(QMessageBox::No);
  // False means that the desktop session may not end yet. The closing goes on in the event loop
  // after this returns, hence the waits below.
  EXPECT_FALSE(MayEndDesktopSession(&asked));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().find("Do you want to shut down immediately?"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return Ended(asked) && asked.IsClosing(); }));
  // The server learns of the end separately from the client, so its own record is waited for too.
  EXPECT_TRUE(WaitFor([&] { return !office_->activity("user02")->online; }));
  // With no session open the desktop session may end without a question.
  const size_t questions = Boxes().size();
  EXPECT_TRUE(MayEndDesktopSession(&asked));
  EXPECT_EQ(Boxes().size(), questions);

  // SIGTERM through the program's self-pipe: the question's Yes without asking.
  dialogs_.connects.push_back(Login("user03"));
  CMainFrame& signalled = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(signalled); })) << ::testing::PrintToString(Boxes());
  ASSERT_TRUE(office_->activity("user03")->online);
  TerminationSignals termination;
  // Must succeed before the signal is raised: without a handler SIGTERM would by default end the
  // whole test process.
  ASSERT_TRUE(termination.Install());
  QObject::connect(&termination, &TerminationSignals::Received, &termination,
                   [&](int) { EndFrameSessionBySignal(&signalled); });
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return Ended(signalled) && signalled.IsClosing(); }));
  EXPECT_TRUE(WaitFor([&] { return !office_->activity("user03")->online; }));
  EXPECT_EQ(Boxes().size(), questions);
}

TEST_F(MainFrameServerTest, TheLockoutIsAwayAtTheServerAndTheUnlockBringsThePreviousStatusBack) {
  // The frame with its lockout, tray and commands as the program has them, past its first
  // showing and through a whole online session.
  class NoMail final : public vaulder::MailSender {
   public:
    bool Send(const std::string&, uint16_t, const vaulder::OutgoingMail&, std::string&) override {
      return false;
    }
  } mail;
  RecordingPromptSeam prompts;
  platform::testing::RecordingSound sound;
  // Not shown yet, so that the features are attached before FirstShow. The objects they refer to
  // are declared ahead of them and therefore outlive them.
  CMainFrame& frame = MakeFrame(nullptr, false);
  FrameFeatures features(
      frame, prompts, sound, platform::SystemClock(), mail,
      {[] { return 0; }, [] { return 0; }, [] { return size_t{0}; },
       [](const std::string&, const std::vector<std::string>&) {}, [](uint64_t) {}});
  dialogs_.connects.push_back(Login("user02"));
  frame.FirstShow();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); })) << ::testing::PrintToString(Boxes());
  ASSERT_TRUE(WaitFor([&] { return !frame.IsWaitingForServer() && !frame.IsBusy(); }));
  // A status still waiting at the tail (as the login's "Online" can, behind other work; the
  // server's "Online" may be the last session's) gives way to the one the user picks, which
  // goes to the head: else it would reach the server after it and undo it there.
  frame.ChangeUserStatus("Be Right Back", false);
  frame.OnStatusCommand(32876);  // Busy
  // Nothing queued, nothing running and no reply outstanding. All three are needed, as an action
  // taken from the queue is in none of the waiting entries while it runs.
  const auto idle = [&] {
    return frame.Central()->Queue().IsEmpty() &&
           frame.Central()->Queue().GetCurrentAction() == nullptr && !frame.IsWaitingForServer();
  };
  ASSERT_TRUE(
      WaitFor([&] { return idle() && office_->activity("user02")->status_text == "Busy"; }));
  // Time for a status sent too late to arrive. The check is then made again, because "Busy" could
  // have been seen for a moment and overwritten.
  QTest::qWait(50);
  ASSERT_EQ(office_->activity("user02")->status_text, "Busy");
  ASSERT_EQ(frame.CurrentStatus(), "Busy");

  bool away_at_server = false;
  NextModal unlock([&](QDialog* dialog) {
    // This wait runs an event loop inside the open dialog, which lets the frame send "Away" while
    // it is locked. Waiting after the unlock would be too late, as the status changes back.
    away_at_server = WaitFor([&] { return office_->activity("user02")->status_text == "Away"; });
    auto* lockout = dynamic_cast<LockoutDialog*>(dialog);
    ASSERT_NE(lockout, nullptr);
    EXPECT_TRUE(frame.IsLockedOut());
    lockout->Password()->SetSecureText(office_->passphrase("user02"));
    QTest::mouseClick(lockout->OkButton(), Qt::LeftButton);
  });
  // Blocks until the dialog has closed, so everything noted by `unlock` can be checked directly
  // afterwards.
  features.OnSessionCommand(kIdLockout);
  EXPECT_TRUE(unlock.seen);
  EXPECT_TRUE(away_at_server);
  EXPECT_FALSE(frame.IsLockedOut());
  EXPECT_TRUE(WaitFor([&] { return office_->activity("user02")->status_text == "Busy"; }));
  EXPECT_EQ(frame.CurrentStatus(), "Busy");
  EXPECT_FALSE(frame.IsBusy());
}

TEST_F(MainFrameServerTest, AUserComingOrGoingShowsItsBalloonOnlyWhileItsOptionIsOn) {
  // Looks through all top-level widgets of the process, so a balloon of either frame would count.
  const auto balloon_shown = [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<vaulder_gui::CTaskbarNotifier*>(widget) != nullptr && widget->isVisible()) {
        return true;
      }
    }
    return false;
  };
  dialogs_.connects.push_back(Login("user01"));
  CMainFrame& watching = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(watching); })) << ::testing::PrintToString(Boxes());
  ASSERT_NE(watching.GetCachedUserOptions(), nullptr);
  watching.GetCachedUserOptions()->OnlineUserBalloons = 0;
  dialogs_.connects.push_back(Login("user03"));
  CMainFrame& coming = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(coming); })) << ::testing::PrintToString(Boxes());
  ASSERT_TRUE(WaitFor([&] { return IsSubsequence(LogRows(watching), {"user03 has connected"}); }));
  // The absence of a balloon cannot be waited for, so after the log line it gets 50 ms in which it
  // could still appear.
  QTest::qWait(50);
  EXPECT_FALSE(balloon_shown()) << "option 0: the line only";

  watching.GetCachedUserOptions()->OnlineUserBalloons = 2;
  coming.Disconnect(false);
  ASSERT_TRUE(
      WaitFor([&] { return IsSubsequence(LogRows(watching), {"user03 has disconnected"}); }));
  EXPECT_TRUE(WaitFor(balloon_shown)) << "option 2: shown";
}

TEST_F(MainFrameServerTest, TheSplittersAsTheUserLeftThemComeBackAtTheNextStart) {
  // Earlier tests in the suite share these settings; with the entries removed the first frame
  // starts from its defaults.
  for (const char* entry : {"Column Splitter Ratio", "Row Splitter Ratio"}) {
    (void)settings_->DeleteProfileEntry("Main Window Settings", entry);
  }
  // The tree's part of the inner splitter's width: sizes 45 and 55 give 0.45. Shares are compared
  // because the pixel widths can differ between two starts.
  const auto tree_share = [](CHostView& host) {
    const QList<int> sizes = host.InnerSplitter().sizes();
    return static_cast<double>(sizes.value(0)) / (sizes.value(0) + sizes.value(1));
  };
  const auto upper_share = [](CHostView& host) {
    const QList<int> sizes = host.sizes();
    return static_cast<double>(sizes.value(0)) / (sizes.value(0) + sizes.value(1));
  };
  {
    dialogs_.connects.push_back(Login("user03"));
    CMainFrame& frame = MakeFrame();
    ASSERT_TRUE(WaitFor([&] { return Online(frame); })) << ::testing::PrintToString(Boxes());
    CHostView& host = *frame.HostView();
    // The user drags both bars.
    const QList<int> columns = host.InnerSplitter().sizes();
    const int width = columns.value(0) + columns.value(1);
    // The second part is the remainder, so that rounding loses no pixel: a width of 801 gives 360
    // and 441.
    host.InnerSplitter().setSizes({width * 45 / 100, width - width * 45 / 100});
    // setSizes does not emit the signal that a drag with the mouse does, so it is emitted here.
    // Index 1 is the bar between the first and the second widget.
    emit host.InnerSplitter().splitterMoved(width * 45 / 100, 1);
    const QList<int> rows = host.sizes();
    const int height = rows.value(0) + rows.value(1);
    host.setSizes({height * 55 / 100, height - height * 55 / 100});
    QApplication::processEvents();
    ASSERT_NEAR(tree_share(host), 0.45, 0.02);
    ASSERT_NEAR(upper_share(host), 0.55, 0.02);
    // The frame is destroyed, not just disconnected, so the next one can have the positions only
    // from the settings.
    EndSession(frame);
    frames_.clear();
  }
  // The program starts again on the same settings.
  dialogs_.connects.push_back(Login("user03"));
  CMainFrame& again = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(again); })) << ::testing::PrintToString(Boxes());
  QApplication::processEvents();
  EXPECT_NEAR(tree_share(*again.HostView()), 0.45, 0.03);
  EXPECT_NEAR(upper_share(*again.HostView()), 0.55, 0.03);
  EndSession(again);
  // The frame goes first, so that nothing it may store while closing is left for later tests.
  frames_.clear();
  for (const char* entry : {"Column Splitter Ratio", "Row Splitter Ratio"}) {
    (void)settings_->DeleteProfileEntry("Main Window Settings", entry);
  }
}

TEST_F(MainFrameServerTest, TheUserDirectoryFollowsASecondClientComingAndGoing) {
  // The watching side is the program's frame, with its user directory.
  dialogs_.connects.push_back(Login("user01"));
  MainFrameSetup setup;
  setup.settings = settings_;
  setup.dialogs = &dialogs_;
  platform::testing::RecordingSound sound;
  vaulder_app::testing::NoMailSent mail;
  ProgramFrame::Services services;
  services.sound = &sound;
  services.sender = &mail;
  services.socket_path = (root_ / "directory_socket").string();
  // The frame belongs to the program and not to frames_, so TearDown does not know it and the test
  // must end its session itself. Sound and mail are declared earlier because the services hold
  // plain pointers to them.
  auto program = std::make_unique<ProgramFrame>(std::move(setup), services);
  CMainFrame& watching = program->Frame();
  ASSERT_TRUE(WaitFor([&] { return Online(watching); })) << ::testing::PrintToString(Boxes());
  watching.Central()->SetActiveType(kActiveUsers, 401);
  ASSERT_NE(program->Users().View(), nullptr);
  CUserDirListView& list = *program->Users().View();
  EXPECT_EQ(watching.HostView()->ListPane().TypeView(kActiveUsers), &list);
  ASSERT_EQ(list.RowCount(), 4) << "every user of the office";
  // The row is looked up by name on every read, as the list may be sorted or filled anew between
  // two checks.
  const auto cell = [&](int32_t column) {
    return list.List()->Cells().GetItemText(list.FindRow("user02"), column);
  };
  const auto image = [&] { return list.List()->Cells().GetItemImage(list.FindRow("user02"), 0); };
  const auto date = [&](int32_t column) {
    return list.List()->Cells().GetItemDate(list.FindRow("user02"), column);
  };
  EXPECT_EQ(image(), kUserDirImageOffline);
  EXPECT_EQ(cell(kUserDirStatus), "");
  EXPECT_NE(list.List()->Cells().GetItemImage(list.FindRow("user01"), 0), kUserDirImageOffline)
      << "the user himself, connected";
  EXPECT_EQ(watching.StatusBar()->PaneText(CClientStatusBar::kPaneItemCount).toStdString(),
            "4 users");

  dialogs_.connects.push_back(Login("user02"));
  CMainFrame& coming = MakeFrame();
  ASSERT_TRUE(WaitFor([&] { return Online(coming); })) << ::testing::PrintToString(Boxes());
  // The image is the sign to wait for; the other cells of the row are then read without further
  // waiting.
  ASSERT_TRUE(WaitFor([&] { return image() == kUserDirImageOnline; })) << cell(kUserDirStatus);
  EXPECT_EQ(cell(kUserDirStatus), "Online");
  const int64_t login = date(kUserDirLastLogin);
  EXPECT_GT(login, 0);
  EXPECT_GE(date(kUserDirLastActivity), login);
  // The list made again from the session's users shows the presence the server gave.
  program->Users().RefreshList();
  EXPECT_EQ(cell(kUserDirStatus), "Online");
  EXPECT_EQ(image(), kUserDirImageOnline);

  coming.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return image() == kUserDirImageOffline; }));
  EXPECT_EQ(cell(kUserDirStatus), "");
  // The last activity is cleared when the user leaves, while the login time below stays, so the
  // two columns must not be derived from one another.
  EXPECT_EQ(date(kUserDirLastActivity), 0);
  EXPECT_GE(date(kUserDirLastLogout), login);
  EXPECT_EQ(date(kUserDirLastLogin), login);
  EndSession(watching);
  // Destroyed here, while the recorder for message boxes is still installed and the second
  // client's frame still exists.
  program.reset();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
