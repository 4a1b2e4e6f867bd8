// The message window through QTest: the recipients field's completion and checks, the trust
// indicator, Send's checks, the close rule, the keys, the view window, the body's limit and the
// saved placement.
#include "app/messages/msg_main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "app/messages/msg_interface.h"
#include "app/testing/recording_msg_seams.h"
#include "engine/records/testing/fixture_office.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "platform/profile_settings.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

using strings = std::vector<std::string>;

// Each test drives a real CMsgInterface against in-memory doubles. The one fake engine fills three
// of the interface's constructor roles, so a user or message added to it is seen through all of
// them.
class MsgMainFrameTest : public ::testing::Test {
 protected:
  // The users are picked for their names and state: albert shares "al" with alice, so two letters
  // stay ambiguous; dora is a disabled copy of bob; kim is built from nothing instead of cloned,
  // and is disabled too. The settings go in before Start, and tests may change them until they
  // open a window.
  void SetUp() override {
    auto& office = vaulder::records_testing::fixture_office::at_level(0);
    for (const char* name : {"alice", "bob", "carol"}) {
      engine_.users.push_back(office.clone_user(name));
    }
    auto albert = office.clone_user("alice");
    albert->set_username("albert");
    engine_.users.push_back(std::move(albert));
    auto disabled = office.clone_user("bob");
    disabled->set_username("dora");
    disabled->set_enabled(false);
    engine_.users.push_back(std::move(disabled));
    auto keyless = std::make_unique<vaulder_user>();
    keyless->set_username("kim");
    keyless->set_enabled(false);
    engine_.users.push_back(std::move(keyless));
    msg_.SetSettings(&settings_);
    ASSERT_TRUE(msg_.Start(MsgSessionStart{}));
  }
  // Windows are destroyed by a deferred delete and no event loop runs between tests, so the posted
  // deletions are carried out here, while the doubles the windows may still reach exist.
  void TearDown() override {
    msg_.Stop();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Opens a compose window through the interface, as a user would, and returns it. The newest
  // window is taken to be the last in the state object's list, so a test may open several in turn.
  CMsgMainFrame* Compose(const strings& recipients = {}) {
    EXPECT_TRUE(msg_.ComposeNewMessage(recipients));
    auto windows = msg_.GetStateObject().Windows();
    return static_cast<CMsgMainFrame*>(windows.back());
  }

  FakeMsgEngine engine_;
  MemoryMsgFilters filters_;
  RecordingMsgCentral central_;
  RecordingMsgDialogs dialogs_;
  platform::InMemoryProfileSettings settings_;
  // Declared last on purpose: it is built from references to the doubles above, so it must be
  // constructed after them and destroyed before them.
  CMsgInterface msg_{central_, engine_, engine_, engine_, filters_, dialogs_};
};

TEST_F(MsgMainFrameTest, CompletionOfTypedNames) {
  CMsgMainFrame* frame = Compose();
  QLineEdit* field = frame->RecipientsField();
  field->setFocus();
  QTest::keyClicks(field, "al");
  EXPECT_EQ(field->text(), "al") << "alice and albert both match";
  // With the third letter only alice is left. The added "ce" stays selected, so the next key typed
  // replaces it.
  QTest::keyClicks(field, "i");
  EXPECT_EQ(field->text(), "alice");
  EXPECT_EQ(field->selectedText(), "ce");
  QTest::keyClicks(field, ",");
  EXPECT_EQ(field->text(), "alice,") << "the separator accepts the completion";
  QTest::keyClicks(field, " b");
  EXPECT_EQ(field->text(), "alice, bob");
  // The first Backspace removes just the completed "ob". The shortened text must not be completed
  // again, or the user could never delete past a match.
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "alice, b") << "the completion is taken back";
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "alice, ");
  QTest::keyClicks(field, "d");
  EXPECT_EQ(field->text(), "alice, d") << "a disabled user is not completed";
  // Switched off while the window is open: the option has to be looked up at each completion, not
  // once at creation.
  central_.user_options.RecipientAutoComplete = false;
  field->clear();
  QTest::keyClicks(field, "ali");
  EXPECT_EQ(field->text(), "ali");
}

TEST_F(MsgMainFrameTest, ParsingAndTheTrustIndicator) {
  CMsgMainFrame* frame = Compose();
  struct Row {
    const char* text;
    bool ok;
    strings names;
    // Null leaves the indicator unchecked for the row.
    const char* trust;
  };
  // Empty entries between or after separators are skipped, and an empty field parses as a valid
  // list of no names. One bad name fails the whole field and leaves the names empty.
  const Row rows[] = {
      {"alice; ; bob,", true, {"alice", "bob"}, nullptr},
      {"", true, {}, "Unknown"},
      {"nobody; dora", false, {}, "Unknown"},
      {"kim", false, {}, "Unknown"},
  };
  for (const Row& row : rows) {
    // Nothing calls UpdateTrustLevel here, so the indicator has to follow the text change by
    // itself.
    frame->RecipientsField()->setText(row.text);
    std::vector<std::string> names;
    EXPECT_EQ(frame->ParseRecipients(names, false), row.ok) << row.text;
    EXPECT_EQ(names, row.names) << row.text;
    if (row.trust != nullptr) EXPECT_EQ(frame->TrustLevelText(), row.trust) << row.text;
  }
  frame->RecipientsField()->setText("alice");
  EXPECT_NE(frame->TrustLevelText(), "Unknown");
}

TEST_F(MsgMainFrameTest, SendChecksRecipientsThenSubject) {
  CMsgMainFrame* frame = Compose();
  frame->Send();
  EXPECT_TRUE(central_.queued.empty()) << "no recipient";
  EXPECT_TRUE(dialogs_.shown.empty());
  // Key signing comes before the subject check; its Cancel drops an array made by this attempt.
  frame->RecipientsField()->setText("alice; bob");
  // 2 is Cancel. The array was made by this very attempt, so it is dropped and the window is as it
  // was before.
  dialogs_.key_signing_answer = 2;
  frame->Send();
  EXPECT_TRUE(central_.queued.empty());
  EXPECT_EQ(frame->Info().key_signatures, nullptr);
  // 1 is OK. The attempt gets past signing and stops at the empty subject, but the array stays for
  // the next attempt.
  dialogs_.key_signing_answer = 1;
  frame->Send();
  EXPECT_TRUE(central_.queued.empty()) << "no subject";
  EXPECT_FALSE(frame->IsSending());
  ASSERT_NE(frame->Info().key_signatures, nullptr);
  dialogs_.key_signing_answer = 2;
  frame->Send();
  EXPECT_NE(frame->Info().key_signatures, nullptr) << "an earlier attempt's array is kept";
  // The dialog removes the untrusted bob: the message goes to alice alone.
  frame->SubjectField()->SetText("Hello");
  dialogs_.key_signing_answer = 1;
  // The double takes bob out of the share list during signing, so the queued message must use the
  // list as the dialog left it, not the text of the field.
  dialogs_.remove_in_signing = {"bob"};
  frame->ReceiptBox()->setChecked(true);
  frame->Send();
  ASSERT_EQ(central_.queued.size(), 1u);
  const auto& p = (*central_.queued[0]->create_parameters)[0];
  EXPECT_EQ(static_cast<const VaulderMessage&>(*p.header).Recipients, strings{"alice"});
  EXPECT_TRUE(static_cast<const VaulderMessageMetadata&>(*p.metadata).ReadReceiptRequested);
  EXPECT_TRUE(frame->IsSending());
  EXPECT_FALSE(frame->TryClose()) << "no close while sending";
  frame->OnCommand(32783);
  EXPECT_EQ(central_.queued.size(), 1u) << "no second send";
}

TEST_F(MsgMainFrameTest, CloseRuleAndKeys) {
  CMsgMainFrame* empty = Compose({"alice"});
  QTest::keyClick(empty->RecipientsField(), Qt::Key_Escape);
  // Runs the deferred deletion now; `empty` must not be used after this.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(msg_.GetStateObject().WindowCount(), 0u) << "recipients alone: closed without asking";
  EXPECT_TRUE(dialogs_.shown.empty());

  CMsgMainFrame* frame = Compose({"alice"});
  // Qt reports a focus widget only for the active window, so the Tab check below needs the
  // activation to have finished.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  frame->SubjectField()->setFocus();
  QTest::keyClicks(frame->SubjectField(), "Topic");
  QTest::keyClick(frame->SubjectField(), Qt::Key_Return);
  EXPECT_EQ(frame->SubjectField()->toPlainText(), "Topic") << "Enter is not inserted";
  QTest::keyClick(frame->SubjectField(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), frame->Body());
  // The typed subject counts as content, so closing asks first; the answer No keeps the window and
  // its text.
  dialogs_.yes = false;
  frame->close();
  EXPECT_EQ(dialogs_.shown.back(), "ask: Do you wish to abort this message?");
  EXPECT_EQ(msg_.GetStateObject().WindowCount(), 1u);
  QTest::keyClick(frame->Body(), Qt::Key_S, Qt::AltModifier);
  ASSERT_EQ(central_.queued.size(), 1u) << "Alt+S sends";
}

TEST_F(MsgMainFrameTest, SubjectTakesPastedBreaksAsBlanks) {
  CMsgMainFrame* frame = Compose();
  // The "\r\n" pair has to become one blank, not two.
  QApplication::clipboard()->setText("one\ntwo\r\nthree");
  frame->SubjectField()->setFocus();
  frame->SubjectField()->paste();
  EXPECT_EQ(frame->SubjectField()->toPlainText(), "one two three");
  EXPECT_EQ(frame->SubjectField()->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(MsgMainFrameTest, ViewWindowIsReadOnlyAndCutCopies) {
  auto& object = engine_.Add(9, "alice", {"carol", "bob"}, "Minutes");
  // Ten characters over the limit; the window shows the first 250000.
  object.metadata.Body = std::string(CMsgMainFrame::kBodyLimit + 10, 'x');
  central_.connection = 2;  // offline: no read mark or receipt
  engine_.online = false;
  engine_.offline = true;
  // False reports only that no request was queued. The window opens all the same, from the content
  // held locally.
  EXPECT_FALSE(msg_.ViewMessage(9)) << "nothing queued";
  auto* frame = static_cast<CMsgMainFrame*>(msg_.GetStateObject().Windows().back());
  EXPECT_FALSE(frame->IsCompose());
  // Recipients keep the message's own order: carol stays before bob.
  EXPECT_EQ(frame->ViewField(0)->text(), "carol; bob");
  EXPECT_EQ(frame->ViewField(1)->text(), "alice");
  EXPECT_EQ(frame->ViewField(3)->text(), "Minutes");
  EXPECT_TRUE(frame->Body()->isReadOnly());
  EXPECT_EQ(frame->Body()->toPlainText().size(), CMsgMainFrame::kBodyLimit);
  EXPECT_EQ(frame->windowTitle(), "Minutes - Vaulder Message - carol - orrinvale");
  EXPECT_FALSE(frame->IsCommandEnabled(32836)) << "reply needs the session online";
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  frame->ViewField(3)->setFocus();
  frame->ViewField(3)->selectAll();
  // Emptied first, so the text found below can only come from the command.
  QApplication::clipboard()->clear();
  frame->OnCommand(57635);
  EXPECT_EQ(QApplication::clipboard()->text(), "Minutes");
  EXPECT_EQ(frame->ViewField(3)->text(), "Minutes");
  // The subject and body are filled, yet a view window has nothing to lose by closing.
  EXPECT_FALSE(frame->HasComposeContent());
  EXPECT_TRUE(frame->TryClose()) << "a view window closes without asking";
}

TEST_F(MsgMainFrameTest, SavedPlacementIsRestored) {
  platform::ProfileSettings& settings = settings_;
  ASSERT_TRUE(settings.WriteProfileString("Message Type Settings", "Main Window Position",
                                          "-5 10 295 610 1"));
  // The saved numbers are top, left, bottom, right and show state: width 610 - 10 = 600, height
  // 295 - (-5) = 300.
  CMsgMainFrame* frame = Compose();
  EXPECT_EQ(frame->size(), QSize(600, 300));
  ASSERT_TRUE(
      settings.WriteProfileString("Message Type Settings", "Main Window Position", "0 0 50 50 3"));
  // State 3 opens the window maximized, even with a saved rectangle of only 50 by 50.
  CMsgMainFrame* maximized = Compose();
  EXPECT_TRUE(maximized->isMaximized());
  // Numbers at the integer limits, as a settings file may hold them: read clamped (under UBSan,
  // without an overflow) and the window no larger than the screen's work area.
  for (const char* placement : {"-2147483648 -2147483648 2147483647 2147483647 1",
                                "2147483647 2147483647 -2147483648 -2147483648 1",
                                "0 0 99999999999999999999 99999999999999999999"}) {
    SCOPED_TRACE(placement);
    ASSERT_TRUE(
        settings.WriteProfileString("Message Type Settings", "Main Window Position", placement));
    // Placement is read when a window is made, so each row needs a new one. The first row's width
    // would be 4294967295, past a 32-bit int; the second is inverted, giving negative extents; the
    // third has numbers too long for 64 bits and no show state.
    CMsgMainFrame* limits = Compose();
    const QSize work = limits->screen()->availableGeometry().size();
    EXPECT_GE(limits->width(), 200);
    EXPECT_GE(limits->height(), 200);
    // The minimum of 200 wins over a work area smaller than that.
    EXPECT_LE(limits->width(), std::max(work.width(), 200));
    EXPECT_LE(limits->height(), std::max(work.height(), 200));
  }
  ASSERT_TRUE(settings.DeleteProfileEntry("Message Type Settings", "Main Window Position"));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
