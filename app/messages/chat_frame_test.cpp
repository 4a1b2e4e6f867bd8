// The chat interface and its windows over recording seams: starting a chat (the picker's
// candidates, key signing on demand, the queued actions), windows opened by a confirmation or
// a notification, lines, typing marks and presence, orphans replayed, lockout, closing with and
// without the log, the state stored at the end of a connection and the pending logs of the next
// session; the window's rules as tables; what other members could forge, dropped with a log
// line.
#include "app/messages/chat_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "app/core/action_types.h"
#include "app/messages/chat_exit_dialog.h"
#include "app/messages/chat_interface.h"
#include "app/messages/chat_rules.h"
#include "app/testing/recording_chat_seams.h"
#include "app/testing/users_fixtures.h"
#include "engine/base/log.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/date_time_text.h"
#include "security_tools/rtf/rtf_reader.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;

// Guards g_log. The store test calls into the interface from a second thread while the test body
// does the same, so log lines can arrive on either one.
std::mutex g_log_mutex;
// Lines captured since the running fixture test began; SetUp empties it, so one test's lines
// cannot satisfy the next test's Logged checks.
std::vector<std::string> g_log;
// Installed as the log sink by SetUp. It copies the text into g_log under the lock, so Logged can
// search it later.
void Capture(const char* line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.emplace_back(line);
}
// True when a captured line contains `part`. It searches everything since SetUp, so a line logged
// by an earlier step of the same test also counts; pass text that only the checked step can
// produce.
bool Logged(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return std::any_of(g_log.begin(), g_log.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// ---- Rules -----------------------------------------------------------------------------------

TEST(ChatRulesTest, PresenceAndTrustImages) {
  const struct {
    const char* presence;
    bool typing;
    int icon;
  } rows[] = {{"Online", false, 1}, {"Online", true, 2},        {"Be Right Back", false, 3},
              {"Away", true, 4},    {"Out To Lunch", false, 3}, {"Logging In", false, 5},
              {"Busy", true, 6},    {"On The Phone", false, 5}, {"", false, 7},
              {"online", false, 7}, {"Offline", true, 8}};
  for (const auto& row : rows) {
    EXPECT_EQ(ChatPresenceIcon(row.presence, row.typing), row.icon) << row.presence;
  }
  // Trust images do not follow the order of the levels, and a level outside 1 to 3 yields -1
  // rather than an index.
  EXPECT_EQ(ChatTrustIcon(1), 4);
  EXPECT_EQ(ChatTrustIcon(2), 3);
  EXPECT_EQ(ChatTrustIcon(3), 0);
  EXPECT_EQ(ChatTrustIcon(0), -1);
  EXPECT_EQ(ChatTrustIcon(4), -1);
}

// A stored ratio counts only when it parses and lies strictly between 0 and 1; both ends are
// refused, since a row given nothing or everything would squeeze out the others. Whatever fails
// falls back to the default passed in, here 0.25.
TEST(ChatRulesTest, RatiosAndRowHeights) {
  const struct {
    std::optional<std::string> stored;
    double expected;
  } ratios[] = {{std::nullopt, 0.25}, {"", 0.25},     {"0", 0.25},   {"1.5", 0.25},
                {"1", 0.25},          {"-0.2", 0.25}, {"abc", 0.25}, {"0.3333", 0.3333}};
  for (const auto& row : ratios) {
    EXPECT_DOUBLE_EQ(ChatRatio(row.stored, 0.25), row.expected) << row.stored.value_or("none");
  }
  // The same refused text with the log row's default gives 0.57, so the fallback belongs to the
  // caller and not to the parser.
  EXPECT_DOUBLE_EQ(ChatRatio(std::string("1.5"), kChatLogRatio), 0.57);
  const ChatRowHeights normal = ChatRows(400, 0.25, 0.57);
  EXPECT_EQ(normal.header, 100);
  EXPECT_EQ(normal.log, 227) << "400 x 0.57 is 227.99..., truncated";
  // The compose row takes what the other two leave: 400 - 100 - 227 = 73. The pixel lost by
  // truncating the log row therefore ends up here.
  EXPECT_EQ(normal.compose, 73);
  // At 20 pixels the header's share is 5 and is raised to 10, the log gets 11 (11.4 truncated),
  // and the remainder of -1 is raised to 10 for the compose row. The rows then add up to 31, more
  // than the height given, so callers cannot rely on the sum.
  const ChatRowHeights tiny = ChatRows(20, 0.25, 0.57);
  EXPECT_EQ(tiny.header, 10);
  EXPECT_EQ(tiny.log, 11);
  EXPECT_EQ(tiny.compose, 10);
  // Ratios are written with four decimals. A total of 0 gives no text at all, which also keeps the
  // division by zero from happening.
  EXPECT_EQ(ChatRatioText(100, 400), std::optional<std::string>("0.2500"));
  EXPECT_EQ(ChatRatioText(100, 0), std::nullopt) << "a minimized window writes no ratios";
}

// The stored text is four edges in the order top, left, bottom, right, then a show state. Only
// state 1 is restored, and a text with fewer than five numbers is refused. The work area's 768
// bounds the vertical edges and its 1024 the horizontal ones.
TEST(ChatRulesTest, StoredPlacement) {
  const struct {
    const char* stored;
    std::optional<ChatPlacement> expected;
  } rows[] = {
      {"", std::nullopt},
      {"10 20 510 320", std::nullopt},
      {"10 20 510 320 3", std::nullopt},  // maximized: not restored
      {"10 20 510 320 1", ChatPlacement{10, 20, 510, 320}},
      {"-5 -8 100 50 1", ChatPlacement{0, 0, 200, 200}},     // off screen, under 200 pixels
      {"50 60 120 150 1", ChatPlacement{50, 60, 250, 260}},  // under 200 pixels grows to 200
      {"720 980 1000 1300 1", ChatPlacement{620, 880, 1000, 1300}},  // at the work area's edge
      // The settings file may hold any numbers: clamped before any sum (under UBSan, without
      // an overflow), and the window no larger than the work area.
      {"2147483647 2147483647 -2147483648 -2147483648 1",
       ChatPlacement{16777116, 16777116, 16777416, 16777416}},
      {"-2147483648 -2147483648 2147483647 2147483647 1", ChatPlacement{0, 0, 768, 1024}},
      {"10 20 99999999999 99999999999 1", ChatPlacement{10, 20, 778, 1044}},
  };
  // The clamping order shows in the largest row. Each edge is first limited to 16777216 in size,
  // the bottom then grows to top + 200 = 16777416, and last the top moves back by 100 to 16777116
  // because it lies past the work area. Moving the top before growing the bottom would give a
  // different bottom.
  for (const auto& row : rows) {
    const auto got = ChatStoredPlacement(std::string(row.stored), 768, 1024);
    ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.stored;
    // A refused text has no placement to compare, and reading `got` would be undefined; the
    // assertion above has already checked that both sides are empty.
    if (!got) continue;
    EXPECT_EQ(got->top, row.expected->top) << row.stored;
    EXPECT_EQ(got->left, row.expected->left) << row.stored;
    EXPECT_EQ(got->bottom, row.expected->bottom) << row.stored;
    EXPECT_EQ(got->right, row.expected->right) << row.stored;
  }
  EXPECT_EQ(ChatPlacementText(1, 2, 3, 4, 1), "1 2 3 4 1");
}

// ---- The interface and its windows -----------------------------------------------------------

class ChatInterfaceTest : public ::testing::Test {
 protected:
  // The sink is swapped before the interface is built, so its start-up lines are captured too. The
  // users must be in the engine before Start. dave is the only one offline and has no presence
  // text, which the picker test relies on.
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_log_mutex);
      g_log.clear();
    }
    previous_sink_ = vaulder::GetLogSink();
    vaulder::SetLogSink(Capture);
    AddUser("alice", "Alice Archer", "Online", 3);
    AddUser("bob", "Bob Baker", "Away", 3);
    AddUser("carol", "Carol Cole", "Busy", 3);
    AddUser("dave", "Dave Dale", "", 3, false);
    chat_ = std::make_unique<CChatInterface>(central_, engine_, engine_, dialogs_, filer_);
    // Short timings let the typing test see the timer expire. The default typing period of 7000 ms
    // would outlast the 5000 ms that test waits.
    chat_->SetTimings({60, 1000});
    ASSERT_TRUE(chat_->Start());
  }
  // The order matters. The interface goes first, while the fakes it refers to still exist. Windows
  // are deleted later, through posted events, and no event loop runs between tests, so the
  // deletions are delivered by hand. The sink is restored last, so lines logged during the
  // teardown still go to Capture.
  void TearDown() override {
    chat_.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vaulder::SetLogSink(previous_sink_);
  }
  // Adds a user to the fake engine's list, whose order is the order in which the picker offers
  // candidates. `trust` feeds the key-signing check and `presence` the participants' row images.
  void AddUser(const std::string& name, const std::string& full, const std::string& presence,
               int32_t trust, bool online = true) {
    UserSpec spec(name, full);
    spec.trust = trust;
    auto user = MakeUser(spec);
    user->set_online(online);
    user->set_status_text(presence);
    engine_.users.push_back(std::move(user));
  }
  // Gives the engine's own user, so a change made through the reference is seen by the interface.
  // An unknown name fails the test without stopping it, and the first user is returned only
  // because a reference must refer to something.
  vaulder_user& User(const std::string& name) {
    for (auto& user : engine_.users) {
      if (user->get_username() == name) return *user;
    }
    ADD_FAILURE() << name;
    return *engine_.users.front();
  }
  // A chat opened by bob with alice, bob and carol.
  CChatFrame* OpenFromBob(uint64_t id = 41) {
    // The names are passed out of order on purpose: the window is expected to list them as alice,
    // bob, carol. The result is null if no window was opened.
    chat_->ServerNotificationNewChat(id, "bob", {"carol", "bob", "alice"}, 3);
    return chat_->FindChatFrame(id);
  }
  // Reads the window's ChatLog, not the pane. A chat message makes two entries, its heading and
  // its text, which is where the line counts in these tests come from.
  static strings Lines(CChatFrame& frame) {
    strings out;
    for (const ChatLog::Line& line : frame.Log().Lines()) out.push_back(line.text);
    return out;
  }
  // Reads what the log control displays. It can lag behind Lines when a line was added on another
  // thread, because the pane is then updated through the GUI thread's queue.
  static std::string Shown(CChatFrame& frame) {
    return frame.LogPane()->Control()->toPlainText().toStdString();
  }
  // The time text as the window prints it, made by the same formatter so the expectations hold in
  // any locale or time zone.
  std::string At(int64_t time) const { return vaulder_gui::TimeString(time); }
  // Starts the interface again over a stored state holding pending logs, oldest first.
  bool RestartWithPendingLogs(const strings& logs) {
    // The state has to be in the fake engine before Start, which is where the interface picks it
    // up. Stop comes first because SetUp has already started the interface.
    auto state = std::make_unique<CChatState>();
    for (const std::string& log : logs) {
      auto info = std::make_unique<ChatStateInfo>();
      info->Log = log;
      state->AddPendingLog(std::move(info));
    }
    engine_.retrieved = std::move(state);
    chat_->Stop();
    return chat_->Start();
  }

  // The fakes are declared before chat_, which holds references to them, so they are destroyed
  // after it even if a test leaves early.
  RecordingChatCentral central_;
  FakeChatEngine engine_;
  RecordingChatDialogs dialogs_;
  RecordingChatLogFiler filer_;
  std::unique_ptr<CChatInterface> chat_;
  vaulder::LogSink previous_sink_ = nullptr;
};

TEST_F(ChatInterfaceTest, StartingAChatPicksAmongOnlineUsersAndQueuesTheOpen) {
  // Chats disabled: the message comes before any user is read.
  central_.office_options.EnableChat = false;
  // With the user list unreadable, reaching for it would show up as a different outcome, so the
  // single message proves that the office option is checked first.
  engine_.users_readable = false;
  chat_->StartNewChat(nullptr);
  EXPECT_EQ(dialogs_.shown, strings{"inform: Chats have been disabled for your Office. Please "
                                    "contact\nyour Security Officer for more information."});
  central_.office_options.EnableChat = true;
  engine_.users_readable = true;

  // Nobody online.
  dialogs_.shown.clear();
  for (auto& user : engine_.users) user->set_online(false);
  chat_->StartNewChat(nullptr);
  EXPECT_EQ(dialogs_.shown, strings{"inform: There are no other users currently online."});
  // dave stays offline, so from here on he is the one user who must not be offered.
  for (const char* name : {"alice", "bob", "carol"}) User(name).set_online(true);

  // dave is offline: not preselected; alice always is; the candidates in list order.
  dialogs_.shown.clear();
  dialogs_.pick = {"carol"};
  // dave is asked for but offline, and alice is not asked for at all. The picker still starts with
  // alice and bob, since the local user always takes part.
  const strings selected = {"bob", "dave"};
  chat_->StartNewChat(&selected);
  EXPECT_EQ(dialogs_.shown, strings{"picker: Select Users for Chat"});
  EXPECT_EQ(dialogs_.picker_initial, (strings{"alice", "bob"}));
  EXPECT_EQ(dialogs_.picker_selectable, (strings{"alice", "bob", "carol"}));
  EXPECT_EQ(dialogs_.picker_minimum, 2);
  ASSERT_EQ(central_.queue.size(), 1u);
  Action& open = *central_.queue.front();
  // The open carries alice and bob, who were preselected, together with carol, who was picked. The
  // window itself appears only when the server's response arrives.
  EXPECT_EQ(open.type, kActionOpenChat);
  EXPECT_EQ(open.group_id, 0);
  EXPECT_EQ(open.names, (strings{"alice", "bob", "carol"}));
  EXPECT_EQ(open.progress_text, "Starting chat...");
  EXPECT_EQ(open.completion_text, "Chat started");
  EXPECT_EQ(central_.pump_posts, 1);

  // An untrusted participant: key signing on demand; Cancel abandons the chat, OK with a new
  // signature queues it before the open.
  central_.queue.clear();
  // Level 1 is what triggers key signing here; the other users keep level 3. Bob is preselected
  // through `selected`, so both of the next attempts meet the check.
  User("bob").get_trust_path().level = 1;
  dialogs_.shown.clear();
  dialogs_.key_signing_answer = 2;
  chat_->StartNewChat(&selected);
  EXPECT_EQ(dialogs_.shown, (strings{"picker: Select Users for Chat", "key signing 0"}));
  EXPECT_TRUE(central_.queue.empty());
  dialogs_.key_signing_answer = 1;
  dialogs_.signatures_to_make = 1;
  chat_->StartNewChat(&selected);
  ASSERT_EQ(central_.queue.size(), 2u);
  // The signature update stands ahead of the open, so the chat is not requested before the new
  // signature has been.
  EXPECT_EQ(central_.queue[0]->type, kActionSetUserKeySignatures);
  EXPECT_EQ(central_.queue[0]->progress_text, "Updating key signatures...");
  EXPECT_EQ(central_.queue[1]->type, kActionOpenChat);
  // The picker cancelled: nothing.
  central_.queue.clear();
  dialogs_.picker_answer = 2;
  chat_->StartNewChat(nullptr);
  EXPECT_TRUE(central_.queue.empty());
}

// Follows a chat begun by someone else from opening to departure. Images are checked as numbers: 3
// is away, 5 busy, 0 departed, and one more than the plain number means typing.
TEST_F(ChatInterfaceTest, AnotherMembersChatOpensMinimizedWithItsHeaderLinesAndAlerts) {
  CChatFrame* frame = OpenFromBob();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isMinimized());
  EXPECT_EQ(frame->windowTitle(), "Vaulder Chat - alice - Orrinvale");
  EXPECT_GE(central_.alerts, 1);
  ASSERT_EQ(central_.sound.played().size(), 1u) << "the built-in sound";
  EXPECT_TRUE(central_.sound.played()[0].file.empty());
  EXPECT_EQ(
      Lines(*frame),
      (strings{"Creator: bob", "Trust Level: Fully trusted", "Participants: alice, bob, carol",
               "Start time: " + vaulder_gui::LongDateTimeString(central_.now)}));
  // The pane must hold the same four lines as the log, joined by newlines with none trailing, so
  // displayed text and stored log agree.
  EXPECT_EQ(Shown(*frame),
            "Creator: bob\nTrust Level: Fully trusted\nParticipants: alice, bob, "
            "carol\nStart time: " +
                vaulder_gui::LongDateTimeString(central_.now));
  CHeaderPane& header = *frame->Header();
  EXPECT_EQ(header.FindRow("alice"), 0);
  EXPECT_EQ(header.RowIcon(header.FindRow("bob")), 3) << "away";
  EXPECT_EQ(header.RowIcon(header.FindRow("carol")), 5) << "busy";
  EXPECT_EQ(header.TrustText(), "Fully trusted");
  EXPECT_EQ(header.List()->topLevelItem(1)->text(1), "Bob Baker");

  // A chat item, a typing mark and its end; one's own item only through the response.
  const int alerts = central_.alerts;
  // Moves the fake clock, so the time printed with the messages differs from the chat's start
  // time.
  central_.now += 5;
  VaulderChat typing("bob", "", VaulderChat::kStateTyping);
  chat_->ServerNotificationChatMessage(41, &typing, "bob");
  // Bob is Away, image 3, so his typing mark shows as 4.
  EXPECT_EQ(header.RowIcon(header.FindRow("bob")), 4);
  EXPECT_EQ(central_.alerts, alerts) << "a typing mark neither flashes nor sounds";
  EXPECT_EQ(Lines(*frame).size(), 4u);
  VaulderChat line("bob", "Hello, Alice", VaulderChat::kStateLine);
  chat_->ServerNotificationChatMessage(41, &line, "bob");
  // A line from bob ends his typing mark without a separate end-of-typing item: the image returns
  // from 4 to 3.
  EXPECT_EQ(header.RowIcon(header.FindRow("bob")), 3);
  EXPECT_GT(central_.alerts, alerts);
  // The user's own line is shown when the server's response brings it back, which puts it in the
  // log in the order the server handled it.
  Action own;
  own.chat_id = 41;
  own.chat_object = std::make_unique<VaulderChat>("alice", "Hi Bob", VaulderChat::kStateLine);
  chat_->ServerResponseChatMessage(own);
  const strings lines = Lines(*frame);
  // Four header lines, then two for each of the two messages.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(strings(lines.begin() + 4, lines.end()),
            (strings{"bob says (" + At(central_.now) + "):", "Hello, Alice",
                     "alice says (" + At(central_.now) + "):", "Hi Bob"}));

  // Presence: carol goes away; bob leaves; bob's later presence changes nothing.
  chat_->ServerNotificationUserStatus("carol", "Away");
  EXPECT_EQ(header.RowIcon(header.FindRow("carol")), 3);
  EXPECT_EQ(header.RowPresence(header.FindRow("carol")), "Away");
  chat_->ServerNotificationLeftChat(41, "bob");
  EXPECT_EQ(header.RowIcon(header.FindRow("bob")), 0);
  // A departed participant's row is final: bob's new presence neither changes image 0 nor adds a
  // line. eve takes no part in this chat, so her change is ignored as well.
  chat_->ServerNotificationUserStatus("bob", "Online");
  chat_->ServerNotificationUserStatus("eve", "Online");
  EXPECT_EQ(header.RowIcon(header.FindRow("bob")), 0);
  const strings after = Lines(*frame);
  EXPECT_EQ(strings(after.begin() + 8, after.end()),
            (strings{"carol is Away.", "bob has left the chat (" + At(central_.now) + ")."}));
  // carol's new presence shows with her next typing mark.
  VaulderChat carol_typing("carol", "", VaulderChat::kStateTyping);
  chat_->ServerNotificationChatMessage(41, &carol_typing, "carol");
  // Away with typing is 4. A stale Busy would have given 6, so the row's stored presence was
  // updated along with its image.
  EXPECT_EQ(header.RowIcon(header.FindRow("carol")), 4);
}

TEST_F(ChatInterfaceTest, TypingKeepsOneStateInFlightAndSendingClearsIt) {
  Action open;
  open.chat_id = 7;
  open.names = {"alice", "bob"};
  // The response to the user's own open request creates the window, with alice as creator and the
  // window shown normally instead of minimized.
  chat_->ServerResponseOpenChat(open, 2);
  CChatFrame* frame = chat_->FindChatFrame(7);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->isMinimized()) << "the creator's own window";
  EXPECT_EQ(Lines(*frame)[0], "Creator: alice");
  vaulder_gui::CSecureRichEditCtrl* box = frame->Compose()->Box();
  QTest::keyClicks(box, "Hel");
  std::vector<Action*> sent = central_.Queued(kActionSendChatMessage);
  // Only the first key sends a state. Later keys find it already sent and merely push the timer
  // back, which keeps the queue from filling with one item per key.
  ASSERT_EQ(sent.size(), 1u) << "one typing state for three keys";
  const auto* item = static_cast<const VaulderChat*>(sent[0]->chat_object.get());
  EXPECT_EQ(item->State, VaulderChat::kStateTyping);
  EXPECT_EQ(item->Sender, "alice");
  EXPECT_EQ(item->Text, "");
  EXPECT_EQ(sent[0]->chat_id, 7u);
  // Actions from one window carry its group id, so they can be told apart from those of other
  // chats.
  EXPECT_EQ(sent[0]->group_id, frame->Info().ActionGroupId);
  EXPECT_TRUE(frame->TypingTimer().isActive());
  // The end of typing follows the last key.
  QTRY_COMPARE_WITH_TIMEOUT(central_.Queued(kActionSendChatMessage).size(), size_t{2}, 5000);
  sent = central_.Queued(kActionSendChatMessage);
  // The end of typing is an item of state 1 with an empty text. A real line has state 1 too, as
  // checked below, so the text is what separates the two.
  EXPECT_EQ(static_cast<const VaulderChat*>(sent[1]->chat_object.get())->State, 1u);
  EXPECT_EQ(static_cast<const VaulderChat*>(sent[1]->chat_object.get())->Text, "");
  EXPECT_FALSE(frame->IsTypingSent());

  // Typing again, then Send: the line, and no end-of-typing after it.
  QTest::keyClicks(box, "lo  ");
  QTest::mouseClick(frame->Compose()->SendButton(), Qt::LeftButton);
  sent = central_.Queued(kActionSendChatMessage);
  // In order: typing, end of typing, typing again, the line. A fifth item would mean that sending
  // had left the typing state open.
  ASSERT_EQ(sent.size(), 4u);
  const auto* line = static_cast<const VaulderChat*>(sent[3]->chat_object.get());
  EXPECT_EQ(line->Text, "Hello");
  EXPECT_EQ(line->State, 1u);
  EXPECT_TRUE(box->toPlainText().isEmpty());
  // The timer must stop with the send, or it would later queue an end of typing that the line has
  // already implied.
  EXPECT_FALSE(frame->TypingTimer().isActive());
  EXPECT_EQ(Lines(*frame).size(), 4u) << "one's own line waits for the server";
  // The default period of the typing timer.
  chat_->SetTimings({});
  chat_->ServerNotificationNewChat(8, "bob", {"alice", "bob"}, 1);
  EXPECT_EQ(chat_->FindChatFrame(8)->TypingTimer().interval(), 7000);
  EXPECT_EQ(chat_->FindChatFrame(8)->FlashTimer().interval(), 1000);
}

TEST_F(ChatInterfaceTest, OrphansAreReplayedWithTheirArrivalTimes) {
  // Kept because the clock moves twice before the window opens; the replay has to print this time
  // and not the time of opening.
  const int64_t first = central_.now;
  VaulderChat early("carol", "Are you there?", VaulderChat::kStateLine);
  chat_->ServerNotificationChatMessage(55, &early, "carol");
  central_.now += 3;
  chat_->ServerNotificationLeftChat(55, "carol");
  // No window exists for chat 55, so its participants are not known yet. The departure can be
  // judged only on replay, when mallory turns out to be no participant and is dropped with a log
  // line.
  chat_->ServerNotificationLeftChat(55, "mallory");
  EXPECT_EQ(chat_->FindChatFrame(55), nullptr);
  EXPECT_TRUE(chat_->GetStateObject().HasOrphans(55));
  central_.now += 60;
  CChatFrame* frame = OpenFromBob(55);
  ASSERT_NE(frame, nullptr);
  const strings lines = Lines(*frame);
  // Four header lines, two for carol's message and one for her departure; mallory's adds none.
  // Orphans follow the header lines in order of arrival.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(strings(lines.begin() + 4, lines.end()),
            (strings{"carol says (" + At(first) + "):", "Are you there?",
                     "carol has left the chat (" + At(first + 3) + ")."}));
  EXPECT_EQ(frame->Header()->RowIcon(frame->Header()->FindRow("carol")), 0);
  // Replaying removes the held items, so they cannot be shown a second time.
  EXPECT_FALSE(chat_->GetStateObject().HasOrphans(55));
  EXPECT_TRUE(Logged("mallory is no participant"));
}

TEST_F(ChatInterfaceTest, WhatOtherMembersCouldForgeIsDroppedWithALogLine) {
  // A participant the local list does not hold yet shows by user name.
  chat_->ServerNotificationNewChat(60, "bob", {"alice", "bob", "newcomer"}, 2);
  CChatFrame* frame = chat_->FindChatFrame(60);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Header()->FindRow("newcomer"), 2);
  EXPECT_EQ(frame->Header()->List()->topLevelItem(2)->text(1), "");
  EXPECT_TRUE(Logged("newcomer is not in the local user list yet"));
  // Taken after the header lines are in place. The comparison at the end then proves that none of
  // the three refused items left a trace in the log.
  const size_t before = Lines(*frame).size();

  // An item whose own sender is not the authenticated one.
  VaulderChat forged("alice", "I never said this", VaulderChat::kStateLine);
  // The last argument is the authenticated sender, the first name inside the item is only what the
  // item claims. When they differ the item is dropped, not shown under either name.
  chat_->ServerNotificationChatMessage(60, &forged, "bob");
  EXPECT_TRUE(Logged("an item of bob naming alice as its sender dropped"));
  // An object of another class.
  CChatState wrong_class;
  chat_->ServerNotificationChatMessage(60, &wrong_class, "bob");
  EXPECT_TRUE(Logged("an object of another class from bob dropped"));
  // A departure of someone outside the chat.
  chat_->ServerNotificationLeftChat(60, "mallory");
  EXPECT_TRUE(Logged("mallory is no participant; ignored"));
  EXPECT_EQ(Lines(*frame).size(), before);
}

TEST_F(ChatInterfaceTest, LockoutRefusesSendingAndClosingAndKeepsTheText) {
  CChatFrame* frame = OpenFromBob();
  chat_->DoLockout(true);
  EXPECT_TRUE(frame->IsLocked());
  // isVisibleTo asks whether the child would show inside this frame, so the answer does not depend
  // on the state of the frame itself, which opened minimized.
  EXPECT_FALSE(frame->Splitter()->isVisibleTo(frame));
  EXPECT_TRUE(frame->LockoutView()->isVisibleTo(frame));
  frame->Compose()->Box()->setPlainText("kept");
  // Counted after the text is set, so that anything queued by the change itself is not blamed on
  // the refused send.
  const size_t queued = central_.queue.size();
  frame->Compose()->OnSend();
  frame->CloseFrame();
  EXPECT_EQ(dialogs_.shown,
            (strings{"warn: This message cannot be sent while the session is locked.",
                     "warn: This chat cannot be closed while the session is locked."}));
  EXPECT_EQ(frame->Compose()->Box()->toPlainText(), "kept");
  EXPECT_EQ(central_.queue.size(), queued);
  EXPECT_NE(chat_->FindChatFrame(41), nullptr);
  chat_->DoLockout(false);
  EXPECT_TRUE(frame->Splitter()->isVisibleTo(frame));
  EXPECT_FALSE(frame->LockoutView()->isVisibleTo(frame));

  // A window made while the session is locked out starts locked.
  central_.locked_out = true;
  CChatFrame* locked = OpenFromBob(42);
  EXPECT_TRUE(locked->IsLocked());
}

TEST_F(ChatInterfaceTest, ClosingSavesTheLogOrAsksAboutAFailedSave) {
  CChatFrame* frame = OpenFromBob();
  VaulderChat line("bob", "Bye", VaulderChat::kStateLine);
  chat_->ServerNotificationChatMessage(41, &line, "bob");
  dialogs_.exit_answer = kChatExitCancel;
  frame->CloseFrame();
  // Cancel leaves everything as it was: the window stays open and no leave is queued.
  EXPECT_NE(chat_->FindChatFrame(41), nullptr);
  EXPECT_TRUE(central_.Queued(kActionLeaveChat).empty());

  // Moves the clock so that the recorded end is 90 seconds after the start, which shows that the
  // end time is taken at closing.
  central_.now += 90;
  dialogs_.exit_answer = kChatExitSave;
  frame->CloseFrame();
  // The window is gone from the interface as soon as CloseFrame returns, although the object
  // itself is deleted later, so `frame` must not be used after this.
  EXPECT_EQ(chat_->FindChatFrame(41), nullptr);
  ASSERT_EQ(central_.Queued(kActionLeaveChat).size(), 1u);
  EXPECT_EQ(central_.Queued(kActionLeaveChat)[0]->chat_id, 41u);
  ASSERT_EQ(filer_.filed.size(), 1u);
  const ChatStateInfo& record = filer_.filed[0];
  EXPECT_EQ(record.Creator, "bob");
  EXPECT_EQ(record.Participants, (strings{"alice", "bob", "carol"}));
  EXPECT_EQ(record.TrustLevel, 3);
  EXPECT_EQ(record.EndTime, record.StartTime + 90);
  // The log is filed as an RTF document, so it is parsed to plain text before the search.
  const auto document = vaulder::ReadRtf(record.Log);
  ASSERT_TRUE(document.has_value());
  const std::string text = vaulder::PlainText(*document);
  EXPECT_NE(text.find("bob says ("), std::string::npos);
  // The end line is added before the document is written and so follows the last message in it.
  EXPECT_NE(text.find("\nBye\nEnd time: " + vaulder_gui::LongDateTimeString(central_.now)),
            std::string::npos);

  // A refused save asks; Yes keeps the log as a pending record, No drops it.
  filer_.answer = false;
  // Both chats are closed with the exit dialog still answering Save. Only the answer to the
  // failure question differs, so the count of one after the loop comes from chat 43.
  for (const bool yes : {true, false}) {
    dialogs_.shown.clear();
    dialogs_.yes = yes;
    CChatFrame* next = OpenFromBob(yes ? 43 : 44);
    next->CloseFrame();
    EXPECT_EQ(dialogs_.shown.back(),
              "ask: Failed to create chat log document.\n\nDo you wish to re-attempt this at "
              "the beginning of the next session?");
  }
  EXPECT_EQ(chat_->GetStateObject().PendingLogCount(), 1u);

  // Exit without saving files nothing.
  filer_.filed.clear();
  dialogs_.exit_answer = kChatExitNoSave;
  OpenFromBob(45)->CloseFrame();
  // The filer records refused attempts too, so an empty list means it was not even asked.
  EXPECT_TRUE(filer_.filed.empty());
}

// Follows an open chat across two sessions: it is stored when the connection ends, its bytes are
// read back, and it is then filed as a pending log.
TEST_F(ChatInterfaceTest, TheEndOfAConnectionKeepsOpenChatsForTheNextSession) {
  CChatFrame* frame = OpenFromBob();
  VaulderChat line("bob", "Still there?", VaulderChat::kStateLine);
  chat_->ServerNotificationChatMessage(41, &line, "bob");
  EXPECT_FALSE(chat_->CanDisconnect());
  EXPECT_EQ(dialogs_.shown.back(), "inform: You must close your open chats before disconnecting.");

  // The store-all-states work: the end line, the state stored with the open chat.
  central_.ending = true;
  chat_->StoreState();
  EXPECT_EQ(engine_.stores, 1);
  // rfind with position 0 tests for a prefix, since the rest of the line is a formatted time.
  EXPECT_EQ(Lines(*frame).back().rfind("End time: ", 0), 0u);
  // The chat's window is still open, but the ending connection lifts the rule that refused to
  // disconnect a moment ago.
  EXPECT_TRUE(chat_->CanDisconnect());
  EXPECT_FALSE(chat_->IsCommandEnabled(kNumberNewChat));
  chat_->Stop();
  EXPECT_TRUE(central_.Queued(kActionLeaveChat).empty()) << "the connection has ended";
  EXPECT_TRUE(filer_.filed.empty());

  // The next session reads the stored record as a pending log and files it.
  vaulder_serialization_buffer buffer;
  // Reads the bytes the engine was given to store, so the round trip goes through the real
  // serializer instead of handing over the object in memory.
  buffer.assign_for_reading(engine_.stored.data(), engine_.stored.size());
  vaulder_serializer serializer(buffer);
  std::unique_ptr<CChatState> stored;
  serializer.deserialize();
  serializer.bufferize(stored);
  ASSERT_NE(stored, nullptr);
  // The chat was open when it was stored, yet it comes back as a pending log: a chat does not
  // outlive its connection, only its record does.
  ASSERT_EQ(stored->PendingLogCount(), 1u);
  engine_.retrieved = std::move(stored);
  central_.ending = false;
  ASSERT_TRUE(chat_->Start());
  EXPECT_TRUE(chat_->ProcessPendingChatLogs());
  ASSERT_EQ(filer_.filed.size(), 1u);
  EXPECT_EQ(filer_.filed[0].Creator, "") << "a record read back has no creator";
  const auto document = vaulder::ReadRtf(filer_.filed[0].Log);
  ASSERT_TRUE(document.has_value());
  EXPECT_NE(vaulder::PlainText(*document).find("Still there?"), std::string::npos);
  EXPECT_EQ(chat_->GetStateObject().PendingLogCount(), 0u);
  EXPECT_EQ(engine_.stores, 2) << "stored again after the walk";
}

// Ends the chat on one thread while lines arrive on the GUI thread. The end line may fall anywhere
// among them, so the test checks totals and the captured record, not the position in the live log.
TEST_F(ChatInterfaceTest, TheStoreOnAnotherThreadWhileLinesArriveReadsNoWidget) {
  CChatFrame* frame = OpenFromBob();
  central_.ending = true;
  std::thread store([this] { chat_->StoreState(); });
  for (int i = 0; i < 200; ++i) {
    VaulderChat line("bob", "line " + std::to_string(i), VaulderChat::kStateLine);
    chat_->ServerNotificationChatMessage(41, &line, "bob");
  }
  // Joined before the results are read, so the store count and the captured record are final.
  store.join();
  EXPECT_EQ(engine_.stores, 1);
  // The end line reaches the pane through the GUI thread's queue.
  QTRY_VERIFY_WITH_TIMEOUT(Shown(*frame).find("End time: ") != std::string::npos, 5000);
  // Four header lines, two entries for each of the 200 messages, and one end line: 405 in all,
  // wherever the end line fell.
  EXPECT_EQ(Lines(*frame).size(), 4u + 400u + 1u);
  // The record's log was fixed when the chat ended. Lines that arrived later are in the live log
  // but not in this document, so the end line remains its last paragraph.
  const auto record = frame->GetChatStateInfo();
  const auto document = vaulder::ReadRtf(record.Log);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->paragraphs.back().runs.at(0).text.rfind("End time: ", 0), 0u)
      << "the log captured at the end holds the lines that came before it";
}

// The walk goes from the newest log to the oldest. After a refusal, Yes keeps the log and ends the
// walk, so "middle" and "old" are not tried and all three remain for the next session.
TEST_F(ChatInterfaceTest, ARefusedPendingLogStopsTheWalkAndKeepsTheOlderOnes) {
  ASSERT_TRUE(RestartWithPendingLogs({"old", "middle", "new"}));
  filer_.answer = false;
  dialogs_.yes = true;
  EXPECT_TRUE(chat_->ProcessPendingChatLogs());
  ASSERT_EQ(filer_.filed.size(), 1u);
  EXPECT_EQ(filer_.filed[0].Log, "new");
  EXPECT_EQ(chat_->GetStateObject().PendingLogCount(), 3u);
}

TEST_F(ChatInterfaceTest, NoToARefusedPendingLogDropsItAndTheWalkGoesOn) {
  ASSERT_TRUE(RestartWithPendingLogs({"old", "new"}));
  filer_.answer = false;
  dialogs_.yes = false;
  dialogs_.shown.clear();
  // Restarting may already have stored a state, so the count is compared with this starting value.
  const int stores = engine_.stores;
  EXPECT_TRUE(chat_->ProcessPendingChatLogs());
  ASSERT_EQ(filer_.filed.size(), 2u);
  EXPECT_EQ(filer_.filed[0].Log, "new");
  EXPECT_EQ(filer_.filed[1].Log, "old");
  EXPECT_EQ(dialogs_.shown.size(), 2u) << "each refusal asks";
  EXPECT_EQ(chat_->GetStateObject().PendingLogCount(), 0u);
  // One store for the whole walk, not one for each dropped log.
  EXPECT_EQ(engine_.stores, stores + 1) << "the emptied state is stored";
}

TEST_F(ChatInterfaceTest, CommandEnablingAndDisconnecting) {
  EXPECT_TRUE(chat_->IsCommandEnabled(kNumberNewChat));
  central_.busy = true;
  EXPECT_FALSE(chat_->IsCommandEnabled(12345)) << "busy is asked before the number";
  central_.busy = false;
  central_.connection = 2;
  EXPECT_FALSE(chat_->IsCommandEnabled(kNumberNewChat));
  // The chat is open, which would block disconnecting while connected; with the connection down
  // there is nothing left to protect.
  OpenFromBob();
  EXPECT_TRUE(chat_->CanDisconnect()) << "offline";
}

// The first part starts from unusable ratios and checks the defaults and the saving; the second
// closes a minimized window, whose sizes say nothing about the layout the user chose.
TEST_F(ChatInterfaceTest, RowRatiosAndPlacementAreKeptExceptForAMinimizedWindow) {
  // Stored ratios out of range fall back to the defaults.
  ASSERT_TRUE(central_.settings.WriteProfileString(kChatSettingsSection, "Splitter Ratio 0", "0"));
  ASSERT_TRUE(
      central_.settings.WriteProfileString(kChatSettingsSection, "Splitter Ratio 1", "1.5"));
  Action open;
  open.chat_id = 70;
  open.names = {"alice", "bob"};
  chat_->ServerResponseOpenChat(open, 3);
  CChatFrame* frame = chat_->FindChatFrame(70);
  const QList<int> sizes = frame->Splitter()->sizes();
  // The rows share the height below the menu bar, so the bar is taken off before the header's
  // quarter is worked out.
  const int client = frame->height() - frame->menuBar()->sizeHint().height();
  // The splitter's own borders take a pixel or two of the client height.
  EXPECT_NEAR(sizes.value(0), std::max(10, static_cast<int>(client * 0.25)), 3);
  EXPECT_GT(sizes.value(1), sizes.value(0)) << "the log row takes its default 0.57";
  // The answer concerns the chat log only; the layout is saved on this way out as well.
  dialogs_.exit_answer = kChatExitNoSave;
  frame->CloseFrame();
  const auto ratio = central_.settings.GetProfileString(kChatSettingsSection, "Splitter Ratio 0");
  ASSERT_TRUE(ratio.has_value());
  EXPECT_NE(*ratio, "0");
  EXPECT_TRUE(
      central_.settings.GetProfileString(kChatSettingsSection, "Main Window Position").has_value());

  // Closed minimized: nothing written.
  ASSERT_TRUE(central_.settings.DeleteProfileEntry(kChatSettingsSection, "Splitter Ratio 0"));
  ASSERT_TRUE(central_.settings.DeleteProfileEntry(kChatSettingsSection, "Main Window Position"));
  CChatFrame* minimized = OpenFromBob();
  ASSERT_TRUE(minimized->isMinimized());
  minimized->CloseFrame();
  EXPECT_FALSE(central_.settings.GetProfileString(kChatSettingsSection, "Splitter Ratio 0"));
  EXPECT_FALSE(central_.settings.GetProfileString(kChatSettingsSection, "Main Window Position"));
}

TEST(ChatExitDialogTest, ButtonsAnswerTheirIds) {
  const struct {
    QPushButton* (ChatExitDialog::*button)() const;
    int answer;
  } rows[] = {{&ChatExitDialog::SaveButton, kChatExitSave},
              {&ChatExitDialog::NoSaveButton, kChatExitNoSave},
              {&ChatExitDialog::CancelButton, kChatExitCancel}};
  // The dialog runs against the current registry, so one is set before the first dialog is made.
  // It lives on this stack, hence the reset to null at the end, without which the global would
  // dangle.
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  for (const auto& row : rows) {
    ChatExitDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - Exit Chat");
    QPushButton* button = (dialog.*row.button)();
    // Run blocks in its own event loop, so the click is queued beforehand and is delivered inside
    // it. With the button as context, the click is cancelled if the button is destroyed first.
    QTimer::singleShot(0, button, [button] { button->click(); });
    EXPECT_EQ(dialog.Run(), row.answer);
  }
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
