// The demo office as scripts/run.sh starts it: vaulder-test-server --demo run as a program,
// its printed users read back, and the main frame made as the program makes it (login-time
// checks over the prompts the program has, lockout, tray, account commands, the inter-office
// socket) logging in as a printed user. The office's printed passphrases satisfy its policy,
// so the login goes online without a question; another instance of this user then finds the
// frame through its socket and is told that it accepts an export. The session ends while a
// document search is under way: the disconnect closes its dialog and stops its worker.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/backup/email_notification_wizard.h"
#include "app/core/email_notification_params.h"
#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/detect_new_files_dialog.h"
#include "app/documents/list/doc_search_worker.h"
#include "app/documents/list/doc_view.h"
#include "app/mail/mail_sender.h"
#include "app/records/options.h"
#include "app/shell/backup/backup_area.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/documents/shell_doc_import.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/frame_features.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/inter_office/inter_office_socket.h"
#include "app/shell/lockout/activity_tracker.h"
#include "app/shell/lockout/inactivity_lockout.h"
#include "app/shell/lockout/lockout_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/program_prompts.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/share_groups_dlg.h"
#include "app/users/user_manager_dlg.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_kinds.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

class NoMail final : public vaulder::MailSender {
 public:
  bool Send(const std::string&, uint16_t, const vaulder::OutgoingMail&, std::string&) override {
    return false;
  }
};

// The connect dialog's OK with the profile the test fills in; warnings recorded.
class DemoDialogs final : public FrameDialogs {
 public:
  int RunConnectDialog(connection_parameters& profile, QWidget*) override {
    if (!fill) return QDialog::Rejected;
    fill(profile);
    fill = nullptr;
    return QDialog::Accepted;
  }
  int ShowWarning(int kind, QWidget*) override {
    warnings.push_back(kind);
    return QDialog::Accepted;
  }
  std::function<void(connection_parameters&)> fill;
  std::vector<int> warnings;
};

// The next line the program printed, within the test's wait.
std::optional<std::string> ReadLine(QProcess& program) {
  QDeadlineTimer deadline(kWaitMs);
  while (!program.canReadLine()) {
    if (deadline.hasExpired() || program.state() != QProcess::Running) return std::nullopt;
    program.waitForReadyRead(100);
  }
  return program.readLine().trimmed().toStdString();
}

// The window title of the first modal dialog of type T that `command` opens; the dialog is
// cancelled. Empty when none opened within the test's wait.
template <class T>
std::string CancelFirstDialog(const std::function<void()>& command) {
  std::string title;
  QTimer poll;
  QDeadlineTimer deadline(kWaitMs);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      poll.stop();
      title = dialog->windowTitle().toStdString();
      dialog->reject();
    } else if (deadline.hasExpired()) {
      poll.stop();
    }
  });
  poll.start(10);
  command();
  return title;
}

// The document search's dialog over `frame`, if one exists.
CDocSearchDialog* SearchDialogOf(QWidget& frame) {
  for (QDialog* dialog : frame.findChildren<QDialog*>()) {
    if (auto* search = dynamic_cast<CDocSearchDialog*>(dialog)) return search;
  }
  return nullptr;
}

class ClientProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vaulder_app::testing::InitializeLogOnce();
    home_ = std::make_unique<vaulder_app::testing::FrameTestHome>(
        fs::temp_directory_path() / ("vaulder_client_program_" + std::to_string(getpid())));
    root_ = home_->root();
    fs::create_directories(root_ / "sockets");
    fs::permissions(root_ / "sockets", fs::perms::owner_all);
    RegisterFrontEndClasses();
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  void TearDown() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    home_.reset();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }

  // The connect dialog's OK for user01 of "orrinvale office" at 127.0.0.1:`port`, its data in
  // a folder of its own below the test's root.
  static void FillProfile(DemoDialogs& dialogs, const fs::path& data, const std::string& port,
                          const std::string& passphrase) {
    fs::create_directories(data);
    dialogs.fill = [=](connection_parameters& profile) {
      profile.user_name = "user01";
      profile.office_name = "Orrinvale Office";
      profile.password = ObfuscatedString(passphrase.c_str());
      profile.use_internet_server = false;
      profile.intranet_server_host = "127.0.0.1";
      profile.server_port = port;
      profile.keep_alive_timeout = "30";
      profile.data_directory = data.string() + "/";
    };
  }
  // The frame as the program makes it, over `dialogs`, its inter-office socket at `socket`.
  std::unique_ptr<ProgramFrame> MakeProgram(DemoDialogs& dialogs, const std::string& socket) {
    MainFrameSetup setup;
    setup.settings = &home_->settings();
    setup.dialogs = &dialogs;
    ProgramFrame::Services services;
    services.sound = &sound_;
    services.sender = &mail_;
    services.socket_path = socket;
    return std::make_unique<ProgramFrame>(std::move(setup), services);
  }

  std::unique_ptr<vaulder_app::testing::FrameTestHome> home_;
  fs::path root_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  platform::testing::RecordingSound sound_;
  NoMail mail_;
};

// A port nothing listens on: bound to learn a free one, then closed.
uint16_t RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

TEST_F(ClientProgramTest, AFailedConnectSaysOnceWhichServerAndWhy) {
  const uint16_t port = RefusedPort();
  ASSERT_NE(port, 0);
  DemoDialogs dialogs;
  FillProfile(dialogs, root_ / "refused", std::to_string(port), "whatever it is");
  const std::unique_ptr<ProgramFrame> program = MakeProgram(
      dialogs, (root_ / "sockets" / (std::string(kInterOfficeSocketName) + "-2")).string());
  CMainFrame& frame = program->Frame();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !Boxes().empty() && frame.GetConnectionState() == kDisconnected &&
               frame.Engine().get_state() == kEngineClosed;
      },
      kWaitMs))
      << ::testing::PrintToString(Boxes());
  // Whatever else arrives from the ended attempt arrives now.
  QTest::qWait(200);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Unable to connect to Vaulder server at 127.0.0.1:" +
                                              std::to_string(port) + ".\n\nConnection refused."});
  // The frame stands inside the screen it opened on.
  const QScreen* screen = frame.screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->availableGeometry().contains(frame.frameGeometry()));
}

TEST_F(ClientProgramTest, TheFrameLogsInToTheDemoOfficeAsAPrintedUser) {
  QProcess server;
  server.setProcessChannelMode(QProcess::SeparateChannels);
  server.start(QStringLiteral(VAULDER_TEST_SERVER_PROGRAM), {QStringLiteral("--demo")});
  ASSERT_TRUE(server.waitForStarted(kWaitMs));
  const std::optional<std::string> port_line = ReadLine(server);
  ASSERT_TRUE(port_line && port_line->rfind("port ", 0) == 0)
      << server.readAllStandardError().toStdString();
  const std::string port = port_line->substr(5);
  std::map<std::string, std::string> passphrases;
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string> line = ReadLine(server);
    ASSERT_TRUE(line.has_value());
    const size_t blank = line->find(' ');
    ASSERT_NE(blank, std::string::npos) << *line;
    passphrases[line->substr(0, blank)] = line->substr(blank + 1);
  }
  ASSERT_EQ(passphrases.size(), 3u);
  ASSERT_EQ(passphrases.count("user01"), 1u);
  EXPECT_NE(passphrases["user01"], "passphrase of user01") << "one the policy accepts";

  DemoDialogs dialogs;
  FillProfile(dialogs, root_ / "data", port, passphrases["user01"]);
  const std::string socket_path =
      (root_ / "sockets" / (std::string(kInterOfficeSocketName) + "-1")).string();
  {
    const std::unique_ptr<ProgramFrame> owned = MakeProgram(dialogs, socket_path);
    ProgramFrame& program = *owned;
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The status request answered too: a transaction in progress refuses a hand-over.
          return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
                 frame.CurrentStatus() == "Online" && !frame.IsWaitingForServer();
        },
        kWaitMs))
        << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState();
    EXPECT_EQ(frame.windowTitle(), "Vaulder - user01 - Orrinvale Office");
    EXPECT_EQ(frame.GetSecurityOfficerLevel(), 0) << "user01 is the office-wide officer";
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());

    // The documents area is the program's: the login started it, its built commands run
    // through the frame's command route, the others stay disabled.
    ShellDocuments& documents = program.Documents();
    ASSERT_TRUE(documents.Interface().IsStarted());
    frame.Central()->SetFilter(102);
    EXPECT_EQ(documents.Interface().GetCurrentFilter(), 102u);
    EXPECT_TRUE(documents.IsCommandEnabled(kNumberDocumentSelectAll));
    frame.Commands()->OnCommand(kIdDocumentSelectAll, false);
    EXPECT_EQ(static_cast<int>(documents.List().GetSelectedIds().size()),
              documents.List().RowCount());
    // The backup runs take the documents area's file step over the backup area's state.
    ASSERT_NE(documents.ImportCommands().Backup(), nullptr);
    ShellBackupArea* backup = program.Backup();
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(static_cast<bool>(backup->Documents().next_file));

    // Import and Import Directory run the create wizard in their modes after the import
    // warning; cancelled, nothing is queued.
    EXPECT_TRUE(documents.IsCommandEnabled(kNumberImport));
    {
      const fs::path folder = root_ / "import";
      fs::create_directories(folder / "Sub");
      std::ofstream(folder / "Sub" / "plan.txt") << "plan";
      const size_t warned = dialogs.warnings.size();
      EXPECT_EQ(
          CancelFirstDialog<CCreateWizDlg>([&] { documents.ImportDirectory(folder.string()); }),
          "Vaulder - Import Directory");
      EXPECT_EQ(CancelFirstDialog<CCreateWizDlg>(
                    [&] { documents.ImportFiles({(folder / "Sub" / "plan.txt").string()}); }),
                "Vaulder - Import Document");
      ASSERT_EQ(dialogs.warnings.size(), warned + 2);
      EXPECT_EQ(dialogs.warnings.back(), vaulder_gui::kWarningImport);
      EXPECT_TRUE(fs::exists(folder / "Sub" / "plan.txt"));
    }
    // Detect New Work Files lists a working file no document stands for; cancelled, the file
    // stays.
    EXPECT_TRUE(documents.IsCommandEnabled(20));
    {
      const fs::path found =
          fs::path(frame.Central()->Folders().GetWorkingFolder(true)) / "Notes" / "found.txt";
      fs::create_directories(found.parent_path());
      std::ofstream(found) << "found";
      EXPECT_EQ(CancelFirstDialog<CDetectNewFilesDialog>(
                    [&frame] { frame.Commands()->OnCommand(kIdDetectNewWorkFiles, false); }),
                "Vaulder - Detect New Work Files");
      EXPECT_TRUE(fs::exists(found));
      fs::remove_all(found.parent_path());
    }

    // The documents pane is the search form above the document list. Search Documents (103)
    // shows the form at its basic height, Advanced gives it its full height, Search
    // fills the filter from the office's documents and the list shows them; Reset empties it,
    // and another filter hides the form again.
    frame.resize(1200, 900);  // room for the form's full height above the list
    QApplication::processEvents();
    CDocView& pane = documents.View();
    EXPECT_EQ(frame.HostView()->ListPane().currentWidget(), &pane);
    EXPECT_EQ(pane.SearchRowHeight(), 0);
    frame.Central()->SetFilter(103);
    ASSERT_EQ(documents.Interface().GetCurrentFilter(), 103u);
    CDocSearchView& form = *pane.Search();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(pane.SearchRowHeight(), form.BasicHeight());
    QTest::mouseClick(form.AdvancedButton(), Qt::LeftButton);
    EXPECT_EQ(pane.SearchRowHeight(), form.FullHeight());
    EXPECT_TRUE(form.UserList()->isVisible());
    const auto members = [&frame](uint32_t filter_id) {
      std::vector<int64_t> ids;
      frame.HostView()->TreePane().GetObjIDsInFilter(filter_id, ids, false);
      std::sort(ids.begin(), ids.end());
      return ids;
    };
    const std::vector<int64_t> all = members(102);
    ASSERT_FALSE(all.empty());
    QTest::mouseClick(form.SearchButton(), Qt::LeftButton);
    const std::vector<int64_t> found = members(103);
    EXPECT_EQ(found, all) << "no criteria: every document not marked for deletion";
    EXPECT_EQ(documents.List().RowCount(), static_cast<int>(found.size()));
    QTest::mouseClick(form.ResetButton(), Qt::LeftButton);
    EXPECT_TRUE(members(103).empty());
    EXPECT_EQ(documents.List().RowCount(), 0);
    frame.Central()->SetFilter(102);
    EXPECT_EQ(pane.SearchRowHeight(), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(documents.List().RowCount(), static_cast<int>(all.size()));

    // Another instance of this user finds the frame by its socket and may hand over to it.
    ASSERT_NE(program.Listener(), nullptr);
    auto asked = std::async(std::launch::async, [&] {
      const std::vector<InterOfficeInstance> found = FindInterOfficeInstances(
          (root_ / "sockets").string(), (root_ / "sockets" / "none").string());
      return found.size() == 1 && found[0].title == "Vaulder - user01 - Orrinvale Office" &&
             AskInterOfficeAccept(found[0].path);
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    EXPECT_TRUE(asked.get());

    // The users area's dialogs open over the frame through the program's prompts, each with
    // the session's users; cancelled, they change nothing.
    const auto run = [&](uint32_t id) {
      return [&frame, id] { frame.Commands()->OnCommand(id, false); };
    };
    EXPECT_EQ(CancelFirstDialog<CUserManagerDlg>(run(kIdUserManager)), "Vaulder - User Manager");
    EXPECT_EQ(CancelFirstDialog<CShareGroupsDlg>(run(kIdShareGroups)), "Vaulder - Share Groups");
    EXPECT_EQ(CancelFirstDialog<CKeySigningDialog>(run(kIdKeySigning)), "Vaulder - Key Signing");

    // The e-mail notification wizard opens over the frame with the session's user and office;
    // Don't Send sends nothing.
    {
      platform::testing::RecordingSound sound;
      ProgramPrompts prompts(sound);
      prompts.SetFrame(&frame);
      EMAIL_NOTIFICATION_PARAMS params;
      params.kind = EMAIL_NOTIFICATION_PARAMS::kMessages;
      params.names = {"Lunch?"};
      params.AddRecipient("user02", "", "user02@example.com", true);
      QString body;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* wizard = dynamic_cast<CEmailNotificationWizard*>(QApplication::activeModalWidget());
        if (wizard == nullptr) return;
        poll.stop();
        wizard->next();
        body = wizard->MessagePage()->BodyEdit()->toPlainText();
        wizard->reject();
      });
      poll.start(10);
      EXPECT_EQ(prompts.EmailNotification(params), 0);
      EXPECT_TRUE(body.startsWith("This is a Vaulder Notification Email.\n\nFrom: user01 ("))
          << body.toStdString();
      EXPECT_TRUE(body.contains("\nOffice: Orrinvale Office\n")) << body.toStdString();
    }
    // Only the create wizard's discard questions of the cancelled imports.
    EXPECT_EQ(Boxes(),
              std::vector<std::string>(2, "Are you sure you want to discard your changes?"));
    EXPECT_TRUE(frame.Central()->Queue().IsEmpty()) << "a cancelled dialog queues nothing";

    // A search under way when the session ends. Its worker is held before the second document
    // (reached before it starts: the dialog starts it once its loop turns, behind what was
    // posted before the click). Meanwhile the dialog is the frame's one popup and the frame is
    // busy: another copy's offer and hand-over are refused, and an inactivity check past the
    // user's minutes locks nothing. The disconnect then closes the dialog and stops the worker,
    // and the program goes on, disconnected.
    ASSERT_GE(all.size(), 2u);
    frame.Central()->SetFilter(103);
    std::atomic<bool> waiting{false}, released_by_stop{false};
    std::atomic<int64_t> last{-1};
    bool checked = false;
    QMetaObject::invokeMethod(
        &frame,
        [&] {
          CDocSearchDialog* dialog = SearchDialogOf(frame);
          ASSERT_NE(dialog, nullptr);
          DocSearchWorker& worker = dialog->Worker();
          ASSERT_FALSE(worker.isRunning() || worker.Finished());
          worker.before_document = [&](int64_t index) {
            last = index;
            if (index != 1) return;
            waiting = true;
            for (int i = 0; i < kWaitMs && !worker.StopRequested(); ++i) QThread::msleep(1);
            released_by_stop = worker.StopRequested();
          };
          ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, kWaitMs));
          EXPECT_EQ(frame.Popups().Count(), 1u);
          EXPECT_TRUE(frame.IsBusy());
          auto offered = std::async(std::launch::async, [&] {
            return std::make_pair(AskInterOfficeAccept(socket_path),
                                  SendInterOfficeHandOver(socket_path, {1, 2, 3}));
          });
          ASSERT_TRUE(QTest::qWaitFor(
              [&] {
                return offered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
              },
              kWaitMs));
          EXPECT_EQ(offered.get(), std::make_pair(false, false));
          // A lockout dialog that should not come is minimised, which leaves the session locked.
          QTimer lockout_watch;
          QObject::connect(&lockout_watch, &QTimer::timeout, [] {
            if (auto* modal = dynamic_cast<LockoutDialog*>(QApplication::activeModalWidget())) {
              modal->done(kLockoutMinimized);
            }
          });
          lockout_watch.start(10);
          COptions& options = *frame.GetCachedUserOptions();
          const auto kept =
              std::make_pair(options.InactivityTimeoutEnabled, options.InactivityMinutes);
          options.InactivityTimeoutEnabled = true;
          options.InactivityMinutes = 1;
          program.Features().Tracker().SetLastActivity(0);
          program.Features().Lockout().CheckInactivity();
          std::tie(options.InactivityTimeoutEnabled, options.InactivityMinutes) = kept;
          EXPECT_FALSE(frame.IsLockedOut());
          checked = true;
          frame.Disconnect(false);
        },
        Qt::QueuedConnection);
    QTest::mouseClick(form.SearchButton(), Qt::LeftButton);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(released_by_stop);
    EXPECT_EQ(last.load(), 1) << "no document after the disconnect";
    EXPECT_EQ(SearchDialogOf(frame), nullptr);
    EXPECT_EQ(frame.Popups().Count(), 0u);
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_FALSE(frame.IsClosing());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return frame.Engine().get_state() == kEngineClosed &&
                 frame.GetConnectionState() == kDisconnected;
        },
        kWaitMs));
    EXPECT_EQ(frame.windowTitle(), "Vaulder");
  }
  EXPECT_FALSE(fs::exists(socket_path)) << "the socket's name goes with the frame";
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(kWaitMs));
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
