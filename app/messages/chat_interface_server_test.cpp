// One live chat end to end on the in-process test server: the members A (user03) and B
// (user01) each run a chat interface over their own engine client. A starts a chat with B (the
// picker chooses B; key signing on demand while B is untrusted); B's window opens minimized,
// alerts and sounds; the typing state and lines go both ways and appear in both logs once the
// server confirms them; a presence change reaches A's window; B leaves and A sees the
// departure; A closes with "Exit and Save" and the log handed for its document reads back to
// the lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/chat_frame.h"
#include "app/messages/chat_interface.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/front_end_classes.h"
#include "app/testing/logged_in_office.h"
#include "app/testing/port_chat_central.h"
#include "app/testing/port_msg_central.h"
#include "app/testing/recording_chat_seams.h"
#include "gui_components/utilities/date_time_text.h"
#include "security_tools/rtf/rtf_reader.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;
using vaulder::kEventRequestSucceeded;

struct ChatMember {
  std::string name;
  EnginePort* port = nullptr;
  std::unique_ptr<PortChatCentral> central;
  RecordingChatDialogs dialogs;
  RecordingChatLogFiler filer;
  std::unique_ptr<CChatInterface> chat;
};

class ChatServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    RegisterFrontEndClasses();
    LoggedInOfficeOptions options;
    options.office.user_count = 3;
    options.office.object_count = 0;
    options.folder = "vaulder_chat_server_test";
    options.callbacks = [](vaulder_client_callbacks& c) {
      UseFrontEndClasses(c);
      c.chat_class = [] { return static_cast<uint32_t>(kTagChatMessage); };
    };
    login_ = new LoggedInOffice(std::move(options));
    ASSERT_EQ(login_->failure(), "");
    members_ = new std::vector<ChatMember>(2);
    // A is the office's third member, B its first, whose key A's client does not trust yet.
    for (size_t i = 0; i < 2; ++i) {
      ChatMember& m = (*members_)[i];
      const size_t member = i == 0 ? 2 : 0;
      m.name = login_->member(member).name;
      m.port = login_->member(member).port.get();
      m.central =
          std::make_unique<PortChatCentral>(*m.port, *login_->member(member).recorder, m.name);
      m.chat = std::make_unique<CChatInterface>(*m.central, *m.port, *m.port, m.dialogs, m.filer);
      m.chat->SetTimings({80, 1000});
      m.central->SetInterface(m.chat.get());
      ASSERT_TRUE(m.chat->Start());
    }
  }
  static void TearDownTestSuite() {
    if (members_ != nullptr) {
      for (ChatMember& m : *members_) m.chat.reset();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete members_;
    delete login_;
  }

 protected:
  static ChatMember& A() { return (*members_)[0]; }
  static ChatMember& B() { return (*members_)[1]; }
  static strings Lines(CChatFrame& frame) {
    strings out;
    for (const ChatLog::Line& line : frame.Log().Lines()) out.push_back(line.text);
    return out;
  }
  static strings Tail(CChatFrame& frame, size_t from) {
    const strings all = Lines(frame);
    return from < all.size() ? strings(all.begin() + static_cast<long>(from), all.end())
                             : strings{};
  }
  static bool DeliverTo(ChatMember& m, int32_t code) {
    if (!m.central->WaitFor(code)) return false;
    m.central->Deliver();
    return true;
  }

  static LoggedInOffice* login_;
  static std::vector<ChatMember>* members_;
};

LoggedInOffice* ChatServerTest::login_ = nullptr;
std::vector<ChatMember>* ChatServerTest::members_ = nullptr;

TEST_F(ChatServerTest, InviteLinesBothWaysTypingPresenceLeaveAndTheSavedLog) {
  // B is online at A's client once A has heard of B's login.
  A().central->Deliver();
  A().dialogs.pick = {B().name};
  A().chat->StartNewChat(nullptr);
  EXPECT_EQ(A().dialogs.shown, (strings{"picker: Select Users for Chat", "key signing 0"}))
      << "B's key is not yet trusted at A";
  const strings& selectable = A().dialogs.picker_selectable;
  EXPECT_NE(std::find(selectable.begin(), selectable.end(), B().name), selectable.end());
  ASSERT_EQ(A().central->Pump(), std::vector<int32_t>{kEventRequestSucceeded});
  ASSERT_EQ(A().chat->GetStateObject().FrameCount(), 1u);
  const uint64_t chat_id = A().chat->GetStateObject().Frames().front().first;
  CChatFrame* at_a = A().chat->FindChatFrame(chat_id);
  ASSERT_NE(at_a, nullptr);
  EXPECT_FALSE(at_a->isMinimized());
  EXPECT_EQ(Lines(*at_a)[0], "Creator: " + A().name);
  EXPECT_EQ(Lines(*at_a)[2], "Participants: " + B().name + ", " + A().name) << "sorted";

  // B's window: minimized, with the attention and the sound.
  ASSERT_TRUE(DeliverTo(B(), vaulder::kEventChatOpened));
  CChatFrame* at_b = B().chat->FindChatFrame(chat_id);
  ASSERT_NE(at_b, nullptr);
  EXPECT_TRUE(at_b->isMinimized());
  EXPECT_GE(B().central->alerts, 1);
  EXPECT_EQ(B().central->sound.played().size(), 1u);
  EXPECT_EQ(Lines(*at_b)[0], "Creator: " + A().name);
  const int a_row = at_b->Header()->FindRow(A().name);
  const int a_icon = at_b->Header()->RowIcon(a_row);

  // A types: one typing state reaches B; 80 ms after the last key the end of typing.
  QTest::keyClicks(at_a->Compose()->Box(), "Hel");
  EXPECT_EQ(A().central->Pump(), std::vector<int32_t>{kEventRequestSucceeded});
  ASSERT_TRUE(DeliverTo(B(), vaulder::kEventChatMessage));
  EXPECT_EQ(at_b->Header()->RowIcon(a_row), a_icon + 1) << "typing";
  QTRY_VERIFY_WITH_TIMEOUT(!at_a->IsTypingSent(), 5000);
  EXPECT_EQ(A().central->Pump(), std::vector<int32_t>{kEventRequestSucceeded});
  ASSERT_TRUE(DeliverTo(B(), vaulder::kEventChatMessage));
  EXPECT_EQ(at_b->Header()->RowIcon(a_row), a_icon) << "typing ended";
  EXPECT_EQ(Lines(*at_b).size(), 4u) << "typing states write no line";

  // A's line: in A's log once the server confirms it, and in B's.
  at_a->Compose()->Box()->setPlainText("Hello B");
  const size_t a_before = Lines(*at_a).size();
  const size_t b_before = Lines(*at_b).size();
  at_a->Compose()->OnSend();
  EXPECT_EQ(Lines(*at_a).size(), a_before) << "not before the server confirms it";
  const std::vector<int32_t> codes = A().central->Pump();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), kEventRequestSucceeded);
  const std::string said = A().name + " says (" + vaulder_gui::TimeString(A().central->now) + "):";
  EXPECT_EQ(Tail(*at_a, a_before), (strings{said, "Hello B"}));
  ASSERT_TRUE(vaulder::client_testing::eventually([&] {
    B().central->Deliver();
    return Lines(*at_b).size() >= b_before + 2;
  }));
  EXPECT_EQ(Tail(*at_b, b_before), (strings{said, "Hello B"}));

  // B answers.
  at_b->Compose()->Box()->setPlainText("Hello A");
  at_b->Compose()->OnSend();
  for (int32_t code : B().central->Pump()) EXPECT_EQ(code, kEventRequestSucceeded);
  const std::string b_said =
      B().name + " says (" + vaulder_gui::TimeString(B().central->now) + "):";
  ASSERT_TRUE(vaulder::client_testing::eventually([&] {
    A().central->Deliver();
    const strings lines = Lines(*at_a);
    return std::find(lines.begin(), lines.end(), "Hello A") != lines.end();
  }));
  const strings a_lines = Lines(*at_a);
  EXPECT_EQ(strings(a_lines.end() - 2, a_lines.end()), (strings{b_said, "Hello A"}));
  EXPECT_EQ(Tail(*at_b, Lines(*at_b).size() - 2), (strings{b_said, "Hello A"}));

  // B's presence changes: A's window shows it.
  int32_t status = 0;
  ASSERT_TRUE(B().port->request_change_user_status("Away", status));
  ASSERT_EQ(login_->member(0).recorder->completion(status), kEventRequestSucceeded);
  ASSERT_TRUE(vaulder::client_testing::eventually([&] {
    A().central->Deliver();
    return Lines(*at_a).back() == B().name + " is Away.";
  }));
  EXPECT_EQ(at_a->Header()->RowIcon(at_a->Header()->FindRow(B().name)), 3);

  // B leaves with the log saved: the leave goes out, A sees the departure.
  B().dialogs.exit_answer = kChatExitSave;
  at_b->CloseFrame();
  EXPECT_EQ(B().chat->FindChatFrame(chat_id), nullptr);
  EXPECT_EQ(B().central->Pump(), std::vector<int32_t>{kEventRequestSucceeded});
  ASSERT_EQ(B().filer.filed.size(), 1u);
  ASSERT_TRUE(DeliverTo(A(), vaulder::kEventChatLeft));
  EXPECT_EQ(Lines(*at_a).back(),
            B().name + " has left the chat (" + vaulder_gui::TimeString(A().central->now) + ").");
  EXPECT_EQ(at_a->Header()->RowIcon(at_a->Header()->FindRow(B().name)), 0);

  // A closes with "Exit and Save": the record handed for the log document reads back.
  const strings shown_at_a = Lines(*at_a);
  A().dialogs.exit_answer = kChatExitSave;
  at_a->CloseFrame();
  EXPECT_EQ(A().central->Pump(), std::vector<int32_t>{kEventRequestSucceeded});
  ASSERT_EQ(A().filer.filed.size(), 1u);
  const ChatStateInfo& record = A().filer.filed[0];
  EXPECT_EQ(record.Creator, A().name);
  EXPECT_EQ(record.Participants, (strings{B().name, A().name}));
  const auto document = vaulder::ReadRtf(record.Log);
  ASSERT_TRUE(document.has_value());
  strings read_back;
  for (const auto& paragraph : document->paragraphs) {
    std::string text;
    for (const auto& run : paragraph.runs) text += run.text;
    read_back.push_back(text);
  }
  ASSERT_EQ(read_back.size(), shown_at_a.size() + 1);
  EXPECT_EQ(strings(read_back.begin(), read_back.end() - 1), shown_at_a);
  EXPECT_EQ(read_back.back(), "End time: " + vaulder_gui::LongDateTimeString(A().central->now));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
