#include "gui_components/warnings/warning_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "engine/base/log.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/testing/in_memory_warning_central.h"
#include "gui_components/testing/no_keyboard_grab.h"
#include "gui_components/testing/qt_test_printers.h"
#include "security_tools/rtf/rtf_reader.h"
#include "testing/support/log_capture.h"

namespace vaulder_gui {
namespace {

// What the user saw of a warning.
struct Seen {
  bool shown = false;
  QString title;
  QString text;
  bool box_visible = false;
  bool box_enabled = false;
};

class WarningDialogTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs and are destroyed only after the
  // destructor's body, so the global pointers never refer to a dead object.
  WarningDialogTest() {
    PopupRegistry::SetCurrent(&registry_);
    SetApplicationProfile(&profile_);
    SetKeyboardGrab(&grab_);
  }
  ~WarningDialogTest() override {
    SetKeyboardGrab(nullptr);
    SetApplicationProfile(nullptr);
    PopupRegistry::SetCurrent(nullptr);
  }

  // Answers the next modal warning: records it, ticks the box when `tick` (and it can be
  // ticked) and leaves with OK.
  void AnswerNext(bool tick) {
    // Cleared now and not in the timer, so that a warning which never appears leaves `shown`
    // false.
    seen_ = {};
    // Has to be queued before the dialog runs, because exec() returns only after something inside
    // its event loop has closed it.
    QTimer::singleShot(0, [this, tick] {
      auto* dialog = dynamic_cast<WarningDialogBase*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;  // nothing was shown
      seen_.shown = true;
      seen_.title = dialog->windowTitle();
      seen_.text = dialog->Text()->toPlainText();
      // Read while the dialog is still open, as isVisible() is false for any child of a closed
      // window.
      seen_.box_visible = dialog->DoNotShowAgain()->isVisible();
      seen_.box_enabled = dialog->DoNotShowAgain()->isEnabled();
      // click() does nothing on a disabled box, so the offline and stored-state cases may ask for
      // a tick and still keep their flag.
      if (tick) dialog->DoNotShowAgain()->click();
      // A click from code does not move the focus, so this still sees the focus that ShowText gave
      // to OK.
      EXPECT_EQ(dialog->focusWidget(), dialog->OkButton());
      dialog->OkButton()->click();
    });
  }
  // Drops an answer that was not used, so that it cannot close a later dialog.
  void Settle() { QApplication::processEvents(); }

  PopupRegistry registry_;
  platform::InMemoryProfileSettings profile_;
  NoKeyboardGrab grab_;
  InMemoryWarningCentral central_;
  Seen seen_;
};

TEST_F(WarningDialogTest, EachKindHasItsTitleTextAndCheckBoxInEachClass) {
  const struct {
    int kind;
    const char* title;
    bool warning_box;    // CWarningDlg shows the check box
    int no_options_box;  // CWarningDlgNoOptions: 1 box, 0 no box, -1 not allowed
  } kinds[] = {
      {0, "Vaulder - Edit Warning", true, -1},
      {1, "Vaulder - View Warning", true, -1},
      {2, "Vaulder - Import Warning", true, -1},
      {3, "Vaulder - Export Warning", true, -1},
      {4, "Vaulder - Work Warning", true, -1},
      {5, "Vaulder - Secure Delete Warning", true, -1},
      {6, "Vaulder - Trust List Warning", false, 0},
      {7, "Vaulder - Key Generation Warning", false, -1},
      {8, "Vaulder - Key Recovery Warning", false, -1},
      {9, "Vaulder - Account Recovery Threshold Warning", false, -1},
      {10, "Vaulder - Database Path Warning", false, 1},
      {11, "Vaulder - Key Trust Warning", true, -1},
      {12, "Vaulder - Remember Password Warning", false, 0},
      {13, "Vaulder - Email Warning", true, -1},
      {14, "Vaulder - Password Read Me", false, -1},
      {15, "Vaulder - Password Reset Read Me", false, -1},
      {16, "Vaulder - Account Recovery Read Me", false, -1},
      {17, "Vaulder - Login Warning", false, -1},
  };
  for (const auto& k : kinds) {
    const std::string rtf = LoadRTF(WarningKindOf(k.kind, "test").text_resource);
    const auto text = vaulder::ReadRtf(rtf);
    ASSERT_TRUE(text.has_value()) << k.kind;
    const QString plain = QString::fromStdString(vaulder::PlainText(*text));
    // Keeps the comparisons below from passing on a text that is empty or nearly so.
    ASSERT_GT(plain.size(), 40) << k.kind;

    // DoModal treats a kind without a show flag as fatal, so such kinds are left to the death
    // test.
    if (WarningKindOf(k.kind, "test").show_flag != WarningShowFlag::kNone) {
      CWarningDlg dialog(central_, k.kind, nullptr);
      AnswerNext(false);
      EXPECT_EQ(dialog.DoModal(), QDialog::Accepted) << k.kind;
      EXPECT_EQ(seen_.title, k.title);
      EXPECT_EQ(seen_.text, plain) << k.kind;
      EXPECT_EQ(seen_.box_visible, k.warning_box) << k.kind;
    }
    if (k.no_options_box >= 0) {
      bool show = true;
      CWarningDlgNoOptions dialog(&show, k.kind, nullptr);
      AnswerNext(false);
      EXPECT_EQ(dialog.exec(), QDialog::Accepted) << k.kind;
      EXPECT_EQ(seen_.title, k.title);
      EXPECT_EQ(seen_.box_visible, k.no_options_box == 1) << k.kind;
      // Leaving with the box unticked, or without a box, must report that the warning is to be
      // shown again.
      EXPECT_TRUE(show);
    }
    CWarningDlgNoHide dialog(k.kind, nullptr, nullptr);
    AnswerNext(false);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(seen_.title, k.title);
    EXPECT_EQ(seen_.text, plain);
    EXPECT_FALSE(seen_.box_visible);
  }
}

// In the second row the user has switched the warning off but the office forbids suppression. The
// dialog appears, its box is hidden and disabled, the tick has no effect, and accept() stores
// nothing, so the flag is still off afterwards.
TEST_F(WarningDialogTest, SuppressionFollowsTheOfficeTheUserAndTheSession) {
  const struct {
    const char* what;
    int kind;
    bool allow_suppression;
    bool display_login;
    bool shown_before;  // the user's flag before
    bool online;
    bool states_stored;
    bool tick;
    int result;
    bool box_visible;
    bool box_enabled;  // a hidden box is disabled too
    bool shown_after;
  } cases[] = {
      {"switched off", kWarningExport, true, true, false, true, false, false, kWarningSkipped,
       false, false, false},
      {"switched off, office allows no suppression", kWarningExport, false, true, false, true,
       false, true, QDialog::Accepted, false, false, false},
      {"ticked online", kWarningExport, true, true, true, true, false, true, QDialog::Accepted,
       true, true, false},
      {"not ticked", kWarningEmail, true, true, true, true, false, false, QDialog::Accepted, true,
       true, true},
      {"offline: the box is disabled", kWarningExport, true, true, true, false, false, true,
       QDialog::Accepted, true, false, true},
      {"states stored: the box is disabled", kWarningKeyTrust, true, true, true, true, true, true,
       QDialog::Accepted, true, false, true},
      {"always shown kinds ignore the flag", kWarningKeyGeneration, true, true, false, true, false,
       false, QDialog::Accepted, false, false, false},
      {"login warning not displayed", kWarningLogin, true, false, true, true, false, false,
       kWarningSkipped, false, false, true},
      {"login warning displayed", kWarningLogin, true, true, true, true, false, false,
       QDialog::Accepted, false, false, true},
      {"login warning, office allows no suppression", kWarningLogin, false, false, true, true,
       false, false, QDialog::Accepted, false, false, true},
  };
  for (const auto& c : cases) {
    central_.policy.allow_suppression = c.allow_suppression;
    central_.policy.display_login_warning = c.display_login;
    // The central is shared by all rows, so what one row switched off must not reach the next.
    central_.hidden.clear();
    if (!c.shown_before) central_.hidden.insert(c.kind);
    central_.online = c.online;
    central_.states_stored = c.states_stored;
    CWarningDlg dialog(central_, c.kind, nullptr);
    AnswerNext(c.tick);
    EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
    // A skipped warning never entered an event loop, so its answer is still queued here; it runs
    // now, finds no modal window and does nothing.
    Settle();
    EXPECT_EQ(seen_.shown, c.result != kWarningSkipped) << c.what;
    EXPECT_EQ(seen_.box_visible, c.box_visible) << c.what;
    // A skipped row has no box to look at, so its expected value is not compared.
    if (seen_.shown) EXPECT_EQ(seen_.box_enabled, c.box_enabled) << c.what;
    EXPECT_EQ(central_.GetShowWarning(c.kind), c.shown_after) << c.what;
  }
}

// One text is RTF and one is plain: the first must lose its markup, the second must come through
// as written.
TEST_F(WarningDialogTest, TheOfficesOwnTextsReplaceTheDefaults) {
  central_.policy.texts[kWarningEdit] = "{\\rtf1 Office {\\b edit} rules}";
  central_.policy.texts[kReadMePassword] = "Plain office text";
  CWarningDlg warning(central_, kWarningEdit, nullptr);
  AnswerNext(false);
  warning.DoModal();
  EXPECT_EQ(seen_.text, "Office edit rules");
  CWarningDlgNoHide preview(kReadMePassword, &central_.policy, nullptr);
  AnswerNext(false);
  preview.exec();
  EXPECT_EQ(seen_.text, "Plain office text");
  bool show = true;  // CWarningDlgNoOptions shows the defaults
  // An office text is set for this kind to show that this class passes no policy and so ignores
  // it.
  central_.policy.texts[kWarningDatabasePath] = "Office text";
  CWarningDlgNoOptions defaults(&show, kWarningDatabasePath, nullptr);
  AnswerNext(false);
  defaults.exec();
  EXPECT_NE(seen_.text, "Office text");
}

// The steps build on each other through the one profile: each call finds the entry that the call
// before it left.
TEST_F(WarningDialogTest, TheDatabasePathWarningStaysQuietOnlyForTheAcceptedPath) {
  const auto entry = [&] { return profile_.GetProfileString("Warnings", "Database Path"); };
  AnswerNext(true);
  ShowDatabasePathWarning("/home/ann/.vaulder", nullptr);
  EXPECT_TRUE(seen_.shown);
  EXPECT_TRUE(seen_.box_visible);
  EXPECT_EQ(entry(), "/home/ann/.vaulder");

  // The same path again must stay quiet, so the answer queued here is left over and has to be used
  // up.
  AnswerNext(true);
  ShowDatabasePathWarning("/home/ann/.vaulder", nullptr);
  Settle();
  EXPECT_FALSE(seen_.shown);

  AnswerNext(false);
  ShowDatabasePathWarning("/media/usb/vaulder", nullptr);
  EXPECT_TRUE(seen_.shown);
  // The entry held the first path; it was emptied before the warning showed, and without a tick
  // nothing was written back.
  EXPECT_EQ(entry(), "");

  AnswerNext(true);
  ShowDatabasePathWarning("/media/usb/vaulder", nullptr);
  EXPECT_EQ(entry(), "/media/usb/vaulder");

  // The entry now holds an accepted path, so finding it empty afterwards shows that a kill neither
  // stores the new path nor brings back the old one.
  QTimer::singleShot(0, [&] { registry_.KillAllPopups(); });
  ShowDatabasePathWarning("/home/ann/.vaulder", nullptr);
  EXPECT_EQ(entry(), "");
}

TEST_F(WarningDialogTest, AKilledWarningEndsWithTheKilledResult) {
  CWarningDlg dialog(central_, kWarningExport, nullptr);
  // Killed before it is shown: DoModal still gets to exec(), and the dialog closes with the killed
  // result, with no answer queued.
  dialog.Kill();
  EXPECT_EQ(dialog.DoModal(), kPopupKilled);
}

TEST(WarningDialogDeathTest, KindsAClassDoesNotTakeAndMissingTextsAreTheFatalStop) {
  // This style runs the test program anew for each child instead of going on from a bare fork,
  // which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    std::function<void()> run;
    const char* output;
  } cases[] = {
      {"CWarningDlg of a kind without a show flag",
       [] {
         PopupRegistry registry;
         PopupRegistry::SetCurrent(&registry);
         InMemoryWarningCentral central;
         // The stop comes from the show flag switch, before exec(), so no window is opened.
         CWarningDlg(central, kWarningDatabasePath, nullptr).DoModal();
       },
       "Function: CWarningDlg::DoModal"},
      {"CWarningDlgNoOptions of a kind other than 6, 10, 12",
       [] {
         PopupRegistry registry;
         PopupRegistry::SetCurrent(&registry);
         bool show = true;
         // Here the kind is checked in OnInitDialog, so the dialog has to be run to reach the
         // stop.
         CWarningDlgNoOptions(&show, kWarningEdit, nullptr).exec();
       },
       "Function: CWarningDlgNoOptions::OnInitDialog"},
      {"a kind above 17",
       [] {
         QWidget widget;
         // 17 is the last kind in the title table above, so 18 is the first number past it.
         SetWindowTitleText(&widget, 18);
       },
       "Function: SetWindowTitleText"},
      {"a missing text resource", [] { LoadRTF(9999); },
       "LoadRTF: FindResource failed.*Function: LoadRTF"},
  };
  for (const auto& c : cases) {
    // The block runs in the child process, so the log sink and the registries set there do not
    // touch the other tests. The log goes to stderr because that is the output the pattern is
    // matched against.
    EXPECT_EXIT(
        {
          vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
          c.run();
        },
        ::testing::ExitedWithCode(255), c.output)
        << c.what;
  }
}

}  // namespace
}  // namespace vaulder_gui
