// A live chat through the program's frame when the connection drops (one office and server for
// the suite): user01 logs in through a ProgramFrame as the program makes it; user02 is a second
// client with its own chat interface. user02 opens a chat with user01 and lines go both ways;
// the server then drops user01's connection while user02 sends more lines. The frame's chat
// ends with the connection (the end line closes its log, kept for the next session); user01
// connects again, the log becomes a chat log document holding the lines that came before the
// drop and the end line, and a new chat with user02 carries lines both ways again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/documents/workflows/working_files.h"
#include "app/messages/chat_frame.h"
#include "app/messages/chat_interface.h"
#include "app/records/document.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/messages/chat_area.h"
#include "app/shell/program_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/port_chat_central.h"
#include "app/testing/port_msg_central.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_chat_seams.h"
#include "engine/messages/presence_messages.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/recording_sound.h"
#include "security_tools/rtf/rtf_reader.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

constexpr int kWaitMs = 60000;

strings Lines(CChatFrame& window) {
  strings out;
  for (const ChatLog::Line& line : window.Log().Lines()) out.push_back(line.text);
  return out;
}
std::string BurstLine(int i) { return "Line " + std::to_string(i) + " of the burst"; }
bool Shows(CChatFrame& window, const std::string& text) {
  const strings lines = Lines(window);
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class ChatAreaServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_chat_area_test_" + std::to_string(getpid())));
    RegisterFrontEndClasses();
    LoggedInEngineOptions options;
    options.office.user_count = 2;
    options.office.object_count = 0;
    vaulder::test_server::use_client_records(options.office.makers, options.office.level);
    vaulder::test_server::use_client_passphrases(options.office);
    options.user = "user02";
    options.folder = "vaulder_chat_area_b";
    options.callbacks = [](vaulder_client_callbacks& c) {
      UseFrontEndClasses(c);
      c.chat_class = [] { return static_cast<uint32_t>(kTagChatMessage); };
    };
    b_ = new LoggedInEngine(std::move(options));
    ASSERT_EQ(b_->failure(), "");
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
  void SetUp() override { vaulder_gui::SetMessageBoxes(&boxes_); }
  void TearDown() override { vaulder_gui::SetMessageBoxes(nullptr); }

  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  strings Boxes() const {
    strings out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }
  static bool Online(CMainFrame& frame) {
    return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
           !frame.IsWaitingForServer() && frame.Central()->Queue().IsEmpty();
  }

  // user02 opens a chat with user01; the frame's window of it, once it opened there.
  static CChatFrame* OpenChatFromB(ProgramFrame& program, uint64_t& chat_id) {
    b_dialogs_->pick = {"user01"};
    const size_t before = b_chat_->GetStateObject().FrameCount();
    b_chat_->StartNewChat(nullptr);
    if (b_central_->Pump() != std::vector<int32_t>{vaulder::kEventRequestSucceeded}) return nullptr;
    if (b_chat_->GetStateObject().FrameCount() != before + 1) return nullptr;
    chat_id = 0;
    for (const auto& [id, window] : b_chat_->GetStateObject().Frames()) {
      chat_id = std::max(chat_id, id);
    }
    CChatInterface& chat = program.Chat()->Interface();
    if (!WaitFor([&] { return chat.FindChatFrame(chat_id) != nullptr; })) return nullptr;
    return chat.FindChatFrame(chat_id);
  }

  // A line each way: user02's reaches the frame's window, the frame's reaches user02's.
  static void LinesBothWays(CChatFrame& at_a, uint64_t chat_id, const std::string& from_b,
                            const std::string& from_a) {
    CChatFrame* at_b = b_chat_->FindChatFrame(chat_id);
    ASSERT_NE(at_b, nullptr);
    at_b->Compose()->Box()->setPlainText(QString::fromStdString(from_b));
    at_b->Compose()->OnSend();
    for (const int32_t code : b_central_->Pump()) EXPECT_EQ(code, vaulder::kEventRequestSucceeded);
    ASSERT_TRUE(WaitFor([&] { return Shows(at_a, from_b); }))
        << ::testing::PrintToString(Lines(at_a));
    at_a.Compose()->Box()->setPlainText(QString::fromStdString(from_a));
    at_a.Compose()->OnSend();
    ASSERT_TRUE(WaitFor([&] { return Shows(at_a, from_a); }))
        << "shown once the server confirms it";
    ASSERT_TRUE(WaitFor([&] {
      b_central_->Deliver();
      return Shows(*at_b, from_a);
    }));
  }

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  static PortChatCentral* b_central_;
  static RecordingChatDialogs* b_dialogs_;
  static RecordingChatLogFiler* b_filer_;
  static CChatInterface* b_chat_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

FrameTestHome* ChatAreaServerTest::home_ = nullptr;
LoggedInEngine* ChatAreaServerTest::b_ = nullptr;
PortChatCentral* ChatAreaServerTest::b_central_ = nullptr;
RecordingChatDialogs* ChatAreaServerTest::b_dialogs_ = nullptr;
RecordingChatLogFiler* ChatAreaServerTest::b_filer_ = nullptr;
CChatInterface* ChatAreaServerTest::b_chat_ = nullptr;

TEST_F(ChatAreaServerTest, ADroppedConnectionEndsTheChatKeepsItsLogAndTheNextLoginChatsAgain) {
  AnsweredFrameDialogs dialogs;
  dialogs.answer = [](connection_parameters& profile) {
    const fs::path folder = home_->root() / "data";
    fs::create_directories(folder);
    profile.user_name = "user01";
    profile.office_name = b_->office().name();
    profile.password = b_->office().passphrase("user01");
    profile.use_internet_server = false;
    profile.intranet_server_host = "127.0.0.1";
    profile.server_port = std::to_string(b_->server()->port());
    profile.keep_alive_timeout = "30";
    profile.data_directory = folder.string() + "/";
  };
  MainFrameSetup setup;
  setup.settings = &home_->settings();
  setup.dialogs = &dialogs;
  platform::testing::RecordingSound sound;
  NoMailSent mail;
  ProgramFrame::Services services;
  services.sound = &sound;
  services.sender = &mail;
  services.socket_path = (home_->root() / "socket").string();
  ProgramFrame program(std::move(setup), services);
  CMainFrame& frame = program.Frame();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); })) << ::testing::PrintToString(Boxes());
  ASSERT_NE(program.Chat(), nullptr);
  CChatInterface& chat = program.Chat()->Interface();

  // user02's chat opens minimized in the frame, with the chat sound; lines go both ways.
  sound.Clear();
  uint64_t first_id = 0;
  CChatFrame* first = OpenChatFromB(program, first_id);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isMinimized());
  EXPECT_EQ(sound.played().size(), 1u);
  ASSERT_NO_FATAL_FAILURE(LinesBothWays(*first, first_id, "Are you there?", "Here I am."));
  const strings before_drop = Lines(*first);

  // The server drops the frame's connection (its next status request is lost on the way)
  // while user02's lines keep coming: the chat ends with it, its window goes, and the frame
  // tells that it is disconnected.
  CChatFrame* at_b = b_chat_->FindChatFrame(first_id);
  ASSERT_NE(at_b, nullptr);
  constexpr int kBurst = 24;
  for (int i = 0; i < kBurst; ++i) {
    if (i == kBurst / 3) {
      b_->server()->drop_next(msg_cr_change_user_status::kType);
      frame.ChangeUserStatus("Away", false);
    }
    at_b->Compose()->Box()->setPlainText(QString::fromStdString(BurstLine(i)));
    at_b->Compose()->OnSend();
    for (const int32_t code : b_central_->Pump()) EXPECT_EQ(code, vaulder::kEventRequestSucceeded);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(WaitFor([&] {
    return frame.Engine().get_state() == kEngineClosed &&
           frame.GetConnectionState() == kDisconnected && !frame.IsWaitingForServer() &&
           !chat.IsStarted();
  })) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(Boxes(), strings{"Disconnected from Vaulder server."});
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The next login: the kept log becomes a chat log document with the lines shown before the
  // drop and the end line the drop wrote.
  frame.OnConnect();
  ASSERT_TRUE(WaitFor([&] { return Online(frame) && chat.IsStarted(); }))
      << ::testing::PrintToString(Boxes());
  CDocInterface& docs = program.Documents().Interface();
  uint64_t log_id = 0;
  std::string log_name;
  ASSERT_TRUE(WaitFor([&] {
    if (!Online(frame)) return false;
    std::vector<int64_t> all;
    frame.HostView()->TreePane().GetObjIDsInFilter(102, all, false);
    for (const int64_t id : all) {
      vaulder_object_info info;
      if (!docs.GetObjectInfo(info, static_cast<uint64_t>(id),
                              vaulder_object_info::kHeader | vaulder_object_info::kVersionSummary,
                              false)) {
        continue;
      }
      const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
      // The log's header arrives before its upload ends; reading a version back while the
      // upload still runs is refused by the engine, so wait for the version to be complete.
      if (header != nullptr &&
          header->GetLeadingString().rfind("Chat Log (user01, user02) ", 0) == 0 &&
          info.get_last_complete_version_id() >= 1 && !info.get_has_incomplete_version()) {
        log_id = static_cast<uint64_t>(id);
        log_name = header->GetLeadingString();
        return true;
      }
    }
    return false;
  })) << ::testing::PrintToString(Boxes());
  const fs::path copy = home_->root() / "chat log.rtf";
  ASSERT_TRUE(program.Documents()
                  .Operations()
                  .Working()
                  .WriteVersionToDisk(nullptr, log_id, 1, copy.string(), false, true, false)
                  .success)
      << log_name;
  std::ifstream in(copy, std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto document = vaulder::ReadRtf(rtf);
  ASSERT_TRUE(document.has_value()) << rtf;
  strings read_back;
  for (const auto& paragraph : document->paragraphs) {
    std::string text;
    for (const auto& run : paragraph.runs) text += run.text;
    read_back.push_back(text);
  }
  // After the lines shown before the burst: the burst's lines that came before the drop, in
  // order and each under its header, then the end line; none that came after it.
  ASSERT_GE(read_back.size(), before_drop.size() + 1) << ::testing::PrintToString(read_back);
  EXPECT_EQ(strings(read_back.begin(), read_back.begin() + static_cast<long>(before_drop.size())),
            before_drop);
  const strings burst(read_back.begin() + static_cast<long>(before_drop.size()),
                      read_back.end() - 1);
  ASSERT_EQ(burst.size() % 2, 0u) << ::testing::PrintToString(burst);
  for (size_t i = 0; i < burst.size(); i += 2) {
    EXPECT_EQ(burst[i].rfind("user02 says (", 0), 0u) << burst[i];
    EXPECT_EQ(burst[i + 1], BurstLine(static_cast<int>(i / 2)));
  }
  EXPECT_EQ(read_back.back().rfind("End time: ", 0), 0u) << read_back.back();

  // The chat goes on: user02 opens another with the frame's user, and lines go both ways.
  uint64_t second_id = 0;
  CChatFrame* second = OpenChatFromB(program, second_id);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second_id, first_id);
  ASSERT_NO_FATAL_FAILURE(LinesBothWays(*second, second_id, "Back again?", "Yes, reconnected."));
  EXPECT_EQ(Boxes(), strings{"Disconnected from Vaulder server."});

  // The session ends under the open chat, as at the end of any connection.
  frame.Disconnect(false);
  EXPECT_TRUE(WaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
