/*
 * Tests the popup protocol from both sides, with real dialogs running real modal loops. Each popup
 * registers in its constructor, checks the killed mark on its first showing and only then queues
 * its test action. That action closes the popup or calls KillAllPopups from inside the running
 * loop. The dialogs log their done calls in g_events, which shows the order of closing and whether
 * an opener went on after a kill.
 */
#include "gui_components/popups/registered_popup.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/popup_registry.h"
#include "testing/support/log_capture.h"

namespace vaulder_gui {
namespace {

std::vector<std::string> g_events;

// A popup that follows the protocol and records what happens to it. `on_init` runs as the
// dialog's own initialisation, so a killed dialog never runs it.
class TestPopup final : public VaulderDialog, public RegisteredDialog {
 public:
  // The window base comes first, so the dialog exists before RegisteredDialog registers it.
  // Destruction runs the other way: the popup leaves the registry before its window goes.
  TestPopup(std::string name, QWidget* parent = nullptr, bool bring_forward = true)
      : VaulderDialog(parent), RegisteredDialog(this, bring_forward), name_(std::move(name)) {}
  void done(int result) override {
    g_events.push_back(name_ + " done " + std::to_string(result));
    VaulderDialog::done(result);
  }
  std::function<void()> on_init;
  bool initialised = false;

 protected:
  void OnInitDialog() override {
    if (KilledOnInit(*this)) return;
    initialised = true;
    // The zero timer puts the action off until the modal loop runs. Called directly, it would
    // still be inside the initialisation, where done only queues the end.
    if (on_init) QTimer::singleShot(0, this, on_init);
  }

 private:
  std::string name_;
};

class PopupRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    PopupRegistry::SetCurrent(&registry_);
  }
  // The popups are locals of the test bodies, so they have unregistered by the time the registry
  // is removed here.
  void TearDown() override { PopupRegistry::SetCurrent(nullptr); }
  PopupRegistry registry_;
};

// An opener as every caller writes it: on kPopupKilled it returns at once.
int OpenAndUse(TestPopup& popup) {
  const int result = popup.exec();
  if (result == kPopupKilled) return result;
  g_events.push_back("used result of popup");
  return result;
}

TEST_F(PopupRegistryTest, ANormalCloseLeavesTheRegistryAsItWas) {
  {
    TestPopup popup("a");
    EXPECT_EQ(registry_.Count(), 1u);
    popup.on_init = [&] { popup.accept(); };
    EXPECT_EQ(OpenAndUse(popup), QDialog::Accepted);
    EXPECT_TRUE(popup.initialised);
    // The dialog's own GetKilled treats a hidden dialog that was not killed as fatal, so the base
    // version is named here.
    EXPECT_FALSE(popup.RegisteredPopup::GetKilled());  // the flag alone: it has no window now
  }
  EXPECT_EQ(registry_.Count(), 0u);
}

TEST_F(PopupRegistryTest, KillAllEndsTheInnerPopupFirstAndBothOpenersAbandon) {
  TestPopup outer("outer");
  int inner_result = 0;
  outer.on_init = [&] {
    TestPopup inner("inner", &outer);
    // This runs two loops deep. KillAllPopups closes inner and then outer in one call, and only
    // afterwards do the two exec calls return, inner's first.
    inner.on_init = [&] { registry_.KillAllPopups(); };
    EXPECT_EQ(registry_.Count(), 2u);
    inner_result = OpenAndUse(inner);
  };
  EXPECT_EQ(OpenAndUse(outer), kPopupKilled);
  EXPECT_EQ(inner_result, kPopupKilled);
  EXPECT_EQ(g_events, (std::vector<std::string>{"inner done -2", "outer done -2"}));
  // The mark is tested before the window, so asking a killed dialog is allowed although it is
  // hidden by now.
  EXPECT_TRUE(outer.GetKilled());
  EXPECT_EQ(registry_.Count(), 0u);
}

TEST_F(PopupRegistryTest, APopupKilledBeforeItIsShownEndsWithoutItsOwnInitialisation) {
  TestPopup popup("early");
  registry_.KillAllPopups();
  EXPECT_TRUE(popup.GetKilled());  // no window yet: only the mark is set
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(OpenAndUse(popup), kPopupKilled);
  EXPECT_FALSE(popup.initialised);
  // One entry, though the end takes two steps: KilledOnInit calls the recording done, which queues
  // Finish, and Finish goes straight to QDialog::done.
  EXPECT_EQ(g_events, (std::vector<std::string>{"early done -2"}));
}

TEST_F(PopupRegistryTest, APopupDestroyedAfterKillAllFindsNothingToRemove) {
  {
    TestPopup a("a");
    TestPopup b("b");
    registry_.KillAllPopups();
    EXPECT_EQ(registry_.Count(), 0u);
  }
  EXPECT_EQ(registry_.Count(), 0u);
  TestPopup c("c");
  EXPECT_EQ(registry_.Count(), 1u);
}

TEST_F(PopupRegistryTest, OpeningBringsAMinimizedOwnerBackUnlessItIsTheLockoutDialog) {
  for (const bool bring_forward : {true, false}) {
    SCOPED_TRACE(bring_forward);
    QMainWindow frame;
    frame.showMinimized();
    ASSERT_TRUE(frame.isMinimized());
    TestPopup popup("p", &frame, bring_forward);
    popup.on_init = [&] { popup.reject(); };
    EXPECT_EQ(OpenAndUse(popup), QDialog::Rejected);
    // The frame is restored by GetKilled, which the popup's initialisation calls through
    // KilledOnInit; with bring_forward false it leaves the frame minimized.
    EXPECT_EQ(frame.isMinimized(), !bring_forward);
  }
}

// A wizard validates its page before it ends with anything but Rejected; the page it shows
// here refuses to be left, and the registry closes the wizard all the same.
TEST_F(PopupRegistryTest, AWizardIsKilledLikeADialogEvenOnAPageThatRefusesToBeLeft) {
  class RefusingPage final : public QWizardPage {
   public:
    bool validatePage() override { return false; }
  };
  class Wizard final : public VaulderWizard, public RegisteredPropertySheet {
   public:
    Wizard() : RegisteredPropertySheet(this) { addPage(new RefusingPage); }

   protected:
    void OnInitDialog() override {
      if (KilledOnInit(*this)) return;
      // Kill passes kPopupKilled to done, and Finish then calls QDialog::done directly, so
      // validatePage has no say.
      QTimer::singleShot(0, this, [] { PopupRegistry::Current()->KillAllPopups(); });
    }
  } wizard;
  EXPECT_EQ(wizard.exec(), kPopupKilled);
  EXPECT_TRUE(wizard.GetKilled());
}

using PopupRegistryDeathTest = PopupRegistryTest;

TEST_F(PopupRegistryDeathTest, APopupWithoutAMainWindowIsABrokenInvariant) {
  // Undoes the fixture's SetUp, so Current() answers nullptr and the constructor takes its fatal
  // branch.
  PopupRegistry::SetCurrent(nullptr);
  EXPECT_EXIT(
      {
        vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
        TestPopup popup("orphan");
      },
      ::testing::ExitedWithCode(255), "RegisteredPopup::RegisteredPopup");
}

}  // namespace
}  // namespace vaulder_gui
