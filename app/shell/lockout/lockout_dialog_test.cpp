/*
 * Tests the lockout dialog with a scripted session, first alone and then inside a real
 * InactivityLockout. The fixture installs its own popup registry, message boxes and keyboard grab
 * for the whole process and takes them out again after each test. Tests set the scripted session's
 * fields, click the real buttons, and then check the dialog's result, the boxes shown and the
 * calls the session counted. For the full lockout, DialogFrame runs the dialog with exec() and
 * hands it to a callback once its event loop is running.
 */
#include "app/shell/lockout/lockout_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <string>
#include <vector>

#include "app/shell/lockout/activity_tracker.h"
#include "app/shell/lockout/inactivity_lockout.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/secure_edit/secure_edit_ex.h"
#include "gui_components/testing/no_keyboard_grab.h"
#include "gui_components/utilities/message_box.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The public fields are both the script and the record: a test sets the answers before it acts and
// reads the counters afterwards.
class ScriptedLockoutSession final : public LockoutSession {
 public:
  bool IsInSession() override { return in_session; }
  bool CheckPassword(const ObfuscatedString& typed, bool& match) override {
    // Counted before the failure exit, so a comparison that fails is counted too.
    ++checks;
    // match is left untouched here, as the caller may not read it after false.
    if (!comparison_works) return false;
    match = ObfuscatedString::Compare(password.c_str(), typed) == 0;
    return true;
  }
  size_t LockedDocumentCount() override { return locked_documents; }
  void SetStatusMessage(const std::string& text) override { status.push_back(text); }
  bool MinimizeMainWindow() override {
    // The request is counted even when the script says there is no main window.
    ++minimized;
    return has_main_window;
  }

  bool in_session = true;
  bool comparison_works = true;
  std::string password = "correct horse";
  size_t locked_documents = 0;
  std::vector<std::string> status;
  int minimized = 0;
  bool has_main_window = true;
  int checks = 0;
};

// The members outlive each dialog a test creates in its body, which matters because the dialogs
// keep a reference to session_ and a pointer to frame_.
class LockoutDialogTest : public ::testing::Test {
 protected:
  // These are process-wide pointers to members of the fixture, so they must be in place before a
  // test builds its first dialog.
  void SetUp() override {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::SetKeyboardGrab(&grab_);
  }
  void TearDown() override {
    // Balloons are top-level windows and may still be open when the test body ends; they are
    // closed while the fixture's objects are still installed.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) != nullptr) widget->close();
    }
    // The pointers are cleared because the objects behind them are destroyed with the fixture.
    vaulder_gui::SetKeyboardGrab(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Sets the text directly, without key events.
  void Type(LockoutDialog& dialog, const char* text) {
    dialog.Password()->SetSecureText(ObfuscatedString(text));
  }
  static int Balloons() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Only visible balloons count, as a closed one can still be in the list of top-level
      // widgets.
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) != nullptr && widget->isVisible()) {
        ++count;
      }
    }
    return count;
  }

  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::NoKeyboardGrab grab_;
  ScriptedLockoutSession session_;
  QWidget frame_;
};

// Presses 1 to 4 stay below the limit of five, so each leaves the dialog open with an empty
// password field, a balloon and one more status message.
TEST_F(LockoutDialogTest, FourWrongPasswordsThenTheRightOneUnlock) {
  LockoutDialog dialog(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Harbour Office"));
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vaulder - Inactivity Lockout"));
  EXPECT_EQ(dialog.UserNameLabel()->text(), QStringLiteral("amy"));
  EXPECT_EQ(dialog.OfficeNameLabel()->text(), QStringLiteral("Harbour Office"));
  EXPECT_EQ(registry_.Count(), 1u);

  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    Type(dialog, "wrong");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Password()->DisplayText(), QString());  // cleared for the next try
    EXPECT_EQ(session_.status.back(), "Lockout password incorrect");
    // At least one, since balloons of earlier tries may still be showing.
    EXPECT_GE(Balloons(), 1);
  }
  EXPECT_TRUE(boxes_.shown().empty());
  Type(dialog, "correct horse");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), kLockoutUnlocked);
  // Four wrong passwords and the right one make five comparisons, but only the wrong ones leave a
  // status message.
  EXPECT_EQ(session_.checks, 5);
  EXPECT_EQ(session_.status.size(), 4u);
}

// The fifth press shows the message box and returns before the balloon and the status message, so
// there is one box but only four messages.
TEST_F(LockoutDialogTest, TheFifthWrongPasswordEndsTheSession) {
  LockoutDialog dialog(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Harbour Office"));
  dialog.show();
  for (int attempt = 1; attempt <= 5; ++attempt) {
    Type(dialog, "wrong");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  }
  EXPECT_EQ(dialog.result(), kLockoutQuit);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "The password entered is incorrect.\n\nAs you have failed to enter the correct "
            "password after five attempts, this Vaulder session will be terminated.");
  EXPECT_EQ(session_.status.size(), 4u);
}

TEST_F(LockoutDialogTest, QuitAsksWithTheCountOfLockedDocuments) {
  // Zero, one and two cover the missing note, the singular and the plural.
  const struct {
    size_t locked;
    const char* note;
  } cases[] = {
      {0, ""},
      {1, "Note that you have 1 document still locked.\n\n"},
      {2, "Note that you have 2 documents still locked.\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locked);
    session_.locked_documents = c.locked;
    LockoutDialog dialog(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Office"));
    dialog.show();
    // The scripted boxes keep their record over all three cases, and each case shows two, so the
    // count starts at 0, 2 and 4.
    const size_t before = boxes_.shown().size();
    boxes_.SetNextAnswer(QMessageBox::No);
    QTest::mouseClick(dialog.QuitButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes_.shown().size(), before + 1);
    EXPECT_EQ(boxes_.shown().back().text.toStdString(),
              std::string("Quitting the application in this manner may result in loss of "
                          "data.\n\n") +
                  c.note + "Are you sure you wish to quit?");
    EXPECT_EQ(boxes_.shown().back().icon, QMessageBox::Warning);
    // Esc asks the same question; Yes ends with Quit.
    boxes_.SetNextAnswer(QMessageBox::Yes);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), kLockoutQuit);
    EXPECT_FALSE(dialog.isVisible());
  }
}

// The handler is called directly, so the test need not wait for the 500 ms timer. The first call,
// with the session still open, must change nothing.
TEST_F(LockoutDialogTest, TheEndOfTheSessionEndsTheDialog) {
  {
    LockoutDialog dialog(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Office"));
    dialog.show();
    dialog.OnTimer();
    EXPECT_TRUE(dialog.isVisible());
    session_.in_session = false;
    dialog.OnTimer();
    EXPECT_EQ(dialog.result(), kLockoutSessionEnded);
  }
  {
    // Without a session OK ends as unlocked and Quit as ended, without a question.
    LockoutDialog dialog(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Office"));
    dialog.show();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), kLockoutUnlocked);
    LockoutDialog second(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Office"));
    second.show();
    QTest::mouseClick(second.QuitButton(), Qt::LeftButton);
    EXPECT_EQ(second.result(), kLockoutSessionEnded);
    EXPECT_TRUE(boxes_.shown().empty());
    // Without a session there is nothing to compare with, so the password check must not be
    // reached.
    EXPECT_EQ(session_.checks, 0);
  }
}

// The failure goes through reject() to the Quit question. Answering No keeps the dialog open, and
// no wrong password is reported because none was established.
TEST_F(LockoutDialogTest, AFailedComparisonActsAsCancel) {
  session_.comparison_works = false;
  LockoutDialog dialog(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Office"));
  dialog.show();
  Type(dialog, "anything");
  boxes_.SetNextAnswer(QMessageBox::No);
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_TRUE(boxes_.shown()[0].text.startsWith(QStringLiteral("Quitting the application")));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(session_.status.empty());
}

TEST_F(LockoutDialogTest, MinimisingTakesTheMainWindowAlongAndKeepsTheLock) {
  LockoutDialog dialog(&frame_, session_, QStringLiteral("amy"), QStringLiteral("Office"));
  dialog.show();
  // The state change reaches changeEvent(), which asks the session once to minimise the main
  // window and then closes the dialog.
  dialog.showMinimized();
  EXPECT_EQ(session_.minimized, 1);
  EXPECT_EQ(dialog.result(), kLockoutMinimized);
}

TEST_F(LockoutDialogTest, DoesNotBringTheFrameForward) {
  // A frame of its own, shown and then minimised, so that a dialog which restored its parent would
  // be caught.
  QWidget frame;
  frame.show();
  frame.showMinimized();
  LockoutDialog dialog(&frame, session_, QStringLiteral("amy"), QStringLiteral("Office"));
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog.GetKilled());
  EXPECT_TRUE(frame.isMinimized());
}

// The whole lockout with the real dialog: the connection drops while the dialog waits for the
// password; the disconnect closes every popup and the program closes.
class DialogFrame final : public LockoutFrame {
 public:
  DialogFrame(LockoutSession& session, QWidget* window) : session_(session), window_(window) {}
  COptions* GetCachedUserOptions() override { return nullptr; }
  COfficeOptions* GetCachedOfficeOptions() override { return nullptr; }
  bool RemembersPassword() override { return false; }
  size_t OpenPopupCount() override { return 0; }
  bool IsTransactionInProgress() override { return false; }
  bool IsWaitingForServer() override { return false; }
  bool IsOnline(bool) override { return true; }
  ConnectionState GetConnectionState() override { return kOnline; }
  // Asks the same session object as the dialog, so the lockout and the dialog agree on when the
  // session ended.
  bool IsEngineInSession() override { return session_.IsInSession(); }
  std::string GetPreviousStatus() override { return "Online"; }
  void ChangeUserStatus(const std::string& text, bool) override { log.push_back("status " + text); }
  void ShowLockedOut(bool locked) override { log.push_back(locked ? "splash" : "host view"); }
  // Kept apart from the log, so the expected lists contain no entry for it.
  void SetLockedOut(bool locked) override { frame_locked = locked; }
  void SetStatusMessage(const std::string& text) override { log.push_back("message " + text); }
  void Disconnect(bool) override { log.push_back("disconnect"); }
  void DoClose() override { log.push_back("close"); }
  void BringForwardAndRestore() override { log.push_back("forward"); }
  std::string GetUserName() override { return "amy"; }
  std::string GetOfficeName() override { return "Office"; }
  int RunLockoutDialog(const std::string& user, const std::string& office) override {
    LockoutDialog dialog(window_, session_, QString::fromStdString(user),
                         QString::fromStdString(office));
    // The zero timer fires only once exec() runs its event loop, so the callback meets an open
    // dialog. With the dialog as context, the call is dropped if the dialog goes first.
    if (on_shown) QTimer::singleShot(0, &dialog, [this, &dialog] { on_shown(dialog); });
    return dialog.exec();
  }
  std::function<void(LockoutDialog&)> on_shown;
  std::vector<std::string> log;
  bool frame_locked = false;

 private:
  LockoutSession& session_;
  QWidget* window_;
};

// Killing the popups from inside the dialog's own loop makes exec() return. With the session gone,
// the log must end in "close", with neither "host view" nor "forward" in it.
TEST_F(LockoutDialogTest, ADropDuringTheLockoutEndsTheProgram) {
  platform::FakeClock clock(100);
  ActivityTracker tracker(clock);
  DialogFrame frame(session_, &frame_);
  InactivityLockout lockout(frame, tracker, clock);
  frame.on_shown = [&](LockoutDialog&) {
    session_.in_session = false;
    registry_.KillAllPopups();
  };
  lockout.DoLockout(false);
  EXPECT_EQ(frame.log, (std::vector<std::string>{"status Away", "splash",
                                                 "message Session locked out", "close"}));
  // The dialog was destroyed on return from RunLockoutDialog and must have left the registry.
  EXPECT_EQ(registry_.Count(), 0u);
}

TEST_F(LockoutDialogTest, TheRealDialogUnlocksTheFrame) {
  platform::FakeClock clock(100);
  ActivityTracker tracker(clock);
  DialogFrame frame(session_, &frame_);
  InactivityLockout lockout(frame, tracker, clock);
  frame.on_shown = [&](LockoutDialog& dialog) {
    Type(dialog, "correct horse");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  };
  // The clock moves from 100 to 5000 before the lockout, so a last activity of 5000 must have been
  // noted during it.
  clock.Set(5000);
  lockout.DoLockout(false);
  EXPECT_EQ(frame.log.back(), "forward");
  EXPECT_EQ(tracker.LastActivity(), 5000);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
