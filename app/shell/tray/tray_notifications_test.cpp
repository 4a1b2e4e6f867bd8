/*
 * Checks which sounds, frame calls and posted messages follow from unread counts, tray clicks and
 * balloon dismissals. RecordingTrayFrame plays the frame: a test sets its plain fields, calls
 * UpdateTrayIcon or OnMessage, then compares log and updates with what it expects. The last test
 * works the other way round, clicking on the popup widget and reading what reaches target_. The
 * fixture builds fresh objects for each test, and loops inside a test reset the state themselves.
 */
#include "app/shell/tray/tray_notifications.h"

#include <gtest/gtest.h>

#include <QTest>
#include <deque>
#include <string>
#include <vector>

#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "gui_components/notify/system_tray.h"
#include "gui_components/notify/taskbar_notifier.h"
#include "gui_components/testing/recording_message_target.h"
#include "platform/testing/recording_sound.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Navigation calls and questions go into one log, so tests can check their order as well as their
// content. The getters return the public fields directly and leave no trace in the log.
class RecordingTrayFrame final : public TrayFrame {
 public:
  int32_t UnreadDocumentCount() override { return documents; }
  int32_t UnreadMessageCount() override { return messages; }
  // Setting session to false imitates the time between sessions, when there are no options to
  // read.
  COptions* GetCachedUserOptions() override { return session ? &options : nullptr; }
  void SetActiveType(int32_t type, uint32_t filter_id) override {
    log.push_back("area " + std::to_string(type) + " filter " + std::to_string(filter_id));
  }
  void BringForwardAndRestore() override { log.push_back("forward"); }
  void ActivateChatFrame(uint64_t chat_id) override {
    log.push_back("chat " + std::to_string(chat_id));
  }
  bool IsLockedOut() override { return locked_out; }
  bool IsOnline() override { return online; }
  bool IsWaitingForServer() override { return waiting; }
  bool& BusyFlag() override { return busy; }
  int RunBalloonDismissDialog(const QString& subject) override {
    log.push_back("ask " + subject.toStdString());
    // Scripted answers are used up from the front. With none left the reply is 2, which keeps the
    // balloons.
    const int answer = answers.empty() ? 2 : answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  // Updates are stored but not applied to options, so a test can inspect the handed-over copy
  // while the cached options keep their old values.
  void UpdateUserOptions(std::unique_ptr<COptions> update) override {
    updates.push_back(std::move(update));
  }

  int32_t documents = 0;
  int32_t messages = 0;
  bool session = true;
  COptions options;
  bool locked_out = false;
  bool online = true;
  bool waiting = false;
  bool busy = false;
  std::deque<int> answers;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<COptions>> updates;
};

// tray_ is declared last because it holds references to the frame and the sound and a pointer to
// the target: it is built after them and destroyed before them.
class TrayNotificationsTest : public ::testing::Test {
 protected:
  TrayNotificationsTest() : tray_(frame_, &target_, sound_, true) {}

  RecordingTrayFrame frame_;
  vaulder_gui::RecordingMessageTarget target_;
  platform::testing::RecordingSound sound_;
  TrayNotifications tray_;
};

// Follows one icon through its whole life: absent at zero, created with a sound, retitled
// silently, removed, then created again with a second sound.
TEST_F(TrayNotificationsTest, TheFirstUnreadItemPlaysItsSoundAndShowsTheIcon) {
  tray_.UpdateTrayIcon();
  EXPECT_FALSE(tray_.HasTrayIcon());
  EXPECT_TRUE(sound_.played().empty());

  // With both counts above zero the document's sound is the one expected, and a path set in the
  // options is played as a file instead of the built-in data.
  frame_.options.DocumentSoundPath = "/home/amy/sounds/new document.wav";
  frame_.documents = 1;
  frame_.messages = 2;
  tray_.UpdateTrayIcon();
  ASSERT_TRUE(tray_.HasTrayIcon());
  EXPECT_EQ(tray_.TrayTip(), QStringLiteral("Vaulder (1 unread documents, 2 unread messages)"));
  EXPECT_EQ(tray_.Tray()->TooltipText(), tray_.TrayTip());
  ASSERT_EQ(sound_.played().size(), 1u);
  EXPECT_EQ(sound_.played()[0].file, "/home/amy/sounds/new document.wav");

  // Later changes only change the tip.
  frame_.documents = 5;
  tray_.UpdateTrayIcon();
  EXPECT_EQ(tray_.Tray()->TooltipText(),
            QStringLiteral("Vaulder (5 unread documents, 2 unread messages)"));
  EXPECT_EQ(sound_.played().size(), 1u);

  // Everything read: the icon goes; the next unread item sounds again.
  frame_.documents = 0;
  frame_.messages = 0;
  tray_.UpdateTrayIcon();
  EXPECT_FALSE(tray_.HasTrayIcon());
  // Only a message is unread this time, so the second sound comes from the message branch.
  frame_.messages = 1;
  tray_.UpdateTrayIcon();
  EXPECT_EQ(sound_.played().size(), 2u);
}

TEST_F(TrayNotificationsTest, SoundChoiceFollowsTheUsersOptions) {
  const std::string document_sound = LoadBuiltInSound(kSoundUnreadDocument);
  const std::string message_sound = LoadBuiltInSound(kSoundUnreadMessage);
  ASSERT_GT(document_sound.size(), 44u);
  // A WAV file starts with "RIFF", then a four-byte size, then "WAVE" at offset 8.
  EXPECT_EQ(document_sound.substr(0, 4), "RIFF");
  EXPECT_EQ(document_sound.substr(8, 4), "WAVE");
  EXPECT_NE(document_sound, message_sound);
  // No resource has this number, so the result is empty.
  EXPECT_EQ(LoadBuiltInSound(999), "");

  const struct {
    int32_t documents, messages;
    bool document_sound_on, message_sound_on;
    std::string message_path;
    std::string file, data;  // what plays; both empty: silence
  } cases[] = {
      {1, 0, true, true, "", "", document_sound},
      {0, 3, true, true, "", "", message_sound},
      {0, 3, true, true, "/s/m.wav", "/s/m.wav", ""},
      {2, 3, false, true, "", "", message_sound},  // documents unread but their sound is off
      {2, 0, false, true, "", "", ""},
      {0, 1, true, false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.documents << " " << c.messages);
    // Dropping to zero removes the icon left by the previous case; otherwise the next update would
    // only change the tip and play nothing. The recorder is cleared after that and before the
    // case's own update.
    frame_.documents = frame_.messages = 0;
    tray_.UpdateTrayIcon();
    sound_.Clear();
    frame_.options.DocumentUseSound = c.document_sound_on;
    frame_.options.MessageUseSound = c.message_sound_on;
    frame_.options.MessageSoundPath = c.message_path;
    frame_.documents = c.documents;
    frame_.messages = c.messages;
    tray_.UpdateTrayIcon();
    // The icon appears in the silent cases too: a sound that is switched off does not hold it
    // back.
    EXPECT_TRUE(tray_.HasTrayIcon());
    if (c.file.empty() && c.data.empty()) {
      EXPECT_TRUE(sound_.played().empty());
      continue;
    }
    ASSERT_EQ(sound_.played().size(), 1u);
    EXPECT_EQ(sound_.played()[0].file, c.file);
    EXPECT_EQ(sound_.played()[0].data, c.data);
  }
}

// The counts change between double clicks without a call to UpdateTrayIcon, so the icon is still
// there for the third one. That click finds nothing unread, opens no area, logs a lone "forward"
// and removes the icon.
TEST_F(TrayNotificationsTest, DoubleClickOpensInboxThenUnreadDocuments) {
  frame_.documents = 2;
  frame_.messages = 1;
  tray_.UpdateTrayIcon();
  // Only the left double click counts.
  for (intptr_t mouse :
       {vaulder_gui::CSystemTray::kLeftButtonUp, vaulder_gui::CSystemTray::kRightButtonUp}) {
    // Other mouse events still count as handled, so the answer is true although nothing happens.
    EXPECT_TRUE(tray_.OnMessage(kTrayNotification, 1, mouse));
  }
  EXPECT_TRUE(frame_.log.empty());

  const intptr_t kDouble = vaulder_gui::CSystemTray::kLeftButtonDoubleClick;
  tray_.OnMessage(kTrayNotification, 1, kDouble);
  frame_.messages = 0;
  tray_.OnMessage(kTrayNotification, 1, kDouble);
  frame_.documents = 0;
  tray_.OnMessage(kTrayNotification, 1, kDouble);
  EXPECT_EQ(frame_.log, (std::vector<std::string>{"area 2 filter 201", "forward",
                                                  "area 1 filter 107", "forward", "forward"}));
  EXPECT_FALSE(tray_.HasTrayIcon());
}

TEST_F(TrayNotificationsTest, BalloonClicksShowTheirArea) {
  EXPECT_TRUE(tray_.OnMessage(kUserBalloonClicked, 0, 0));
  // The document balloon's own values, 1 and 77, do not matter for a click: it opens the same area
  // whatever they are.
  EXPECT_TRUE(tray_.OnMessage(kDocBalloonClicked, 1, 77));
  EXPECT_TRUE(tray_.OnMessage(kMsgBalloonClicked, 0, 0));
  // The id 0x1234567890 is 78187493520 in decimal and needs more than 32 bits, so a narrowing on
  // the way to ActivateChatFrame would show in the log.
  EXPECT_TRUE(tray_.OnMessage(kChatBalloonClicked, 0x1234567890ull, 0x1234567890));
  // One past the last tray message, so it must be reported as not handled.
  EXPECT_FALSE(tray_.OnMessage(2034, 0, 0));
  EXPECT_EQ(frame_.log, (std::vector<std::string>{
                            "area 4 filter 401", "forward", "area 1 filter 101", "forward",
                            "area 2 filter 201", "forward", "chat 78187493520"}));
}

// Runs each kind of balloon through both answers, both options that ask nothing, and a killed
// question. The document message appears twice because its first value selects between two
// options.
TEST_F(TrayNotificationsTest, DismissalsAskOnlyWhenTheOptionSaysSo) {
  const struct {
    uint32_t message;
    uintptr_t first;
    int32_t COptions::*option;
    const char* subject;
  } kinds[] = {
      {kUserBalloonDismissed, 0, &COptions::OnlineUserBalloons,
       "ask a user has newly connected online"},
      {kDocBalloonDismissed, 0, &COptions::CreatedDocumentBalloons,
       "ask a new document has been created"},
      {kDocBalloonDismissed, 1, &COptions::ModifiedDocumentBalloons,
       "ask a document has been newly modified"},
      {kMsgBalloonDismissed, 0, &COptions::NewMessageBalloons,
       "ask a new message has been received"},
      {kChatBalloonDismissed, 0, &COptions::NewChatBalloons, "ask a new chat has been created"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.subject);
    // Option 1 asks: "Don't Display Balloons" (1) sets 0, "Display Balloons" (2) sets 2.
    for (const auto& [answer, value] : {std::pair{1, 0}, std::pair{2, 2}}) {
      // Assigning in place gives a clean frame at the same address, so the reference held by tray_
      // stays valid.
      frame_ = RecordingTrayFrame();
      frame_.options.*kind.option = 1;
      frame_.answers = {answer};
      EXPECT_TRUE(tray_.OnMessage(kind.message, kind.first, 0));
      EXPECT_EQ(frame_.log, std::vector<std::string>{kind.subject});
      ASSERT_EQ(frame_.updates.size(), 1u);
      EXPECT_EQ((*frame_.updates[0]).*kind.option, value);
      EXPECT_TRUE(frame_.updates[0]->Changed);
      // The busy flag must be released once the question is answered, or later dismissals would be
      // refused.
      EXPECT_FALSE(frame_.busy);
    }
    // Option 2 (and 0) ask nothing; a killed question changes nothing.
    for (int32_t option : {0, 2}) {
      frame_ = RecordingTrayFrame();
      frame_.options.*kind.option = option;
      tray_.OnMessage(kind.message, kind.first, 0);
      EXPECT_TRUE(frame_.log.empty());
      EXPECT_TRUE(frame_.updates.empty());
    }
    frame_ = RecordingTrayFrame();
    frame_.options.*kind.option = 1;
    // The result of a killed dialog is neither 1 nor 2, so the handler returns before making a
    // copy.
    frame_.answers = {-2};
    tray_.OnMessage(kind.message, kind.first, 0);
    EXPECT_TRUE(frame_.updates.empty());
  }
}

// Each entry sets one blocking condition on an otherwise default frame, so each check is tried
// alone. The lambdas capture the fixture and act on frame_ as it is when they run, after the
// reset.
TEST_F(TrayNotificationsTest, DismissalsWaitForAFreeOnlineUnlockedFrame) {
  const std::vector<std::pair<const char*, std::function<void()>>> refusals = {
      {"busy", [this] { frame_.busy = true; }},
      {"locked out", [this] { frame_.locked_out = true; }},
      {"offline", [this] { frame_.online = false; }},
      {"waiting for the server", [this] { frame_.waiting = true; }},
  };
  for (const auto& [name, refuse] : refusals) {
    SCOPED_TRACE(name);
    frame_ = RecordingTrayFrame();
    refuse();
    tray_.OnMessage(kMsgBalloonDismissed, 0, 0);
    EXPECT_TRUE(frame_.log.empty());
    EXPECT_TRUE(frame_.updates.empty());
  }
  EXPECT_TRUE(frame_.waiting);  // the last refusal's state is untouched
}

// Shows a balloon of each kind, clicks its body and then its close square, and expects the click
// message followed by the dismiss message. For the document entry that is 2028 and then 2029, both
// with wparam 1 and lparam 4242.
TEST_F(TrayNotificationsTest, TheNotifierPostsItsKindsMessagesToTheFrame) {
  tray_.CreateNotifier();
  ASSERT_NE(tray_.Notifier(), nullptr);
  const struct {
    PopupKind kind;
    int64_t first, second;
    uint32_t click;
  } kinds[] = {
      {kPopupUserOnline, 0, 0, kUserBalloonClicked},
      {kPopupDocument, 1, 4242, kDocBalloonClicked},
      {kPopupMessage, 0, 0, kMsgBalloonClicked},
      {kPopupChat, 99, 99, kChatBalloonClicked},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.click);
    // Messages from the previous kind would otherwise still be in the list and break the exact
    // comparison below.
    target_.posted.clear();
    tray_.ShowNotifierPopup(kind.kind, "New document: plan.txt", kind.first, kind.second);
    EXPECT_EQ(tray_.Notifier()->Text(), QStringLiteral("New document: plan.txt"));
    QTest::mouseClick(tray_.Notifier(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    const QRect close = vaulder_gui::CTaskbarNotifier::kCloseSquare;
    QTest::mouseClick(tray_.Notifier(), Qt::LeftButton, Qt::NoModifier, close.center());
    using Posted = vaulder_gui::RecordingMessageTarget::Posted;
    const auto wparam = static_cast<uintptr_t>(kind.first);
    const auto lparam = static_cast<intptr_t>(kind.second);
    EXPECT_EQ(target_.posted, (std::vector<Posted>{{kind.click, wparam, lparam},
                                                   {kind.click + 1, wparam, lparam}}));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
