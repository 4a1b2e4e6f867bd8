// The command sweep: the program's frame as the program makes it (ProgramFrame with its own
// prompts and login-time checks) logged in to the in-process test server as the office's
// security officer (user01), with documents in folders (content user02 uploaded), messages, a
// chat with a second member (user02, a client of its own) and the office's other members. Every
// item of the menu bar and the toolbar, and every context menu the frame offers (each list's,
// the folder tree's, and the users trees' of the dialogs it opens), is triggered through its
// real QAction where it is enabled; whatever window opens is answered by its class: cancelled,
// or (the lockout) answered with the password, after every Help button in it was pressed. The
// sweep fails on a log line
// saying that something is not available, has no handler or is not in this build; on an
// enabled command that opens no window, queues nothing, hands nothing to the desktop and
// changes no state; on a command that ends in a box telling of a failure; on a Help button
// that asks nobody; and on a hook of the frame or its lists left unset. It prints every command
// it ran with what it did.
//
// The suite's other cases run behaviours of the program that its tests once reached only
// through a seam the program did not set, each through the same frame and server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QWizard>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backup/backup_list_view.h"
#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/internal_command.h"
#include "app/documents/doc_interface.h"
#include "app/documents/list/doc_list_view.h"
#include "app/documents/session/doc_session_end.h"
#include "app/mail/simple_mapi.h"
#include "app/mail/testing/recording_xdg_email.h"
#include "app/messages/chat_interface.h"
#include "app/messages/msg_list_view.h"
#include "app/messages/msg_main_frame.h"
#include "app/records/doc_state.h"
#include "app/records/message.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/account/edit_user_details_dlg.h"
#include "app/shell/account/new_user_mail.h"
#include "app/shell/account/new_user_passwords_dlg.h"
#include "app/shell/backup/backup_area.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/connection/version_dialogs.h"
#include "app/shell/documents/shell_doc_commands.h"
#include "app/shell/documents/shell_doc_edits.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/lockout/lockout_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/messages/chat_area.h"
#include "app/shell/messages/messages_area.h"
#include "app/shell/program_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/shell/users/users_area.h"
#include "app/testing/command_sweep.h"
#include "app/testing/documents_server.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/port_chat_central.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_chat_seams.h"
#include "app/testing/recording_desktop.h"
#include "app/users/dialog_controls.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/recovery_account_agent.h"
#include "app/users/recovery_account_coordinator.h"
#include "app/users/recovery_target_page.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_user_wizard.h"
#include "app/users/user_details_dlg.h"
#include "app/users/user_manager_dlg.h"
#include "app/users/users_tree.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/list/cipher_list_view.h"
#include "gui_components/secure_edit/secure_edit_ex.h"
#include "gui_components/warnings/warning_dialog.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

constexpr int kWaitMs = 60000;
constexpr int32_t kDocuments = 4;
constexpr size_t kContentSize = 70000;

class ProgramCommandSweepTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_command_sweep_" + std::to_string(getpid())));
    fs::create_directories(home_->root() / "sockets");
    RegisterFrontEndClasses();
    LoggedInEngineOptions options;
    options.office.user_count = 3;
    options.office.object_count = kDocuments;
    vaulder::test_server::use_client_records(options.office.makers, options.office.level);
    // Password reset and account recovery are the user's choice: their commands are on, and
    // no login is forced through them.
    options.office.makers.office_options = [](const std::string& office_name) {
      auto policy = vaulder::test_server::client_records_policy(office_name, 0);
      policy->ForcePasswordUpgrade = false;
      policy->PasswordResetMode = 2;
      policy->AccountRecoveryMode = 2;
      policy->RecoveryThreshold = 1;
      policy->RecoveryAgentCount = 2;
      policy->Changed = false;
      return std::unique_ptr<vaulder_serialized_object>(std::move(policy));
    };
    // user03 has chosen his agents, both of whom must take part: the coordinator (user01, his
    // own split at hand) and user02, who has not answered yet and is asked by message.
    options.office.members["user03"].account_recovery_agents = {"user02", "user01"};
    options.office.members["user03"].account_recovery_threshold = 2;
    options.user = "user02";
    options.folder = "vaulder_command_sweep_b";
    // The suite's sessions stay up however long a case takes.
    options.server.send_keep_alives = true;
    options.callbacks = [](vaulder_client_callbacks& c) {
      UseFrontEndClasses(c);
      // user02's client holds the documents before any frame gives the application's unique-id
      // callback its hooks: their unique ids derived as the office derives them.
      vaulder_client_callbacks records;
      vaulder::test_server::use_client_records(records);
      c.unique_id = records.unique_id;
      c.chat_class = [] { return static_cast<uint32_t>(kTagChatMessage); };
    };
    b_ = new LoggedInEngine(std::move(options));
    ASSERT_EQ(b_->failure(), "");
    // The office's own versions hold nothing a client could rebuild: user02 uploads a complete
    // version of every document but the last (whose newest version waits for its upload), so
    // that the commands that write a document out have content. A version's bytes follow its
    // object's earlier ones, which user02's client fetches first.
    for (uint64_t id = 1; id < kDocuments; ++id) {
      ASSERT_TRUE(FetchContent(b_->engine(), b_->recorder(), id)) << id;
      uint32_t version = 0;
      ASSERT_TRUE(
          UploadDocument(*b_, id, vaulder::stream_testing::RandomBytes(kContentSize, id), version));
    }
    b_central_ = new PortChatCentral(b_->engine(), b_->recorder(), "user02");
    b_dialogs_ = new RecordingChatDialogs;
    b_filer_ = new RecordingChatLogFiler;
    b_chat_ = new CChatInterface(*b_central_, b_->engine(), b_->engine(), *b_dialogs_, *b_filer_);
    b_central_->SetInterface(b_chat_);
    ASSERT_TRUE(b_chat_->Start());
  }
  static void TearDownTestSuite() {
    delete b_chat_;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete b_filer_;
    delete b_dialogs_;
    delete b_central_;
    delete b_;
    delete home_;
  }

 protected:
  void SetUp() override {
    password_ = b_->office().passphrase(user_);
    dialogs_.answer = [this](connection_parameters& profile) {
      // user01's data below the case's name, another member's beside it.
      const std::string folder =
          (home_->root() / (::testing::UnitTest::GetInstance()->current_test_info()->name() +
                            (user_ == "user01" ? "" : "-" + user_)))
              .string() +
          "/";
      fs::create_directories(folder);
      profile.user_name = user_;
      profile.office_name = b_->office().name();
      profile.password = password_;
      profile.use_internet_server = false;
      profile.intranet_server_host = "127.0.0.1";
      profile.server_port = std::to_string(b_->server()->port());
      profile.keep_alive_timeout = "30";
      profile.data_directory = folder;
    };
  }
  void TearDown() override { EndProgram(); }

  // The program's session ended and the program closed.
  void EndProgram() {
    if (program_ == nullptr) return;
    CMainFrame& frame = program_->Frame();
    if (frame.Engine().is_online_session() || frame.Engine().is_offline_session()) {
      frame.Disconnect(false);
    }
    EXPECT_TRUE(WaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }));
    program_.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // user01's frame as the program makes it (its own prompts and login-time checks), logged in.
  CMainFrame& LogIn() {
    CMainFrame& frame = MakeProgram("frame");
    EXPECT_TRUE(WaitFor([&] { return Idle(frame) && frame.CurrentStatus() == "Online"; }));
    return frame;
  }

  // The program closed, then made again for `user` with `password`, logged in.
  CMainFrame& LogInAs(const std::string& user, const ObfuscatedString& password) {
    EndProgram();
    user_ = user;
    password_ = password;
    CMainFrame& frame = MakeProgram(user.c_str());
    EXPECT_TRUE(WaitFor([&] { return Idle(frame) && frame.CurrentStatus() == "Online"; })) << user;
    return frame;
  }

  // The member's frame as the program makes it (user01's unless LogInAs chose another),
  // connecting.
  CMainFrame& MakeProgram(const char* socket) {
    MainFrameSetup setup;
    setup.settings = &home_->settings();
    setup.dialogs = &dialogs_;
    ProgramFrame::Services services;
    services.sound = &sound_;
    services.sender = &mail_;
    services.socket_path = (home_->root() / "sockets" / socket).string();
    program_ = std::make_unique<ProgramFrame>(std::move(setup), services);
    return program_->Frame();
  }

  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  // Nothing outstanding: no window or menu up, no request or action waiting.
  static bool Idle(CMainFrame& frame) {
    CCentralInterface* central = frame.Central();
    return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
           !frame.IsWaitingForServer() && !frame.IsBusy() && central != nullptr &&
           central->Queue().IsEmpty() && central->Queue().GetCurrentAction() == nullptr &&
           QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr;
  }
  static size_t Requests() {
    size_t count = 0;
    for (const auto& connection : b_->server()->received_types()) count += connection.size();
    return count;
  }

  // user02 opens a chat with user01; true once the frame's window of it opened.
  bool OpenChatFromB() {
    b_dialogs_->pick = {"user01"};
    const size_t before = b_chat_->GetStateObject().FrameCount();
    b_chat_->StartNewChat(nullptr);
    if (b_central_->Pump() != std::vector<int32_t>{vaulder::kEventRequestSucceeded}) return false;
    if (b_chat_->GetStateObject().FrameCount() != before + 1) return false;
    uint64_t chat_id = 0;
    for (const auto& [id, window] : b_chat_->GetStateObject().Frames()) {
      chat_id = std::max(chat_id, id);
    }
    CChatInterface& chat = program_->Chat()->Interface();
    return WaitFor([&] { return chat.FindChatFrame(chat_id) != nullptr; });
  }

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  static PortChatCentral* b_central_;
  static RecordingChatDialogs* b_dialogs_;
  static RecordingChatLogFiler* b_filer_;
  static CChatInterface* b_chat_;

  // The member the connect dialog names, and his password.
  std::string user_ = "user01";
  ObfuscatedString password_;
  AnsweredFrameDialogs dialogs_;
  platform::testing::RecordingSound sound_;
  NoMailSent mail_;
  std::unique_ptr<ProgramFrame> program_;
};

FrameTestHome* ProgramCommandSweepTest::home_ = nullptr;
LoggedInEngine* ProgramCommandSweepTest::b_ = nullptr;
PortChatCentral* ProgramCommandSweepTest::b_central_ = nullptr;
RecordingChatDialogs* ProgramCommandSweepTest::b_dialogs_ = nullptr;
RecordingChatLogFiler* ProgramCommandSweepTest::b_filer_ = nullptr;
CChatInterface* ProgramCommandSweepTest::b_chat_ = nullptr;

// What the frame's parts must have registered once the program is made and first shown (what
// the frame hands on to its parts, it takes at its construction).
strings UnsetHooks(ProgramFrame& program) {
  CMainFrame& f = program.Frame();
  strings unset;
  const auto need = [&unset](bool set, const char* name) {
    if (!set) unset.push_back(name);
  };
  // Every part's results and notifications have their receiver in the central interface.
  for (const std::string& part : f.Central()->Results().Missing()) {
    need(false, ("results of " + part).c_str());
  }
  const FrameCommandTargets& targets = f.Commands()->Targets();
  need(targets.documents != nullptr, "commands documents");
  need(targets.messages != nullptr, "commands messages");
  need(targets.backup != nullptr, "commands backup");
  need(targets.users != nullptr, "commands users");
  need(targets.chat != nullptr, "commands chat");
  // The lists.
  CHostListView& lists = f.HostView()->ListPane();
  if (auto* documents = dynamic_cast<CDocListView*>(lists.TypeView(kActiveDocuments))) {
    const DocListActions& a = documents->Actions();
    need(static_cast<bool>(a.click_tasks), "document list click_tasks");
    need(static_cast<bool>(a.click_notes), "document list click_notes");
    need(static_cast<bool>(a.flag), "document list flag");
    need(static_cast<bool>(a.click_share_list), "document list click_share_list");
    need(static_cast<bool>(a.lock_information), "document list lock_information");
    need(static_cast<bool>(a.double_click), "document list double_click");
    need(static_cast<bool>(a.selection_changed), "document list selection_changed");
    need(static_cast<bool>(a.current_user), "document list current_user");
    need(static_cast<bool>(a.properties_enabled), "document list properties_enabled");
    need(static_cast<bool>(a.may_rename), "document list may_rename");
    need(static_cast<bool>(a.open_properties), "document list open_properties");
    need(static_cast<bool>(a.drop_folder), "document list drop_folder");
    need(static_cast<bool>(a.desktop_drag), "document list desktop_drag");
    need(static_cast<bool>(a.move_documents), "document list move_documents");
    need(static_cast<bool>(a.context_menu), "document list context_menu");
  } else {
    unset.push_back("document list");
  }
  if (CMsgListView* messages = program.Messages()->List()) {
    need(static_cast<bool>(messages->on_preview), "message list on_preview");
    need(static_cast<bool>(messages->on_context_menu), "message list on_context_menu");
  } else {
    unset.push_back("message list");
  }
  if (auto* backup = dynamic_cast<CBackupListView*>(lists.TypeView(kActiveBackupJobs))) {
    need(static_cast<bool>(backup->context_menu), "backup list context_menu");
  } else {
    unset.push_back("backup list");
  }
  need(program.Users().View() != nullptr, "user list");
  // What joins the areas to each other.
  ShellDocuments& documents = program.Documents();
  need(static_cast<bool>(documents.LockCommands().email_wizard), "documents email_wizard");
  need(static_cast<bool>(documents.Operations().messages), "documents messages");
  need(static_cast<bool>(documents.Edits().SessionEnd().resume_backup), "documents resume_backup");
  need(program.Backup() != nullptr && static_cast<bool>(program.Backup()->Documents().next_file),
       "backup next_file");
  need(static_cast<bool>(f.HostView()->TreePane().exec_menu), "filter tree exec_menu");
  return unset;
}

TEST_F(ProgramCommandSweepTest, EveryEnabledCommandOfTheFrameDoesSomething) {
  const vaulder::test_support::log_capture log;
  // The comparison program of the user's options (Compare Changes) is the desktop's too.
  const std::string compare = COptions::kDefaultCompareCommand;
  RecordingDesktop desktop({compare.substr(0, compare.find(' '))});
  WindowAnswerer answerer(b_->office().passphrase("user01"), desktop);
  answerer.tree_user = "user02";
  CMainFrame& frame = LogIn();
  ASSERT_TRUE(Idle(frame));
  EXPECT_EQ(UnsetHooks(*program_), strings{});

  // A chat with the second member, and messages in the inbox and the sent filter.
  ASSERT_TRUE(OpenChatFromB());
  CCentralInterface& central = *frame.Central();
  // Two welcome messages (so that Select All has rows to add).
  for (int i = 0; i < 2; ++i) {
    auto welcome = std::make_unique<Action>();
    welcome->type = kActionWelcomeMessage;
    ASSERT_TRUE(central.EnqueueAction(std::move(welcome), true));
  }
  central.PostPumpActions();
  ASSERT_TRUE(WaitFor([&] {
    std::vector<int64_t> inbox;
    frame.HostView()->TreePane().GetObjIDsInFilter(201, inbox, false);
    return Idle(frame) && inbox.size() >= 2;
  }));
  // A document viewed: its read-only work file is there for the commands that clear them.
  central.SetActiveType(kActiveDocuments, 102);
  vaulder_gui::CCipherListView* documents = frame.HostView()->ListPane().TypeView(kActiveDocuments);
  ASSERT_GT(documents->List()->model()->rowCount(), 1);
  documents->List()->selectionModel()->select(
      documents->List()->model()->index(1, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  frame.Commands()->OnCommand(kIdViewDocument, false);
  ASSERT_TRUE(WaitFor([&] { return Idle(frame); }));

  Sweep sweep(*program_, answerer, desktop, [] { return Requests(); });
  // The commands that end the session run last.
  const std::set<uint32_t> last = {kIdConnect, kIdDisconnect, kIdAppExit};
  // Work with Latest Version leaves a checked-out copy alone and keeps a current one: on a
  // document whose copy is either, it has nothing to do.
  sweep.nothing_to_do = [this](uint32_t id) -> std::string {
    if (id != kIdWorkWithLatestVersion) return {};
    CDocInterface& documents = program_->Documents().Interface();
    std::string reason;
    for (const int64_t selected : program_->Documents().List().GetSelectedIds()) {
      std::string file;
      int32_t version = 0;
      bool locked = false;
      if (!documents.GetStateObject().GetWorkInfo(static_cast<uint64_t>(selected), file, version,
                                                  locked)) {
        return {};
      }
      vaulder_object_info info;
      if (!program_->Frame().Engine().get_object_info(static_cast<uint64_t>(selected),
                                                      vaulder_object_info::kVersionSummary, info)) {
        return {};
      }
      if (!locked && static_cast<uint32_t>(version) != info.get_last_complete_version_id()) {
        return {};
      }
      reason = locked ? "its copy is checked out" : "its copy is current";
    }
    return reason;
  };
  // Clear All Work Files runs while the viewed copy is there, then Work with Latest Version on
  // the first document, which has no copy yet.
  sweep.Show(kActiveDocuments, 102);
  EXPECT_TRUE(sweep.Command(kIdClearAllWorkFiles));
  EXPECT_TRUE(sweep.Command(kIdWorkWithLatestVersion));

  // Documents: All Documents with its first document selected, then its list's and the
  // folder tree's menus.
  sweep.Show(kActiveDocuments, 102);
  sweep.MenuBarAndToolBar(last);
  CHostListView& lists = frame.HostView()->ListPane();
  sweep.ContextMenu("Document list menu",
                    [&] { SendContextMenuKey(lists.TypeView(kActiveDocuments)->List()); });
  // The folder's commands act on the folder while the tree has the focus, as after a right click.
  sweep.ContextMenu("Folder menu", [&] {
    QTreeView& tree = frame.HostView()->TreePane().Tree();
    if (SelectTreeItem(frame, QStringLiteral("Shared"))) {
      frame.activateWindow();
      tree.setFocus(Qt::MouseFocusReason);
      SendContextMenuKey(&tree);
    }
  });
  // Messages: the inbox with its first message selected.
  sweep.Show(kActiveMessages, 201);
  sweep.MenuBarAndToolBar(last);
  sweep.ContextMenu("Message list menu",
                    [&] { SendContextMenuKey(lists.TypeView(kActiveMessages)->List()); });
  // Users: the office's members with the first one selected.
  sweep.Show(kActiveUsers, 401);
  sweep.MenuBarAndToolBar(last);
  sweep.ContextMenu("User list menu",
                    [&] { SendContextMenuKey(lists.TypeView(kActiveUsers)->List()); });
  // Backup jobs.
  sweep.Show(kActiveBackupJobs, 301);
  sweep.MenuBarAndToolBar(last);
  sweep.ContextMenu("Backup list menu",
                    [&] { SendContextMenuKey(lists.TypeView(kActiveBackupJobs)->List()); });
  // The session's end (asked, and declined), and Connect once the session has ended.
  sweep.Show(kActiveDocuments, 102);
  EXPECT_TRUE(sweep.Command(kIdDisconnect));
  EXPECT_TRUE(sweep.Command(kIdAppExit));
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] {
    return frame.GetConnectionState() == kDisconnected &&
           frame.Engine().get_state() == kEngineClosed && !frame.IsWaitingForServer();
  }));
  EXPECT_TRUE(sweep.Command(kIdConnect));
  ASSERT_TRUE(WaitFor([&] { return Idle(frame) && frame.CurrentStatus() == "Online"; }));

  std::string listing;
  for (const Ran& r : sweep.ran) listing += "  " + r.name + ": " + r.did + "\n";
  for (const std::string& line : answerer.tree_commands) listing += "  " + line + "\n";
  std::printf("The command sweep ran %zu commands of the frame and %zu of the users trees:\n%s",
              sweep.ran.size(), answerer.tree_commands.size(), listing.c_str());
  std::printf("Menus offered: %s\nUsers trees' menus: %s\n",
              ::testing::PrintToString(sweep.menus_seen).c_str(),
              ::testing::PrintToString(answerer.tree_menus).c_str());

  // The suite makes no backup job (the backup suite makes and runs one): Select All on the
  // empty job list has nothing to select.
  if (lists.TypeView(kActiveBackupJobs)->List()->Cells().RowCount() == 0) {
    std::erase(sweep.no_effect, std::string("Backup > Select All"));
  }
  EXPECT_EQ(sweep.no_effect, strings{}) << "enabled, and did nothing";
  EXPECT_EQ(sweep.failed, strings{}) << "commands that ended in a failure box";
  // The commands that write a document's content out reach their work with it: the archive
  // wizard, the mail program with the file attached, the copy wizard, the comparison program,
  // and the copy on disk marked read (its receipts asked about).
  const std::map<std::string, std::string> reached = {
      {"Documents > Archive...", "CArchiveWizard \"Vaulder - Save Archive\""},
      {"Documents > Email...", "desktop xdg-email --attach "},
      {"Documents > Copy...", "CCreateWizDlg \"Vaulder - Copy Documents\""},
      {"Documents > Compare Changes", "desktop meld "},
      {"Documents > Work with Latest Version", "Do you wish to send receipts?]; queued"}};
  for (const auto& [name, work] : reached) {
    const auto found = std::find_if(sweep.ran.begin(), sweep.ran.end(),
                                    [&name](const Ran& r) { return r.name == name; });
    ASSERT_NE(found, sweep.ran.end()) << name;
    EXPECT_NE(found->did.find(work), std::string::npos) << name << ": " << found->did;
  }
  EXPECT_EQ(answerer.tree_failures, strings{}) << "users tree commands that did nothing";
  EXPECT_EQ(answerer.dead_help, strings{}) << "Help buttons that asked nobody";
  strings bad_lines;
  for (const std::string& line : log.lines()) {
    for (const char* kind : {"not available", "no handler", "in this build"}) {
      if (line.find(kind) != std::string::npos) bad_lines.push_back(line);
    }
  }
  for (const QString& row : frame.HostView()->LogPane().Rows()) {
    for (const char* kind : {"not available", "no handler", "in this build"}) {
      if (row.toStdString().find(kind) != std::string::npos) bad_lines.push_back(row.toStdString());
    }
  }
  EXPECT_EQ(bad_lines, strings{});
  EXPECT_GE(sweep.ran.size(), 100u) << "the sweep reached the frame's commands";
  // Import Directory follows its own rule (Import's): it runs from the Documents menu.
  EXPECT_TRUE(std::any_of(sweep.ran.begin(), sweep.ran.end(), [](const Ran& r) {
    return r.name == "Documents > Import Directory...";
  }));
}

TEST_F(ProgramCommandSweepTest, EditMyDetailsSendsTheChangedDetailsToTheServer) {
  CMainFrame& frame = LogIn();
  const std::string phone = "+44 1632 960" + std::to_string(getpid() % 1000);
  int dialogs = 0;
  ModalDriver driver([&](QWidget& modal) {
    auto* details = dynamic_cast<CEditUserDetailsDlg*>(&modal);
    if (details == nullptr) {
      static_cast<QDialog&>(modal).reject();
      return;
    }
    ++dialogs;
    EXPECT_EQ(details->UserName()->text(), "user01");
    // The name and the address may not be empty; the office's members start without them.
    if (details->FullName()->text().isEmpty()) details->FullName()->setText("Una Officer");
    if (details->Email()->text().isEmpty()) details->Email()->setText("una@example.com");
    details->Phone()->setText(QString::fromStdString(phone));
    details->accept();
    if (details->isVisible()) details->reject();
  });
  ASSERT_TRUE(Pick(frame, kIdEditMyDetails));
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(WaitFor([&] { return b_->office().find_user("user01")->get_phone() == phone; }));
  EXPECT_TRUE(WaitFor([&] { return Idle(frame); }));
}

TEST_F(ProgramCommandSweepTest, TheLockoutsQuitQuestionCountsTheDocumentsStillCheckedOut) {
  CMainFrame& frame = LogIn();
  frame.Central()->SetActiveType(kActiveDocuments, 102);
  vaulder_gui::CCipherListView* list = frame.HostView()->ListPane().TypeView(kActiveDocuments);
  ASSERT_GT(list->List()->model()->rowCount(), 0);
  list->List()->selectionModel()->select(
      list->List()->model()->index(0, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Check Out (an earlier case may have done so already): the document is this user's.
  if (Pick(frame, kIdCheckOut)) ASSERT_TRUE(WaitFor([&] { return Idle(frame); }));
  std::vector<int64_t> locked;
  frame.HostView()->TreePane().GetObjIDsInFilter(105, locked, false);
  ASSERT_FALSE(locked.empty());
  const std::string note = "Note that you have " + std::to_string(locked.size()) + " document" +
                           (locked.size() == 1 ? "" : "s") + " still locked.";

  // Quit is asked about, and declined; the right password then unlocks.
  strings questions;
  bool quit_pressed = false;
  ModalDriver driver([&](QWidget& modal) {
    if (auto* lockout = dynamic_cast<LockoutDialog*>(&modal)) {
      if (!quit_pressed) {
        quit_pressed = true;
        lockout->QuitButton()->click();
        return;
      }
      lockout->Password()->SetSecureText(b_->office().passphrase("user01"));
      lockout->OkButton()->click();
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      questions.push_back(box->text().toStdString());
      box->button(QMessageBox::No)->click();
      return;
    }
    static_cast<QDialog&>(modal).reject();
  });
  ASSERT_TRUE(Pick(frame, kIdLockout));
  ASSERT_TRUE(WaitFor([&] { return Idle(frame) && !frame.IsLockedOut(); }));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find(note), std::string::npos) << questions[0];
  EXPECT_NE(questions[0].find("Are you sure you wish to quit?"), std::string::npos);
  EXPECT_EQ(frame.GetConnectionState(), kOnline);
}

TEST_F(ProgramCommandSweepTest, FiltersHiddenInTheOptionsLeaveTheTreeAtOnce) {
  CMainFrame& frame = LogIn();
  CHostTreeView& tree = frame.HostView()->TreePane();
  ASSERT_NE(tree.FilterItem(106), 0u) << "Flagged Documents shown";
  bool answered_options = false;
  ModalDriver driver([&](QWidget& modal) {
    QTreeWidget* filters = nullptr;
    for (QTreeWidget* tree : modal.findChildren<QTreeWidget*>()) {
      if (tree->headerItem() != nullptr && tree->headerItem()->text(0) == "Filter Name") {
        filters = tree;
      }
    }
    if (filters == nullptr || answered_options) {
      // A sheet that did not close on OK is cancelled: the case fails below, it does not spin.
      static_cast<QDialog&>(modal).reject();
      return;
    }
    answered_options = true;
    // The page fills its list when it is first shown, as a person's click on its tab does.
    for (QTabWidget* tabs : modal.findChildren<QTabWidget*>()) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(filters)) tabs->setCurrentIndex(i);
      }
    }
    QCoreApplication::processEvents();
    for (int i = 0; i < filters->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = filters->topLevelItem(i);
      if (row->data(0, Qt::UserRole).toUInt() == 106) row->setCheckState(0, Qt::Unchecked);
    }
    ButtonNamed(modal, "OK")->click();
  });
  ASSERT_TRUE(Pick(frame, kIdOptions));
  ASSERT_TRUE(WaitFor([&] { return Idle(frame); }));
  ASSERT_NE(frame.GetCachedUserOptions(), nullptr);
  EXPECT_TRUE(frame.GetCachedUserOptions()->IsFilterHidden(106));
  EXPECT_EQ(tree.FilterItem(106), 0u) << "gone without a new login";
  EXPECT_NE(tree.FilterItem(102), 0u);
}

// The officer coordinates user03's account recovery: his own split counts, user02 has not
// answered, so the wizard goes from the agents to the request page, and Finish sends user02 the
// participation request, which the server holds shared with him.
TEST_F(ProgramCommandSweepTest, TheRecoveryCoordinatorAsksTheAgentsByMessage) {
  CMainFrame& frame = LogIn();
  int pages = 0;
  ModalDriver driver([&](QWidget& modal) {
    if (auto* check = dynamic_cast<PasswordCheckDialog*>(&modal)) {
      check->Edit()->SetSecureText(b_->office().passphrase("user01"));
      check->Ok()->click();
      return;
    }
    if (auto* wizard = dynamic_cast<AccountRecoveryCoordinatorWizard*>(&modal)) {
      CUsersTreeCtrl& tree = *wizard->UsersPage()->Tree();
      ASSERT_TRUE(tree.SelectNode(tree.tree().FindUserNode("user03")));
      wizard->next();
      EXPECT_EQ(wizard->currentId(), AccountRecoveryCoordinatorWizard::kAgentsPage);
      EXPECT_EQ(wizard->AgentsPage()->Required()->text(), "2");
      EXPECT_EQ(wizard->AgentsPage()->Participating()->text(), "1");
      wizard->next();
      EXPECT_EQ(wizard->currentId(), AccountRecoveryCoordinatorWizard::kRequestPage);
      EXPECT_TRUE(wizard->RequestPage()->Send()->isChecked());
      pages = 3;
      wizard->button(QWizard::FinishButton)->click();
      return;
    }
    ADD_FAILURE() << "unexpected window " << ClassOf(&modal) << " \""
                  << modal.windowTitle().toStdString() << "\"";
    static_cast<QDialog&>(modal).reject();
  });
  const size_t before = Requests();
  ASSERT_TRUE(Pick(frame, kIdCoordinateAccountRecovery));
  ASSERT_TRUE(WaitFor([&] { return Idle(frame); }));
  EXPECT_EQ(pages, 3);
  EXPECT_GT(Requests(), before);
  // The request, a message from user01 to the agent: in the frame's sent filter and with the
  // server, shared with user02.
  std::vector<int64_t> sent;
  frame.HostView()->TreePane().GetObjIDsInFilter(202, sent, false);
  bool found = false;
  for (const int64_t id : sent) {
    vaulder_object_info info;
    if (!frame.Engine().get_object_info(static_cast<uint64_t>(id), 0x300, info)) continue;
    const auto& header = dynamic_cast<VaulderMessage&>(*info.get_header_object());
    if (header.Subject != "Account Recovery Participation Request") continue;
    found = true;
    EXPECT_EQ(header.Recipients, (strings{"user02", "user01"}));
    const auto& body = dynamic_cast<VaulderMessageMetadata&>(*info.get_metadata_object()).Body;
    EXPECT_NE(body.find("user03"), std::string::npos);
    const std::unique_ptr<vaulder_object> stored = b_->office().object_copy(id);
    ASSERT_NE(stored, nullptr);
    uint32_t permissions = 0;
    EXPECT_TRUE(stored->get_share_list().get_permissions("user02", &permissions));
  }
  EXPECT_TRUE(found) << "no participation request among " << sent.size() << " sent messages";
}

// The Help of the windows the sweep's commands do not open: the version notices, both search
// forms, the compose window and the balloon dismissal; a guide that cannot be opened is said
// so.
TEST_F(ProgramCommandSweepTest, EveryHelpReachesTheGuideAndAFailureIsTold) {
  RecordingDesktop desktop;
  const auto guides = [&desktop] {
    size_t count = 0;
    for (const std::string& line : desktop.HandOffs()) count += line.rfind("open https://", 0) == 0;
    return count;
  };
  strings answered;
  ModalDriver driver([&](QWidget& modal) {
    answered.push_back(ClassOf(&modal));
    if (QAbstractButton* help = ButtonNamed(modal, "Help")) help->click();
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      answered.back() += ": " + box->text().toStdString();
      box->button(QMessageBox::Ok)->click();
      return;
    }
    if (QAbstractButton* cancel = ButtonNamed(modal, "Cancel")) {
      cancel->click();
      return;
    }
    static_cast<QDialog&>(modal).reject();
  });

  // The version notices: a server that refuses this version at the first connect, then one
  // that announces a newer version.
  vaulder::test_server::server_options refusing;
  refusing.connection.minimum_client_version = MakeVersion(3, 0, 400);
  refusing.connection.latest_client_version = MakeVersion(3, 0, 400);
  b_->server()->set_options(refusing);
  CMainFrame& frame = MakeProgram("help");
  ASSERT_TRUE(WaitFor([&] {
    return !answered.empty() && frame.GetConnectionState() == kDisconnected &&
           frame.Engine().get_state() == kEngineClosed;
  }));
  EXPECT_EQ(answered, strings{"vaulder_app::InvalidVersionDialog"});
  EXPECT_EQ(guides(), 1u);
  vaulder::test_server::server_options newer;
  newer.connection.latest_client_version = MakeVersion(3, 0, 400);
  b_->server()->set_options(newer);
  frame.OnConnect();
  ASSERT_TRUE(WaitFor([&] { return Idle(frame) && frame.CurrentStatus() == "Online"; }));
  b_->server()->set_options({});
  EXPECT_EQ(answered.size(), 2u);
  EXPECT_EQ(guides(), 2u) << ::testing::PrintToString(answered);
  // The search forms of the documents and the messages, in the host view.
  for (const auto& [type, filter] : {std::pair{kActiveDocuments, 103u}, {kActiveMessages, 205u}}) {
    frame.Central()->SetActiveType(type, filter);
    QWidget* pane = frame.HostView()->ListPane().currentWidget();
    QAbstractButton* help = pane != nullptr ? ButtonNamed(*pane, "Help") : nullptr;
    ASSERT_NE(help, nullptr) << type;
    const size_t before = guides();
    help->click();
    EXPECT_EQ(guides(), before + 1) << type;
  }
  // The compose window's Help.
  ASSERT_TRUE(Pick(frame, kIdComposeNewMessage));
  CMsgMainFrame* compose = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<CMsgMainFrame*>(widget);
        window != nullptr && window->isVisible()) {
      compose = window;
    }
  }
  ASSERT_NE(compose, nullptr);
  QAction* compose_help = nullptr;
  for (QAction* action : compose->findChildren<QAction*>()) {
    if (Plain(action->text()) == "Help" && action->menu() == nullptr) compose_help = action;
  }
  ASSERT_NE(compose_help, nullptr);
  size_t before = guides();
  compose_help->trigger();
  EXPECT_EQ(guides(), before + 1);
  compose->close();

  // The balloon dismissal: a message balloon the user dismissed.
  before = guides();
  const size_t windows = answered.size();
  frame.OnMessage(2031, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return Idle(frame); }));
  EXPECT_EQ(answered.size(), windows + 1);
  EXPECT_EQ(guides(), before + 1) << ::testing::PrintToString(answered);

  // No browser to hand the guide to: the user is told which address could not be opened.
  desktop.FailOpening();
  answered.clear();
  const QWidget* pane = frame.HostView()->ListPane().currentWidget();
  ASSERT_NE(pane, nullptr);
  ButtonNamed(const_cast<QWidget&>(*pane), "Help")->click();
  ASSERT_TRUE(WaitFor([&] { return Idle(frame); }));
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_NE(answered[0].find("The Vaulder user's guide could not be opened"), std::string::npos)
      << answered[0];
  EXPECT_NE(answered[0].find("https://"), std::string::npos);
}

// The officer creates a user in the User Manager and asks for the welcome mail, without and then
// with the temporary password: the user options' mail transport 0 hands it to the user's mail
// program (xdg-email, the desktop's hand-off), with the new user's address and the welcome text;
// nothing goes to an SMTP server. The mail program takes its mail on its command line, which
// every local user can read: the temporary password is in none of its runs' arguments or
// environment, the mail's password line reads as without one, and the officer sees the password
// once, in a window of its own.
TEST_F(ProgramCommandSweepTest, TheWelcomeMailGoesToTheUsersMailProgram) {
  CMainFrame& frame = LogIn();
  ASSERT_NE(frame.GetCachedUserOptions(), nullptr);
  ASSERT_EQ(frame.GetCachedUserOptions()->EmailTransport, 0);
  const struct {
    int radio;  // the user manager's mail choice
    const char* suffix;
    bool with_password;
  } rows[] = {{1137, "a", false}, {1167, "b", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.radio);
    const vaulder::mail_test::RecordingXdgEmail tool;
    const std::string name = "newcomer" + std::to_string(getpid() % 1000) + row.suffix;
    strings boxes;
    std::vector<ObfuscatedString> shown;
    ModalDriver driver([&](QWidget& modal) {
      if (auto* manager = dynamic_cast<CUserManagerDlg*>(&modal)) {
        manager->Tree()->SelectNode(manager->Tree()->tree().root());
        manager->OnNewUser();
        manager->Radio(row.radio)->setChecked(true);
        manager->Button(1)->click();
        return;
      }
      if (auto* details = dynamic_cast<CUserManagerDetailsDlg*>(&modal)) {
        details->UserName()->setText(QString::fromStdString(name));
        details->FullName()->setText("Nora Newcomer");
        details->Email()->setText("nora@example.com");
        details->Ok()->click();
        return;
      }
      if (auto* passwords = dynamic_cast<CNewUserPasswordsDlg*>(&modal)) {
        for (size_t i = 0; i < passwords->RowCount(); ++i) {
          passwords->Password(i)->GetSecureText(shown.emplace_back());
        }
        passwords->Button(CNewUserPasswordsDlg::kIdOk)->click();
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        boxes.push_back(box->text().toStdString());
        (box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)
                                                 : box->buttons().front())
            ->click();
        return;
      }
      // The window that waits for the hand-off closes by itself.
      static_cast<QDialog&>(modal).reject();
    });
    ASSERT_TRUE(Pick(frame, kIdUserManager));
    ASSERT_TRUE(WaitFor([&] { return Idle(frame) && b_->office().find_user(name) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return !tool.Record().empty() && Idle(frame); }))
        << ::testing::PrintToString(boxes);
    const strings record = tool.Record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1].rfind("mailto:nora%40example%2ecom?subject=Your%20new%20Vaulder", 0), 0u)
        << record[1];
    EXPECT_NE(record[1].find("Nora%20Newcomer"), std::string::npos);
    EXPECT_NE(record[1].find("Temporary%20password%3a%20%28contact%20Security%20Officer%29"),
              std::string::npos);
    EXPECT_EQ(boxes, strings{kNewUserMailOpenedText});
    EXPECT_EQ(frame.StatusBar()->PaneText(CClientStatusBar::kPaneMessage),
              vaulder::kEmailOpenedStatus);
    ASSERT_EQ(shown.size(), row.with_password ? 1u : 0u);
    if (row.with_password) {
      ClearString password;
      shown[0].GetClearString(password);
      ASSERT_NE(password.text, nullptr);
      ASSERT_GT(std::strlen(password.text), 0u);
      EXPECT_EQ(tool.Everything().find(password.text), std::string::npos);
    }
  }
}

// Account recovery through the program, each step a person's: user02, one of user03's two
// agents, endorses the officer in the Participate wizard (signing the officer's key, which he
// has not signed yet) and his split is disclosed to him; the officer (user01, the other agent)
// finds enough splits, recovers the account, reads the temporary password off the wizard and
// finds it in his own log message; user03 logs in with it, chooses a new password in the wizard
// the login then shows, which makes his keys, and reads a document shared with him before; his
// next login takes the new password and asks nothing.
//
// The recovery changes user03's keys for good (his new keys carry no enrolment), so this is the
// suite's last case: the coordinator's case above needs user03 enrolled with one agent to ask.
TEST_F(ProgramCommandSweepTest, AnAccountIsRecoveredThroughTheProgramAndItsMemberReadsADocument) {
  RecordingDesktop desktop;
  // A password the office's rules take.
  const ObfuscatedString new_password(
      vaulder::test_server::client_records_passphrase("user03", b_->office().name(), 0).c_str());
  const auto disclosed = [] {
    int32_t key_index = -1;
    return b_->office().find_user("user03")->get_master_keys().get_disclosed_account_recovery_split(
        "user01", "user02", &key_index);
  };
  ASSERT_FALSE(disclosed());
  ObfuscatedString temporary;
  strings windows;
  strings boxes;
  strings signed_keys;
  // A wizard is driven once; it is the active window again after each window it opened.
  std::vector<QPointer<QWidget>> driven;
  ModalDriver driver([&](QWidget& modal) {
    for (const QPointer<QWidget>& wizard : driven) {
      if (wizard == &modal) return;
    }
    windows.push_back(ClassOf(&modal));
    if (dynamic_cast<QWizard*>(&modal) != nullptr) driven.emplace_back(&modal);
    if (auto* check = dynamic_cast<PasswordCheckDialog*>(&modal)) {
      check->Edit()->SetSecureText(password_);
      check->Ok()->click();
      return;
    }
    if (auto* agent = dynamic_cast<AccountRecoveryAgentWizard*>(&modal)) {
      CUsersTreeCtrl& targets = *agent->UsersPage()->Tree();
      ASSERT_TRUE(targets.SelectNode(targets.tree().FindUserNode("user03")));
      agent->next();
      // The officer ticked as a person ticks him: selected, and the space bar.
      CUsersTreeCtrl& officers = *agent->CoordinatorsPage()->Tree();
      ASSERT_TRUE(officers.SelectNode(officers.tree().FindUserNode("user01")));
      vaulder_object_share_list ticked;
      std::vector<std::string> names;
      officers.GetShareList(ticked, &names);
      EXPECT_EQ(names, strings{});
      QTest::keyClick(&officers, Qt::Key_Space);
      // The tree tells its page of the change by a posted message; Finish waits for it.
      ASSERT_TRUE(QTest::qWaitFor(
          [agent] { return agent->button(QWizard::FinishButton)->isEnabled(); }, kWaitMs));
      agent->button(QWizard::FinishButton)->click();
      return;
    }
    if (auto* coordinator = dynamic_cast<AccountRecoveryCoordinatorWizard*>(&modal)) {
      CUsersTreeCtrl& targets = *coordinator->UsersPage()->Tree();
      ASSERT_TRUE(targets.SelectNode(targets.tree().FindUserNode("user03")));
      coordinator->next();
      EXPECT_EQ(coordinator->AgentsPage()->Participating()->text(), "2");
      coordinator->next();
      ASSERT_EQ(coordinator->currentId(), AccountRecoveryCoordinatorWizard::kRecoverPage);
      EXPECT_EQ(coordinator->RecoverPage()->UserName()->text(), "user03");
      coordinator->RecoverPage()->Password()->GetSecureText(temporary);
      coordinator->button(QWizard::FinishButton)->click();
      return;
    }
    if (auto* wizard = dynamic_cast<CUserSecurityDlg*>(&modal)) {
      wizard->next();
      CUserSecurityPagePassword& page = *wizard->PasswordPage();
      QTest::keyClick(page.ReadMe(), Qt::Key_Return);  // its text, answered below
      EXPECT_TRUE(page.Fields()->NewPassword()->isEnabled());
      page.Fields()->NewPassword()->SetSecureText(new_password);
      page.Fields()->Confirmation()->SetSecureText(new_password);
      wizard->next();
      EXPECT_EQ(wizard->currentPage(), wizard->Welcome())
          << ::testing::PrintToString(page.Fields()->Rows());
      wizard->button(QWizard::FinishButton)->click();
      return;
    }
    // The warnings (the agent does not trust the officer yet; the new password's read-me) are
    // read and closed with OK.
    if (auto* warning = dynamic_cast<vaulder_gui::WarningDialogBase*>(&modal)) {
      warning->accept();
      return;
    }
    // The members the member does not trust yet (the officer for the agent), each signed.
    if (auto* untrusted = dynamic_cast<CKeySigningOnDemandDialog*>(&modal)) {
      CUsersTreeCtrl& tree = *untrusted->Tree();
      for (const char* name : {"user01", "user02", "user03"}) {
        if (UsersTreeNode* node = tree.tree().FindUserNode(name)) {
          signed_keys.push_back(user_ + " signs " + name);
          EXPECT_TRUE(tree.SelectNode(node)) << name;
          untrusted->Button(kControlSignKey)->click();
        }
      }
      untrusted->Button(1)->click();  // OK
      return;
    }
    if (auto* fingerprint = dynamic_cast<CKeySigningFingerprintDialog*>(&modal)) {
      fingerprint->accept();
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      boxes.push_back(box->text().toStdString());
      QAbstractButton* button = box->button(QMessageBox::Ok);
      if (button == nullptr) button = box->button(QMessageBox::Yes);
      if (button != nullptr) {
        button->click();
      } else {
        box->done(QMessageBox::Cancel);
      }
      return;
    }
    ADD_FAILURE() << "unexpected window " << ClassOf(&modal) << " \""
                  << modal.windowTitle().toStdString() << "\"";
    static_cast<QDialog&>(modal).reject();
  });

  // A window left open for a minute (a Finish refused) is closed, so that the case fails
  // instead of waiting for it.
  QPointer<QWidget> open;
  QElapsedTimer open_since;
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != open) {
      open = modal;
      open_since.start();
      return;
    }
    if (modal == nullptr || open_since.elapsed() < kWaitMs) return;
    ADD_FAILURE() << ClassOf(modal) << " \"" << modal->windowTitle().toStdString()
                  << "\" left open";
    static_cast<QDialog*>(modal)->reject();
  });
  watchdog.start(1000);

  // user02 endorses the officer: his split of user03's key is disclosed to him.
  CMainFrame* frame = &LogInAs("user02", b_->office().passphrase("user02"));
  ASSERT_TRUE(Pick(*frame, kIdParticipateAccountRecovery));
  ASSERT_TRUE(WaitFor([&] { return Idle(*frame) && disclosed(); }))
      << ::testing::PrintToString(windows) << ::testing::PrintToString(boxes);

  // The officer recovers the account.
  frame = &LogInAs("user01", b_->office().passphrase("user01"));
  const int32_t key_sets = b_->office().find_user("user03")->get_key_set_count();
  ASSERT_TRUE(Pick(*frame, kIdCoordinateAccountRecovery));
  ASSERT_TRUE(WaitFor([&] {
    return Idle(*frame) &&
           b_->office().find_user("user03")->get_key_set(key_sets - 1).is_signing_key_lost();
  })) << ::testing::PrintToString(windows)
      << ::testing::PrintToString(boxes);
  ASSERT_EQ(temporary.GetLength(), 10u);
  EXPECT_EQ(signed_keys, strings{"user02 signs user01"});
  // The officer's log message to himself holds the temporary password he hands over.
  std::string clear;
  for (int32_t i = 0; i < temporary.GetLength(); ++i) clear += temporary.GetAt(i);
  ASSERT_TRUE(WaitFor([&] {
    std::vector<int64_t> inbox;
    frame->HostView()->TreePane().GetObjIDsInFilter(201, inbox, false);
    for (const int64_t id : inbox) {
      vaulder_object_info info;
      if (!frame->Engine().get_object_info(static_cast<uint64_t>(id), 0x300, info)) continue;
      const auto* body = dynamic_cast<VaulderMessageMetadata*>(info.get_metadata_object().get());
      if (body != nullptr && body->Body.find(clear) != std::string::npos) return Idle(*frame);
    }
    return false;
  }));

  // user03 logs in with the temporary password: the login asks for a new one and makes new
  // keys; the document user02 uploaded before opens with its content.
  frame = &LogInAs("user03", temporary);
  ASSERT_TRUE(WaitFor([&] {
    return Idle(*frame) && b_->office().find_user("user03")->get_key_set_count() == key_sets + 1;
  })) << ::testing::PrintToString(windows)
      << ::testing::PrintToString(boxes);
  EXPECT_NE(std::find(windows.begin(), windows.end(), "vaulder_app::CUserSecurityDlg"),
            windows.end());
  frame->Central()->SetActiveType(kActiveDocuments, 102);
  vaulder_gui::CCipherListCtrl& list = *program_->Documents().List().List();
  const int32_t row = list.Cells().FindRowByUserData(1);
  ASSERT_GE(row, 0);
  list.selectionModel()->select(list.Cells().index(row, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(Pick(*frame, kIdViewDocument));
  ASSERT_TRUE(WaitFor([&] { return Idle(*frame) && !desktop.Programs().empty(); }))
      << ::testing::PrintToString(boxes);
  const std::string opened = desktop.Programs().back();
  ASSERT_EQ(opened.rfind("xdg-open ", 0), 0u) << opened;
  std::ifstream in(opened.substr(9), std::ios::binary);
  EXPECT_TRUE(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) ==
              vaulder::stream_testing::RandomBytes(kContentSize, 1))
      << "user02's version, byte for byte";

  std::printf("The account recovery's windows: %s\nIts boxes: %s\n",
              ::testing::PrintToString(windows).c_str(), ::testing::PrintToString(boxes).c_str());

  // The same member's next login takes the new password and asks nothing.
  windows.clear();
  frame = &LogInAs("user03", new_password);
  EXPECT_EQ(windows, strings{});
  // His new keys carry no enrolment: under an optional recovery policy he enrols again when he
  // chooses to.
  EXPECT_FALSE(b_->office().find_user("user03")->get_master_keys().is_account_recovery_set());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
