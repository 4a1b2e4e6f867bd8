// The message area in the program's frame against the in-process test server (one office and
// one server for the suite): user01 logs in through a ProgramFrame as the program makes it;
// user02 is a second client with its own message interface. The frame composes through its
// command, sends through the central interface's queue and pump, files what the server
// notifies, runs the message jobs, files an archive of the messages as a document, keeps unsent
// windows over a reconnection and returns a refused create to editing; the list's context menu
// (menu 47) takes the frame's command route to the server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/internal_command.h"
#include "app/mail/mail_sender.h"
#include "app/messages/msg_dialogs.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_list_view.h"
#include "app/messages/msg_main_frame.h"
#include "app/policy/office_policy_texts.h"
#include "app/records/document.h"
#include "app/records/message.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/messages/messages_area.h"
#include "app/shell/program_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/port_msg_central.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/prompt_answerer.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/base/date_time_format.h"
#include "engine/messages/object_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "gui_components/utilities/message_box.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using ids = std::vector<uint64_t>;

// Upper limit of one wait, in milliseconds. A wait ends as soon as its condition holds, so the
// full minute passes only when the condition never comes true.
constexpr int kWaitMs = 60000;

// The suite shares one server and user02's client, made once and held in static members. Each test
// gets a new fixture object with its own message boxes, dialogs and program frame for user01. What
// tests send stays on the shared server, so a test that may run after others compares with the
// filters as it found them, or picks out the new id, rather than counting from zero.
class MessageAreaServerTest : public ::testing::Test {
 public:
  // Builds the shared side from the inside out: home and settings, the engine that brings the
  // server and logs user02 in, then user02's message interface over memory-backed seams. The
  // ASSERT lines leave this function at the first failure, and what comes after them is then not
  // made.
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_message_area_test_" + std::to_string(getpid())));
    settings_ = &home_->settings();
    RegisterFrontEndClasses();

    // The options are moved into the engine further down, so whatever the server's office or
    // user02's session needs has to be set before that point.
    LoggedInEngineOptions options;
    options.office.user_count = 3;
    options.office.object_count = 0;
    // The full name matters to the reply test, which expects the quoted author as "Bea Brown
    // (user02)".
    options.office.members["user02"].full_name = "Bea Brown";
    vaulder::test_server::use_client_records(options.office.makers, options.office.level);
    vaulder::test_server::use_client_passphrases(options.office);
    options.user = "user02";
    options.folder = "vaulder_message_area_b";
    options.callbacks = [](vaulder_client_callbacks& c) { UseFrontEndClasses(c); };
    b_ = new LoggedInEngine(std::move(options));
    ASSERT_EQ(b_->failure(), "");
    // user02 has no main frame. This object takes the place of the central interface, and the
    // tests run its queue by calling Pump() themselves.
    b_central_ = new PortMsgCentral(b_->engine(), b_->recorder(), "user02");
    b_filters_ = new MemoryMsgFilters;
    b_dialogs_ = new RecordingMsgDialogs;
    b_settings_ = new platform::InMemoryProfileSettings;
    b_msg_ = new CMsgInterface(*b_central_, b_->engine(), b_->engine(), b_->engine(), *b_filters_,
                               *b_dialogs_);
    b_msg_->SetSettings(b_settings_);
    // The central object and the interface refer to each other: the interface takes the central
    // object in its constructor, so the way back can be set only once the interface exists. It has
    // to be in place before Start.
    b_central_->SetInterface(b_msg_);
    ASSERT_TRUE(b_msg_->Start(MsgSessionStart{}));
  }
  // Takes user02's side down in the reverse of the order in which it was built. The interface goes
  // first because it refers to the central object, the engine, the filters and the dialogs; the
  // home goes last.
  static void TearDownTestSuite() {
    b_msg_->Stop();
    // Objects released with deleteLater() are destroyed when their DeferredDelete event is
    // delivered, and no event loop runs here to deliver it. Sending the events now destroys them
    // while the interface still exists.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete b_msg_;
    delete b_central_;
    delete b_filters_;
    delete b_dialogs_;
    delete b_settings_;
    delete b_;
    delete home_;
  }

 protected:
  // Runs before each test and puts the shared server back to default options, so that a refusal
  // set by one test does not reach the next. The message-box script is installed here, before a
  // frame exists that could show a box.
  void SetUp() override {
    vaulder_gui::SetMessageBoxes(&boxes_);
    b_->server()->set_options({});
    // Fills in the connection settings in place of a person at the dialog. It runs again when a
    // test connects a second time, and since the folder is named after the running test, that
    // second login finds the same local data. Another test gets another folder and starts without
    // it.
    dialogs_.answer = [this](connection_parameters& profile) {
      const std::string folder =
          (home_->root() / ::testing::UnitTest::GetInstance()->current_test_info()->name())
              .string() +
          "/";
      // Leaves an existing folder as it is, which a second login in the same test depends on.
      fs::create_directories(folder);
      profile.user_name = "user01";
      profile.office_name = b_->office().name();
      profile.password = b_->office().passphrase("user01");
      profile.use_internet_server = false;
      profile.intranet_server_host = "127.0.0.1";
      // The port is asked of the running server at each login and not fixed in the test.
      profile.server_port = std::to_string(b_->server()->port());
      profile.keep_alive_timeout = "30";
      profile.data_directory = folder;
    };
  }
  // Ends user01's session before the frame is destroyed. Disconnecting is not immediate, so the
  // engine is waited for until it reports closed; destroying the frame earlier would cut the work
  // off halfway. A test that never logged in has no frame and skips this part.
  void TearDown() override {
    if (program_ != nullptr) {
      CMainFrame& frame = program_->Frame();
      // A test may already have lost its connection, in which case there is no session left to
      // disconnect and only the wait remains.
      if (frame.Engine().is_online_session() || frame.Engine().is_offline_session()) {
        frame.Disconnect(false);
      }
      EXPECT_TRUE(WaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }));
      program_.reset();
      // Delivers the deletions that destroying the frame has left pending, so that no widget of
      // this test lives on into the next.
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The installed script is a member of this fixture and dies with it, so the global pointer is
    // cleared first.
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // user01's frame, logged in, the login's own requests answered.
  CMainFrame& LogIn() {
    // Nothing here asks for a connection: making the program frame leads to the login, and the
    // dialog answer set in SetUp supplies the account. The wait uses EXPECT because ASSERT cannot
    // be used in a function that returns a value, so after a failed login the test still goes on
    // with the frame it gets.
    MainFrameSetup setup;
    setup.settings = settings_;
    setup.dialogs = &dialogs_;
    ProgramFrame::Services services;
    services.sound = &sound_;
    services.sender = &mail_;
    services.socket_path.clear();
    services.socket_path = (home_->root() / "sockets" / "frame").string();
    program_ = std::make_unique<ProgramFrame>(std::move(setup), services);
    CMainFrame& frame = program_->Frame();
    EXPECT_TRUE(WaitForOnline(frame)) << ::testing::PrintToString(Boxes());
    return frame;
  }
  // Being connected is not enough to start a test. The login's follow-up work must be finished and
  // no request may be outstanding, because message commands are disabled while the frame waits for
  // the server. The test of a lost connection uses this for its second login too.
  static bool WaitForOnline(CMainFrame& frame) {
    return WaitFor([&] {
      return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
             frame.CurrentStatus() == "Online" && !frame.IsWaitingForServer();
    });
  }
  // Runs the Qt event loop between checks, which is what lets timers, sockets and posted work in
  // the frame proceed. The condition is called many times, so it must tolerate states halfway
  // through and may only have side effects that can be repeated.
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }

  CMsgInterface& Messages() { return program_->Messages()->Interface(); }
  // The open message windows, with the newest at the back, as Compose() expects. Without a state
  // object, as may be the case around a disconnect, the answer is an empty list, so conditions can
  // poll this at such moments.
  std::vector<CMsgMainFrame*> Windows() {
    std::vector<CMsgMainFrame*> out;
    if (Messages().StateOrNull() == nullptr) return out;
    for (MsgStateWindow* window : Messages().GetStateObject().Windows()) {
      out.push_back(static_cast<CMsgMainFrame*>(window));
    }
    return out;
  }
  // Reads the ids from the frame's filter tree and not from the server, so it shows what the frame
  // has filed so far. As the tests use them, 201 is the inbox, 202 the sent messages and 206 the
  // unread ones. The tree hands out signed ids, and they are converted to the unsigned ones used
  // elsewhere.
  ids Filter(uint32_t filter_id) {
    std::vector<int64_t> found;
    program_->Frame().HostView()->TreePane().GetObjIDsInFilter(filter_id, found, false);
    return ids(found.begin(), found.end());
  }
  // The texts of the boxes shown since the test began, in order. Tests compare it with an exact
  // list, or expect it empty to prove that nothing was reported, and print it when a wait fails,
  // since a box often tells why.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }
  // Runs a message job through the frame's central interface.
  void QueueJob(int32_t type, uint64_t id) {
    // The action takes the same way as the program's own work: it gets a group id, joins the tail
    // of the queue and runs when the queue is pumped. Callers therefore wait for its effect. A
    // failed ASSERT in here leaves this helper but not the test that called it.
    CCentralInterface& central = *program_->Frame().Central();
    auto action = std::make_unique<Action>();
    action->type = type;
    action->group_id = central.NewActionGroupId();
    // An id of 0 means a job without an object, such as the welcome message; the list then stays
    // empty.
    if (id != 0) action->object_ids = {id};
    ASSERT_TRUE(central.EnqueueAction(std::move(action), true));
    central.PostPumpActions();
  }
  // The newest message window after the frame's Compose command.
  CMsgMainFrame* Compose() {
    // The count taken first tells a new window from one that was already open. With one window
    // open, the command must bring the count to 2 and the second is returned; if it opens none,
    // the answer is null and not the old window.
    const size_t before = Windows().size();
    program_->Frame().Commands()->OnCommand(kIdComposeNewMessage, false);
    return Windows().size() == before + 1 ? Windows().back() : nullptr;
  }
  // Sets the recipients as plain text, as a person would type them, so names that match no user
  // are possible and nothing is resolved here.
  static void Write(CMsgMainFrame& window, const char* to, const char* subject, const char* body) {
    window.RecipientsField()->setText(to);
    window.SubjectField()->SetText(subject);
    window.Body()->setPlainText(body);
  }
  // Asks user02's client and not the server's own store, so a true answer shows that the message
  // has reached the other user. It is false until then, and callers poll it. The cast to a
  // reference throws if the object is not a message.
  static bool ServerHeader(uint64_t id, VaulderMessage& header) {
    vaulder_object_info info;
    if (!b_->engine().get_object_info(id, 0x100, info)) return false;
    header = dynamic_cast<VaulderMessage&>(*info.get_header_object());
    return true;
  }

  // Raw pointers, because these objects are made and deleted by the suite's set-up and tear-down
  // and not by a fixture object.
  static FrameTestHome* home_;
  // Points into the home and is not owned, which is why the tear-down does not delete it.
  static platform::InMemoryProfileSettings* settings_;
  static LoggedInEngine* b_;
  static PortMsgCentral* b_central_;
  static MemoryMsgFilters* b_filters_;
  static RecordingMsgDialogs* b_dialogs_;
  static platform::InMemoryProfileSettings* b_settings_;
  static CMsgInterface* b_msg_;

  // One per test, so answers and recorded boxes do not carry over.
  vaulder_gui::ScriptedMessageBoxes boxes_;
  AnsweredFrameDialogs dialogs_;
  platform::testing::RecordingSound sound_;
  NoMailSent mail_;
  // Declared last so that it is destroyed first: the frame holds pointers to the dialogs, the
  // sound and the mail sender above.
  std::unique_ptr<ProgramFrame> program_;
};

FrameTestHome* MessageAreaServerTest::home_ = nullptr;
platform::InMemoryProfileSettings* MessageAreaServerTest::settings_ = nullptr;
LoggedInEngine* MessageAreaServerTest::b_ = nullptr;
PortMsgCentral* MessageAreaServerTest::b_central_ = nullptr;
MemoryMsgFilters* MessageAreaServerTest::b_filters_ = nullptr;
RecordingMsgDialogs* MessageAreaServerTest::b_dialogs_ = nullptr;
platform::InMemoryProfileSettings* MessageAreaServerTest::b_settings_ = nullptr;
CMsgInterface* MessageAreaServerTest::b_msg_ = nullptr;

TEST_F(MessageAreaServerTest, TheFrameSendsFilesViewsAndForwardsThroughItsCentralInterface) {
  // The counts in this test are absolute, for example one sent message and then two. It relies on
  // user01 having sent and received nothing on the shared server before it.
  CMainFrame& frame = LogIn();
  ASSERT_NE(program_->Messages(), nullptr);
  EXPECT_TRUE(frame.Central()->IsAreaStarted(kActiveMessages));
  EXPECT_TRUE(Messages().IsStarted());

  // Compose through the frame's command; Send goes through the queue, the pump and the server.
  CMsgMainFrame* compose = Compose();
  ASSERT_NE(compose, nullptr);
  Write(*compose, "user02", "From the frame", "Sent through the central interface.");
  compose->Send();
  // Two separate results are awaited: the window closes once the create has succeeded, and the new
  // message is filed under the sent ones. Either alone could be seen too early.
  ASSERT_TRUE(WaitFor([&] { return Windows().empty() && Filter(202).size() == 1; }))
      << ::testing::PrintToString(Boxes());
  const uint64_t sent = Filter(202).front();
  EXPECT_TRUE(Filter(201).empty()) << "not sent to oneself";
  // The server holds it, shared with user02.
  const std::unique_ptr<vaulder_object> stored = b_->office().object_copy(sent);
  // This copy comes straight from the server's store, so it proves the upload and the sharing
  // without relying on what either client holds.
  ASSERT_NE(stored, nullptr);
  uint32_t permissions = 0;
  EXPECT_TRUE(stored->get_share_list().get_permissions("user02", &permissions));
  VaulderMessage header;
  // user02's client learns of the message by notification some time after the server has stored
  // it, hence the wait.
  ASSERT_TRUE(WaitFor([&] { return ServerHeader(sent, header); }));
  EXPECT_EQ(header.Subject, "From the frame");
  EXPECT_EQ(header.Sender, "user01");

  // user02 writes back: the notification files it in the frame's inbox and unread filters,
  // the log pane tells, the tray counts it.
  ASSERT_TRUE(b_msg_->ComposeNewMessage({"user01"}));
  auto b_windows = b_msg_->GetStateObject().Windows();
  // The window just opened is the last in the list. Its recipient is already filled in from the
  // name given to ComposeNewMessage.
  auto* answer = static_cast<CMsgMainFrame*>(b_windows.back());
  answer->SubjectField()->SetText("Back to you");
  answer->Body()->setPlainText("An answer.");
  answer->Send();
  // Send only queues the create; Pump carries it out and returns the events it saw. Comparing with
  // a list of one success also proves that nothing else was waiting in the queue.
  ASSERT_EQ(b_central_->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  ASSERT_TRUE(WaitFor([&] { return Filter(206).size() == 1; }));
  const uint64_t received = Filter(206).front();
  EXPECT_EQ(Filter(201), ids{received});
  EXPECT_EQ(Messages().GetNumUnreadMessages(), 1);
  EXPECT_TRUE(WaitFor(
      [&] { return frame.HostView()->LogPane().Rows().contains("New message from user02"); }));

  // Job 56 opens it; the read mark goes to the server and it leaves the unread filter.
  QueueJob(kActionViewMessage, received);
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1 && Filter(206).empty(); }));
  // The kind tells what a window is for: 3 is a message opened for viewing, 2 a forward and, in
  // the reply test, 1 a reply.
  EXPECT_EQ(Windows().front()->Info().kind, 3);
  Windows().front()->CloseFrame();
  // The next step counts windows again, so this one has to be gone from the state first; otherwise
  // the forward's wait for one window could be met by the old one.
  ASSERT_TRUE(WaitFor([&] { return Windows().empty(); }));

  // Job 58 forwards it.
  QueueJob(kActionForwardMessage, received);
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
  EXPECT_EQ(Windows().front()->Info().kind, 2);
  EXPECT_EQ(Windows().front()->SubjectField()->toPlainText(), "Fwd: Back to you");

  // The frame's lockout locks the message windows with it.
  frame.Central()->DoLockout(true);
  EXPECT_TRUE(Windows().front()->IsLocked());
  frame.Central()->DoLockout(false);
  EXPECT_FALSE(Windows().front()->IsLocked());
  Windows().front()->CloseFrame();

  // Job 61: the welcome message to oneself, with the office's welcome text (the built-in one).
  QueueJob(kActionWelcomeMessage, 0);
  // The sent filter held one message from the start of the test, so the welcome message makes it
  // 2. Being addressed to oneself, it also appears in the inbox, after the message received from
  // user02.
  ASSERT_TRUE(WaitFor([&] { return Filter(202).size() == 2; }));
  const uint64_t welcome = Filter(202).back();
  EXPECT_EQ(Filter(201), (ids{received, welcome}));
  vaulder_object_info info;
  // Asks for more than ServerHeader does, because the body read below lies in the metadata object
  // and the subject in the header.
  ASSERT_TRUE(frame.Engine().get_object_info(welcome, 0x300, info));
  EXPECT_EQ(dynamic_cast<VaulderMessage&>(*info.get_header_object()).Subject, "Welcome to Vaulder");
  // The expected text is produced from the frame's own office options, so the test does not break
  // when the wording changes. The check that it is not empty keeps two empty texts from passing as
  // equal.
  const std::string text = GetWelcomeMessageText(&frame.GetOfficeOptions());
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(dynamic_cast<VaulderMessageMetadata&>(*info.get_metadata_object()).Body, text);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(MessageAreaServerTest, AnArchiveOfTheMessagesIsFiledAsADocumentOfTheUser) {
  CMainFrame& frame = LogIn();
  // Earlier rows of the suite may have sent messages already.
  const size_t sent = Filter(202).size();
  CMsgMainFrame* compose = Compose();
  ASSERT_NE(compose, nullptr);
  Write(*compose, "user02", "To be archived", "Kept in the archive.");
  compose->Send();
  ASSERT_TRUE(WaitFor([&] { return Windows().empty() && Filter(202).size() == sent + 1; }))
      << ::testing::PrintToString(Boxes());

  // Archive, all messages: the RTF the message area writes becomes a document of the user's
  // "My Message Archives", created and uploaded through the documents area and the queue.
  PromptAnswerer<CMsgArchiveChoiceDlg> choice;
  // The answer must be in place before Archive() is called, since the choice dialog is shown and
  // answered inside that call.
  choice.answers = {1174};
  ASSERT_TRUE(Messages().Archive()) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(choice.prompts, 1);
  const QStringList folder = {QStringLiteral("Users"), QStringLiteral("user01's documents"),
                              QStringLiteral("My Message Archives")};
  // Set by the condition below as a by-product and read once the wait has succeeded.
  uint64_t id = 0;
  // Each step may still be missing when this is polled: the folder (path id 0), the document in
  // it, the object on the server, its version and the end of the upload. The checks run in that
  // order so that back() is reached only when exactly one version exists. The last two make sure
  // the queue and the frame are idle before the test reads on.
  ASSERT_TRUE(WaitFor([&] {
    const uint32_t filter_id = frame.HostView()->TreePane().GetPathID(folder);
    if (filter_id == 0) return false;
    const ids filed = Filter(filter_id);
    if (filed.size() != 1) return false;
    id = filed.front();
    const std::unique_ptr<vaulder_object> stored = b_->office().object_copy(id);
    return stored != nullptr && stored->get_versions().size() == 1 &&
           stored->get_versions().back()->is_complete() && frame.Central()->Queue().IsEmpty() &&
           !frame.IsWaitingForServer();
  })) << ::testing::PrintToString(Boxes());
  vaulder_object_info info;
  ASSERT_TRUE(frame.Engine().get_object_info(id, vaulder_object_info::kHeader, info));
  // Casting a pointer gives null for an object that is not a document, which the next line reports
  // as a failure instead of an exception.
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  ASSERT_NE(header, nullptr);
  // rfind with position 0 can match only at the start, so this is a "begins with" test. What
  // follows the fixed words in the name is not checked.
  EXPECT_EQ(header->GetLeadingString().rfind("Message Archive ", 0), 0u)
      << header->GetLeadingString();
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Covers the failure path of sending: the window goes into its sending state, the server refuses
// the create, and the failure has to find its way back to that same window with the contents
// untouched.
TEST_F(MessageAreaServerTest, ARefusedCreateReturnsTheWindowToEditing) {
  vaulder::test_server::server_options refused;
  // Names the kind of request to refuse, so the login and other requests go through as usual. The
  // next SetUp restores the default options.
  refused.connection.refused = {msg_cr_create_objects::kType};
  b_->server()->set_options(refused);
  LogIn();
  CMsgMainFrame* compose = Compose();
  ASSERT_NE(compose, nullptr);
  Write(*compose, "user02", "Refused", "The server says no.");
  compose->Send();
  // Checked straight after Send, before the event loop has had a chance to bring the refusal.
  EXPECT_TRUE(compose->IsSending());
  // Waits for both signs, the box and the return to editing, so that the checks below do not
  // depend on which comes first.
  ASSERT_TRUE(WaitFor([&] { return !Boxes().empty() && !compose->IsSending(); }));
  EXPECT_EQ(Boxes().front(), "Create document or message failed.");
  ASSERT_EQ(Windows().size(), 1u) << "the message is not lost";
  EXPECT_EQ(compose->SubjectField()->toPlainText(), "Refused");
  EXPECT_EQ(compose->Body()->toPlainText(), "The server says no.");
  compose->CloseFrame();
}

TEST_F(MessageAreaServerTest, UnsentWindowsComeBackAfterALostConnectionWithTheRecipientsAsTyped) {
  CMainFrame& frame = LogIn();
  CMsgMainFrame* draft = Compose();
  ASSERT_NE(draft, nullptr);
  // The second recipient matches no user. If the state kept resolved users instead of the typed
  // text, this part would be lost on the way back.
  Write(*draft, "user02; nobody at all", "Draft", "Half written.");
  ASSERT_NE(Compose(), nullptr) << "a second, empty window";
  ASSERT_EQ(Windows().size(), 2u);

  // The status request is lost with the connection; the end of the connection stores the
  // state (the store-all-states work) and closes them.
  b_->server()->drop_next(msg_cr_change_user_status::kType);
  frame.ChangeUserStatus("Away", false);
  // The loss shows in several places that need not change together: engine, connection state,
  // pending request and message area. Continuing after the first of them could start the new login
  // while the old session is still being taken down.
  ASSERT_TRUE(WaitFor([&] {
    return frame.Engine().get_state() == kEngineClosed &&
           frame.GetConnectionState() == kDisconnected && !frame.IsWaitingForServer() &&
           !Messages().IsStarted();
  }));
  // The exact list also proves that the unsent windows closed without asking anything.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Disconnected from Vaulder server."});
  // Destroys the closed windows for good, so a window found after the next login must be a
  // restored one.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The next login reopens the one with content, recipients as typed.
  frame.OnConnect();
  ASSERT_TRUE(WaitForOnline(frame)) << ::testing::PrintToString(Boxes());
  // Two windows were open and one returns, because the second had no content.
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
  CMsgMainFrame* again = Windows().front();
  EXPECT_EQ(again->RecipientsField()->text(), "user02; nobody at all");
  EXPECT_EQ(again->SubjectField()->toPlainText(), "Draft");
  EXPECT_EQ(again->Body()->toPlainText(), "Half written.");
  again->CloseFrame();
}

TEST_F(MessageAreaServerTest, AReplyQuotesTheAuthorByNameUnderTheUsersOwnPrefix) {
  CMainFrame& frame = LogIn();
  // The unread messages there before, so that the new one can be told from those left by other
  // tests.
  const ids unread = Filter(206);
  ASSERT_TRUE(b_msg_->ComposeNewMessage({"user01"}));
  auto* compose = static_cast<CMsgMainFrame*>(b_msg_->GetStateObject().Windows().back());
  compose->SubjectField()->SetText("Plans");
  compose->Body()->setPlainText("First line.\nSecond line.");
  compose->Send();
  ASSERT_EQ(b_central_->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  ASSERT_TRUE(WaitFor([&] { return Filter(206).size() == unread.size() + 1; }));
  uint64_t id = 0;
  // Picks the id that was not there before. If the filter held {5} and now holds {5, 9}, the loop
  // ends with 9. The wait above guarantees that the filter has grown by exactly one.
  for (const uint64_t row : Filter(206)) {
    if (std::find(unread.begin(), unread.end(), row) == unread.end()) id = row;
  }
  // Shows the inbox in the message pane; the list must have the row before it can be selected.
  frame.Central()->SetActiveType(kActiveMessages, 201);
  CMsgListView* list = program_->Messages()->List();
  ASSERT_NE(list, nullptr);
  // The frame must be idle as well, since the Reply command is disabled while a request is
  // outstanding.
  ASSERT_TRUE(WaitFor([&] { return list->HasRow(id) && !frame.IsWaitingForServer(); }));
  // The command carries no id and works on the selection, so this decides which message is
  // answered.
  list->SelectOnly(id);

  // Reply, as the menu gives it: the header names the author, user02, by full name; the
  // quoted lines carry this user's reply prefix, which names nobody.
  frame.Commands()->OnCommand(kIdReply, false);
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; })) << ::testing::PrintToString(Boxes());
  CMsgMainFrame* reply = Windows().front();
  EXPECT_EQ(reply->Info().kind, 1);
  EXPECT_EQ(reply->RecipientsField()->text(), "user02");
  EXPECT_EQ(reply->SubjectField()->toPlainText(), "Re: Plans");
  // Its window opens whole on the screen the program's window is on.
  ASSERT_TRUE(WaitFor([&] { return reply->isVisible(); }));
  const QScreen* screen = reply->screen();
  ASSERT_NE(screen, nullptr);
  // frameGeometry includes the title bar and borders, so a window whose frame sticks out of the
  // usable screen area fails too. It is read after the window is visible, when the frame's size is
  // known.
  EXPECT_TRUE(screen->availableGeometry().contains(reply->frameGeometry()))
      << "at " << reply->frameGeometry().x() << "," << reply->frameGeometry().y() << " "
      << reply->frameGeometry().width() << "x" << reply->frameGeometry().height();
  const std::string prefix = frame.GetUserOptions().GetReplyPrefix();
  EXPECT_EQ(prefix, "> ");
  const std::string body = reply->Body()->toPlainText().toStdString();
  // The two line breaks at the start leave room for the answer above the quote. The comparison
  // stops after "Sent: " because the time differs from run to run.
  EXPECT_EQ(body.rfind("\n\n-----Original Message-----\nFrom: Bea Brown (user02)\nSent: ", 0), 0u)
      << body;
  // Picks up after the time. With the prefix "> ", the two lines of the original must appear as ">
  // First line." and "> Second line.", so each line is marked and not just the first.
  EXPECT_NE(body.find("\nTo: user01\nSubject: Plans\n\n" + prefix + "First line.\n" + prefix +
                      "Second line."),
            std::string::npos)
      << body;
  // Replying read the original.
  EXPECT_TRUE(WaitFor([&] {
    const ids unread_now = Filter(206);
    return std::find(unread_now.begin(), unread_now.end(), id) == unread_now.end() &&
           !frame.IsWaitingForServer() && frame.Central()->Queue().IsEmpty();
  }));
  reply->CloseFrame();
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(MessageAreaServerTest, TheContextMenuTakesTheFramesCommandRoute) {
  CMainFrame& frame = LogIn();
  ASSERT_TRUE(b_msg_->ComposeNewMessage({"user01"}));
  auto* compose = static_cast<CMsgMainFrame*>(b_msg_->GetStateObject().Windows().back());
  compose->SubjectField()->SetText("Read me");
  compose->Body()->setPlainText("From the context menu.");
  compose->Send();
  ASSERT_EQ(b_central_->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  // Needs an unread filter that was empty before, so a test placed ahead of this one must leave
  // the messages it sends to user01 read.
  ASSERT_TRUE(WaitFor([&] { return Filter(206).size() == 1; }));
  const uint64_t id = Filter(206).front();
  frame.Central()->SetActiveType(kActiveMessages, 201);
  CMsgListView* list = program_->Messages()->List();
  ASSERT_NE(list, nullptr);
  // While a request of the frame waits for its answer the message commands are off (Select
  // All aside): the menu opens once the frame is idle.
  ASSERT_TRUE(WaitFor([&] { return list->HasRow(id) && !frame.IsWaitingForServer(); }));
  list->SelectOnly(id);

  // The context menu (menu 47): its items, View the default, the selected unread message's
  // commands enabled by the message area, and "&Mark As Read" chosen.
  std::vector<std::string> items, disabled;
  std::string default_item;
  // Takes the place of the menu's own loop: it records what the menu offers and returns the chosen
  // item at once. It holds references to the local variables above and is therefore removed again
  // before the test ends.
  program_->Messages()->exec_menu = [&](QMenu& menu, const QPoint&) -> QAction* {
    QAction* mark = nullptr;
    for (QAction* action : menu.actions()) {
      if (action->isSeparator()) continue;
      items.push_back(action->text().toStdString());
      // The item just added to the list is the one recorded as disabled.
      if (!action->isEnabled()) disabled.push_back(items.back());
      if (menu.defaultAction() == action) default_item = items.back();
      if (action->text() == "&Mark As Read") mark = action;
    }
    return mark;
  };
  // The message area must have connected its handler to the list; calling an empty function object
  // would throw.
  ASSERT_TRUE(list->on_context_menu);
  list->on_context_menu(QPoint(10, 10));
  EXPECT_EQ(items, (std::vector<std::string>{"&View", "&Reply", "Repl&y All", "&Forward",
                                             "&Print...", "&Delete", "&Mark As Read", "&Audit...",
                                             "Fla&g...", "Ar&chive...", "Other"}));
  EXPECT_EQ(default_item, "&View");
  // Lists only the commands that must be available for one selected unread message. Print, Archive
  // and Other are checked for presence above, but not for being enabled.
  for (const char* item : {"&View", "&Reply", "Repl&y All", "&Forward", "&Delete", "&Mark As Read",
                           "&Audit...", "Fla&g..."}) {
    EXPECT_EQ(std::count(disabled.begin(), disabled.end(), item), 0) << item << " disabled";
  }
  // The unread filter empties once the chosen command has taken effect, which shows that the
  // menu's choice was really carried out.
  ASSERT_TRUE(WaitFor([&] { return Filter(206).empty(); })) << ::testing::PrintToString(Boxes());
  program_->Messages()->exec_menu = nullptr;
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// A message whose audits the server stamped INT64_MAX, beyond every calendar (an audit's time
// lies outside what its signature covers): the frame lists and paints it, and a reply quotes it
// with "(invalid date)" for the time it was sent; the stored object keeps the time as it came.
TEST_F(MessageAreaServerTest, AMessageSentBeyondTheCalendarIsListedAndQuotedAsInvalid) {
  CMainFrame& frame = LogIn();
  // Remembers the inbox, so that the message with the extreme time can be found as the one that is
  // new.
  const ids before = Filter(201);
  b_->office().set_audit_time(INT64_MAX);
  ASSERT_TRUE(b_msg_->ComposeNewMessage({"user01"}));
  auto* from_b = static_cast<CMsgMainFrame*>(b_msg_->GetStateObject().Windows().back());
  from_b->SubjectField()->SetText("From beyond the calendar");
  from_b->Body()->setPlainText("Sent at the end of time.");
  from_b->Send();
  // The result is kept and checked only after the audit time has been set back. An ASSERT here
  // could leave the test with the extreme time still set on the office that the other tests share.
  const std::vector<int32_t> pumped = b_central_->Pump();
  b_->office().set_audit_time(0);
  ASSERT_EQ(pumped, std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  uint64_t received = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (const uint64_t id : Filter(201)) {
      if (std::find(before.begin(), before.end(), id) == before.end()) received = id;
    }
    return received != 0;
  }));
  vaulder_object_info info;
  ASSERT_TRUE(frame.Engine().get_object_info(received, vaulder_object_info::kCreation, info));
  // The value itself must stay as it came; the replacement text belongs to display and quoting
  // alone.
  EXPECT_EQ(info.get_create_time(), INT64_MAX);

  // The inbox as a person sees it.
  frame.Central()->SetActiveType(kActiveMessages, 201);
  ASSERT_NE(program_->Messages()->List(), nullptr);
  vaulder_gui::CCipherListCtrl& list = *program_->Messages()->List()->List();
  // Rows carry the object id as their user data, so the row is found by id whatever the sort
  // order. A negative result means it is not listed.
  const int32_t row = list.Cells().FindRowByUserData(static_cast<int64_t>(received));
  ASSERT_GE(row, 0);
  // Brings the row into view first, because a row outside the viewport would not be painted and
  // the grab below would prove nothing about its date.
  list.scrollTo(list.Cells().index(row, 0));
  // Grabbing the viewport renders it, so the painting code really runs with this time. The check
  // on the picture matters less than getting through the call.
  EXPECT_FALSE(list.viewport()->grab().isNull());
  EXPECT_EQ(list.Cells().DisplayText(row, CMsgListView::kDateSent), vaulder::kInvalidDateText);

  const size_t windows = Windows().size();
  ASSERT_TRUE(Messages().ReplyMessage(received, false));
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == windows + 1; }));
  const std::string body = Windows().back()->Body()->toPlainText().toStdString();
  // The line breaks on both sides make sure the replacement text is the whole of the "Sent" line.
  EXPECT_NE(body.find(std::string("\nSent: ") + vaulder::kInvalidDateText + "\n"),
            std::string::npos)
      << body;
  Windows().back()->CloseFrame();
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// A message whose content the frame does not hold (user02 gave it an attachment's version
// after sending it) is asked about when the frame's View runs online: Yes starts the download
// and opens no window; once held it is viewed without the question.
TEST_F(MessageAreaServerTest, ViewingAMessageNotHeldAsksAndDownloadsOnYes) {
  // Sent and changed before user01 logs in, so the frame meets the message at login with the
  // version already added.
  ASSERT_TRUE(b_msg_->ComposeNewMessage({"user01"}));
  auto* compose = static_cast<CMsgMainFrame*>(b_msg_->GetStateObject().Windows().back());
  compose->SubjectField()->SetText("With an attachment");
  compose->Body()->setPlainText("Its content comes later.");
  compose->Send();
  ASSERT_EQ(b_central_->Pump(), std::vector<int32_t>{vaulder::kEventRequestSucceeded});
  uint64_t id = 0;
  bool more = false;
  // Finds the message on the server as the highest id among the objects listed for user01, which
  // relies on newer objects having higher ids. No frame exists yet that could be asked.
  for (const auto& changed : b_->office().objects_after(0, 1000, "user01", &more)) {
    id = std::max(id, changed.id);
  }
  ASSERT_NE(id, 0u);
  // Changes the stored object directly, acting as user02. The version is created first because the
  // upload needs the number that this call returns.
  b_->office().change_object(id, "user02", [&](vaulder_object& o, vaulder_user& u) {
    VaulderMessageVersionMetadata metadata;
    uint32_t version = 0;
    o.action_create_version(b_->office().manager(), u, 3, 0, &metadata, &version);
    o.action_upload_version_chunk(b_->office().manager(), u, version,
                                  ClearBuffer("stream metadata"), ClearBuffer("stream hmac"), 10,
                                  true, 1.0);
  });

  CMainFrame& frame = LogIn();
  frame.Central()->SetActiveType(kActiveMessages, 201);
  CMsgListView* list = program_->Messages()->List();
  ASSERT_TRUE(WaitFor([&] { return list->HasRow(id) && !frame.IsWaitingForServer(); }));
  // True once the engine can give the object's information and no longer reports it as
  // unsynchronized. It is checked before, during and after the download.
  const auto held = [&] {
    vaulder_object_info info;
    return frame.Engine().get_object_info(id, 0x4000, info) && !info.get_is_unsynchronized();
  };
  // The precondition of the whole test: with the content already here, View would ask nothing.
  ASSERT_FALSE(held());
  list->SelectOnly(id);
  // The answer must be set before the command, since the box is asked and answered inside
  // OnCommand. That is also why the box can be checked right after it without a wait.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  frame.Commands()->OnCommand(kIdViewMessage, false);
  ASSERT_EQ(Boxes(), (std::vector<std::string>{"This message must be downloaded before it can be "
                                               "viewed.\nDo you wish to begin downloading now?"}));
  EXPECT_TRUE(Windows().empty());
  // Waits for an idle frame too, because the second View would be disabled while the download's
  // request is still open.
  ASSERT_TRUE(WaitFor([&] { return held() && !frame.IsWaitingForServer(); }));

  // Held now: View opens the message at once.
  frame.Commands()->OnCommand(kIdViewMessage, false);
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
  // Still the one box from the first attempt, so the second View asked nothing.
  EXPECT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
  Windows().front()->CloseFrame();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
