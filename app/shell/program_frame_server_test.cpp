// What a newcomer meets in the program's frame against the in-process test server (one office
// and server for the suite; user02's session holds it), user01 logging in through a
// ProgramFrame as the program makes it for each case:
// - however the session ends (System > Disconnect, a disconnect whose new work file is
//   ignored, a lockout and its unlock before the disconnect, the server dropping the
//   connection, an offline session's disconnect), the System menu and the toolbar offer
//   Connect again and neither Disconnect nor Lockout;
// - the User Manager opened from the System menu shows a user added in it at once, selected;
// - a status change moves the user's own Last Activity in the Users list to the time the
//   server stamped it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/internal_command.h"
#include "app/documents/create/detect_new_files_dialog.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/session_folders.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/commands/frame_menus.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/lockout/lockout_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/users/users_area.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_session.h"
#include "app/users/user_details_dlg.h"
#include "app/users/user_dir_list_view.h"
#include "app/users/user_manager_dlg.h"
#include "app/users/users_tree_ctrl.h"
#include "app/users/users_tree_model.h"
#include "engine/messages/presence_messages.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/menus/zr_menu.h"
#include "gui_components/secure_edit/secure_edit_ex.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;
constexpr char kUser[] = "user01";

// Runs `act` on every modal window of type `T` that opens while it lives, polling every 10 ms
// (the program's windows run nested event loops, in which the poll goes on).
template <class T>
class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::function<void(T&)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (modal == nullptr || modal->property("answered").toBool()) return;
      modal->setProperty("answered", true);
      QPointer<QWidget> guarded(modal);
      // From a timer of its own: what the answer opens is answered by this poll too.
      QTimer::singleShot(0, modal, [this, guarded] {
        if (guarded != nullptr) {
          ++answered;
          act_(*dynamic_cast<T*>(guarded.data()));
        }
      });
    });
    timer_.start(10);
  }
  int answered = 0;

 private:
  std::function<void(T&)> act_;
  QTimer timer_;
};

class ProgramFrameServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_program_frame_test_" + std::to_string(getpid())));
    RegisterFrontEndClasses();
    LoggedInEngineOptions options;
    options.office.user_count = 3;
    options.office.object_count = 2;
    vaulder::test_server::use_client_records(options.office.makers, 0);
    vaulder::test_server::use_client_passphrases(options.office);
    options.user = "user02";
    options.folder = "vaulder_program_frame_b";
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    b_ = new LoggedInEngine(std::move(options));
    ASSERT_EQ(b_->failure(), "");
  }
  static void TearDownTestSuite() {
    delete b_;
    b_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

 protected:
  void SetUp() override { vaulder_gui::SetMessageBoxes(&boxes_); }
  void TearDown() override {
    session_.reset();
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // user01's program with its data in a folder named after the test and `name`, online (or
  // in its offline session) with the login's work done.
  CMainFrame& LogIn(const std::string& name, bool offline = false) {
    const fs::path data =
        home_->root() /
        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + name);
    session_.reset();
    session_ = std::make_unique<ProgramSession>(*home_, *b_, kUser, data, nullptr, offline);
    const bool ready =
        offline ? session_->WaitForOffline(kWaitMs) : session_->WaitForLogin(kWaitMs);
    EXPECT_TRUE(ready) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(WaitFor([this] { return Idle(session_->Frame()); }));
    return session_->Frame();
  }

  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  // Nothing outstanding: no action queued or running, no request unanswered.
  static bool Idle(CMainFrame& frame) {
    return frame.Central() != nullptr && frame.Central()->Queue().IsEmpty() &&
           frame.Central()->Queue().GetCurrentAction() == nullptr && !frame.IsWaitingForServer();
  }
  static bool Ended(CMainFrame& frame) {
    return frame.GetConnectionState() == kDisconnected &&
           frame.Engine().get_state() == kEngineClosed && !frame.IsWaitingForServer();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }

  // The item of command `id` in one of the menu bar's menus (not a submenu) chosen, as a click
  // on it does.
  static void Choose(CMainFrame& frame, uint32_t id) {
    QAction* item = FrameMenus::FindAction(frame.Commands()->Menus().Menu().Menu(), id);
    ASSERT_NE(item, nullptr) << id;
    ASSERT_TRUE(item->isEnabled()) << id;
    item->trigger();
  }

  // What the System menu offers as it opens, and the toolbar's buttons of the same commands
  // once the frame's messages are handled: "<command> <menu> <toolbar>", the toolbar "-" for
  // a command it does not show.
  static std::vector<std::string> SessionCommands(CMainFrame& frame) {
    QCoreApplication::processEvents();
    QMenu* system = frame.menuBar()->actions().front()->menu();
    emit system->aboutToShow();
    std::map<uint32_t, std::string> toolbar;
    for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
      for (QAction* button : bar->actions()) {
        toolbar[button->data().toUInt()] = button->isEnabled() ? "on" : "off";
      }
    }
    std::vector<std::string> out;
    for (const auto& [id, name] : std::vector<std::pair<uint32_t, std::string>>{
             {kIdConnect, "Connect"}, {kIdDisconnect, "Disconnect"}, {kIdLockout, "Lockout"}}) {
      QAction* item = FrameMenus::FindAction(system, id);
      const auto button = toolbar.find(id);
      out.push_back(name + " " + (item != nullptr && item->isEnabled() ? "on" : "off") + " " +
                    (button != toolbar.end() ? button->second : "-"));
    }
    return out;
  }

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::unique_ptr<ProgramSession> session_;
};

FrameTestHome* ProgramFrameServerTest::home_ = nullptr;
LoggedInEngine* ProgramFrameServerTest::b_ = nullptr;

TEST_F(ProgramFrameServerTest, EverySessionEndOffersConnectAgainAndNothingOfTheSession) {
  const std::string password = [] {
    const ObfuscatedString passphrase = b_->office().passphrase(kUser);
    std::string text;
    for (int32_t k = 0; k < passphrase.GetLength(); ++k) text += passphrase.GetAt(k);
    return text;
  }();
  const struct {
    const char* how;
    bool offline;
    std::function<void(CMainFrame&)> end;
  } rows[] = {
      {"System > Disconnect", false, [](CMainFrame& frame) { Choose(frame, kIdDisconnect); }},
      {"Disconnect, the new work file ignored", false,
       [this](CMainFrame& frame) {
         const std::string working = frame.Central()->Folders().GetWorkingFolder(true);
         ASSERT_FALSE(working.empty());
         const fs::path file = fs::path(working) / "left behind.txt";
         std::ofstream(file) << "a file no document stands for";
         // Ignore, and Yes to deleting the file.
         boxes_.SetNextAnswer(QMessageBox::Yes);
         ModalAnswerer<CDetectNewFilesDialog> ignore(
             [](CDetectNewFilesDialog& dialog) { dialog.IgnoreButton()->click(); });
         Choose(frame, kIdDisconnect);
         ASSERT_TRUE(WaitFor([&] { return ignore.answered == 1 && Ended(frame); }))
             << ignore.answered << ::testing::PrintToString(Boxes());
         EXPECT_EQ(Boxes().back(),
                   "This will result in the new files being deleted.\nDo you wish to continue?");
       }},
      {"Lockout, unlocked, then System > Disconnect", false,
       [&password](CMainFrame& frame) {
         ModalAnswerer<LockoutDialog> unlock([&password](LockoutDialog& dialog) {
           dialog.Password()->SetSecureText(ObfuscatedString(password.c_str()));
           dialog.OkButton()->click();
         });
         Choose(frame, kIdLockout);
         ASSERT_TRUE(WaitFor([&] { return unlock.answered == 1 && !frame.IsLockedOut(); }));
         ASSERT_TRUE(WaitFor([&] { return Idle(frame); }));
         EXPECT_EQ(
             SessionCommands(frame),
             (std::vector<std::string>{"Connect off off", "Disconnect on on", "Lockout on -"}));
         Choose(frame, kIdDisconnect);
       }},
      {"the server drops the connection", false,
       [](CMainFrame& frame) {
         b_->server()->drop_next(msg_cr_change_user_status::kType);
         frame.ChangeUserStatus("Away", false);
       }},
      {"System > Disconnect of the offline session", true,
       [](CMainFrame& frame) { Choose(frame, kIdDisconnect); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    const std::string folder = std::to_string(&row - rows);
    if (row.offline) {
      // An offline session opens the database an online one left.
      LogIn(folder);
      ASSERT_TRUE(session_->End(kWaitMs));
    }
    CMainFrame& frame = LogIn(folder, row.offline);
    EXPECT_EQ(SessionCommands(frame),
              (std::vector<std::string>{"Connect off off", "Disconnect on on", "Lockout on -"}));
    row.end(frame);
    ASSERT_TRUE(WaitFor([&] { return Ended(frame); }))
        << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState()
        << " engine " << frame.Engine().get_state() << " waiting " << frame.IsWaitingForServer()
        << " queued " << frame.Central()->Queue().IsEmpty() << " current "
        << (frame.Central()->Queue().GetCurrentAction() != nullptr
                ? frame.Central()->Queue().GetCurrentAction()->type
                : -1)
        << " head "
        << (frame.Central()->Queue().IsEmpty() ? -1 : frame.Central()->Queue().GetHead()->type)
        << " pane " << frame.StatusBar()->PaneText(CClientStatusBar::kPaneConnection).toStdString()
        << " " << frame.StatusBar()->PaneText(CClientStatusBar::kPaneMessage).toStdString() << " "
        << ::testing::PrintToString(SessionCommands(frame));
    EXPECT_EQ(SessionCommands(frame),
              (std::vector<std::string>{"Connect on on", "Disconnect off off", "Lockout off -"}));
    EXPECT_EQ(frame.StatusBar()->PaneText(CClientStatusBar::kPaneConnection), "Disconnected");
    EXPECT_EQ(frame.windowTitle(), "Vaulder");
  }
}

// New User in the User Manager, over the office's root: the row is in the tree view as soon as
// the details are OK, in view and selected, and Edit and Delete act on it.
TEST_F(ProgramFrameServerTest, AUserAddedInTheUserManagerIsShownAndSelectedAtOnce) {
  CMainFrame& frame = LogIn("");
  bool checked = false;
  ModalAnswerer<CUserManagerDetailsDlg> details([](CUserManagerDetailsDlg& dialog) {
    dialog.UserName()->setText("newcomer");
    dialog.FullName()->setText("New Comer");
    dialog.Email()->setText("newcomer@orrinvale.example");
    dialog.accept();
  });
  ModalAnswerer<CUserManagerDlg> manager([&](CUserManagerDlg& dialog) {
    CUsersTreeCtrl& view = *dialog.Tree();
    UsersTreeNode* root = view.tree().root();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(view.SelectNode(root));
    view.collapse(view.model()->index(0, 0));
    const int rows = view.model()->rowCount(view.model()->index(0, 0));
    dialog.OnNewUser();
    ASSERT_EQ(details.answered, 1);
    UsersTreeNode* added = view.tree().FindUserNode("newcomer");
    ASSERT_NE(added, nullptr);
    const QModelIndex index = static_cast<UsersTreeModel*>(view.model())->IndexOf(added);
    EXPECT_EQ(view.model()->rowCount(view.model()->index(0, 0)), rows + 1);
    EXPECT_EQ(view.SelectedNode(), added);
    EXPECT_EQ(view.currentIndex(), index);
    // Shown: its parent open, its row laid out inside the view and found there by a click.
    EXPECT_TRUE(view.isExpanded(index.parent()));
    const QRect row = view.visualRect(index);
    EXPECT_TRUE(row.isValid());
    EXPECT_TRUE(view.viewport()->rect().intersects(row));
    EXPECT_EQ(view.indexAt(row.center()), index);
    EXPECT_EQ(view.model()->data(index).toString(), "newcomer");
    checked = true;
    // Cancel, and Yes to discarding the change.
    boxes_.SetNextAnswer(QMessageBox::Yes);
    dialog.reject();
  });
  Choose(frame, kIdUserManager);
  ASSERT_TRUE(WaitFor([&] { return manager.answered == 1 && checked; }));
}

// The Users list's Last Activity of the user itself: the login's time, then, after a status
// change from the System menu, the time the server stamped the change.
TEST_F(ProgramFrameServerTest, ADifferentStatusMovesTheUsersOwnLastActivity) {
  CMainFrame& frame = LogIn("");
  ProgramFrame& program = session_->Program();
  frame.Central()->SetActiveType(kActiveUsers, 401);
  ASSERT_NE(program.Users().View(), nullptr);
  CUserDirListView& list = *program.Users().View();
  const auto cell = [&](int32_t column) {
    return list.List()->Cells().GetItemText(list.FindRow(kUser), column);
  };
  const auto date = [&](int32_t column) {
    return list.List()->Cells().GetItemDate(list.FindRow(kUser), column);
  };
  ASSERT_TRUE(WaitFor([&] { return cell(kUserDirStatus) == "Online"; })) << cell(kUserDirStatus);
  const int64_t login = date(kUserDirLastLogin);
  EXPECT_EQ(login, vaulder::test_peer::office::kServerTime);
  EXPECT_EQ(date(kUserDirLastActivity), login);

  const int64_t later = login + 3600;
  b_->office().set_fixed_time(later);
  // The status submenu's item, as the menu hands it to the frame's commands.
  frame.Commands()->OnCommand(kIdStatusBusy, false);
  const bool moved = WaitFor([&] { return cell(kUserDirStatus) == "Busy"; });
  b_->office().set_fixed_time(vaulder::test_peer::office::kServerTime);
  ASSERT_TRUE(moved) << cell(kUserDirStatus);
  EXPECT_EQ(date(kUserDirLastActivity), later);
  EXPECT_EQ(date(kUserDirLastLogin), login);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
