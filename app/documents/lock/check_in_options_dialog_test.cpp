// The check-in options dialog: plural texts, the e-mail box's state by what is shared (a
// table), the answers after OK, and its placement kept from one opening to the next.
#include "app/documents/lock/check_in_options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The registry the dialog joins, and a profile of the test's own for its placement.
class CheckInOptionsDialogTest : public ::testing::Test {
 protected:
  // Runs before the test body, so each dialog built there finds this registry and this profile in
  // place.
  CheckInOptionsDialogTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetApplicationProfile(&profile_);
  }
  // Members outlive the destructor's body, so both current pointers are cleared before registry_
  // and profile_ are destroyed and neither is left pointing into a dead fixture.
  ~CheckInOptionsDialogTest() override {
    vaulder_gui::SetApplicationProfile(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  vaulder_gui::PopupRegistry registry_;
  platform::InMemoryProfileSettings profile_;
};

TEST_F(CheckInOptionsDialogTest, TheEmailBoxFollowsWhatIsShared) {
  struct Row {
    bool shared, on, off;
    bool enabled;
    Qt::CheckState state;
    int32_t email;
  };
  // The first three columns go into the request, the last three are expected. In the first row
  // some_automatic_off is set but shared is false, so the box is disabled and unchecked; in the
  // last both flags are set, which gives the partial state and kEmailEachOwn.
  const Row rows[] = {
      {false, false, true, false, Qt::Unchecked, CheckInOptions::kEmailNone},
      {true, true, false, true, Qt::Checked, CheckInOptions::kEmailAll},
      {true, false, true, true, Qt::Unchecked, CheckInOptions::kEmailNone},
      {true, true, true, true, Qt::PartiallyChecked, CheckInOptions::kEmailEachOwn},
  };
  for (const Row& row : rows) {
    CheckInOptionsRequest request;
    request.shared = row.shared;
    request.some_automatic_on = row.on;
    request.some_automatic_off = row.off;
    CheckInOptionsDialog dialog(nullptr, request);
    EXPECT_EQ(dialog.Email()->isEnabled(), row.enabled);
    EXPECT_EQ(dialog.Email()->checkState(), row.state);
    // Answer is read without running the dialog, as it looks only at the widgets' state.
    EXPECT_EQ(dialog.Answer().email, row.email);
  }
}

TEST_F(CheckInOptionsDialogTest, PluralTextsAndTheAnswerAfterOk) {
  CheckInOptionsRequest request;
  request.plural = true;
  request.only_with_shift = true;
  CheckInOptionsDialog dialog(nullptr, request);
  EXPECT_EQ(dialog.KeepLocked()->text(), QStringLiteral("Keep documents locked"));
  EXPECT_EQ(dialog.SecureDelete()->text(),
            QStringLiteral("Secure delete the local files for these documents after upload"));
  EXPECT_TRUE(dialog.OnlyWithShift()->isChecked());
  dialog.KeepLocked()->setChecked(true);
  dialog.ReadReceipt()->setChecked(true);
  // Turned off although the request had it on, so the answer must come from the box and not from
  // the request.
  dialog.OnlyWithShift()->setChecked(false);
  dialog.Description()->setText(QStringLiteral("third draft"));
  // Queued first because RunModal blocks: the click is delivered by the dialog's own event loop,
  // once exec is running.
  QTimer::singleShot(0, dialog.OkButton(), &QPushButton::click);
  ASSERT_EQ(dialog.RunModal(), 1);
  const CheckInOptions answer = dialog.Answer();
  EXPECT_TRUE(answer.keep_locked);
  EXPECT_FALSE(answer.secure_delete);
  EXPECT_TRUE(answer.read_receipt);
  EXPECT_FALSE(answer.only_with_shift);
  EXPECT_EQ(answer.description, "third draft");
}

// Each opening comes back where the last one that OK, Cancel or Escape closed was left; one
// the registry closes (a lockout, a disconnect) keeps nothing.
TEST_F(CheckInOptionsDialogTest, ASecondOpeningComesBackWhereTheFirstWasLeft) {
  struct Row {
    const char* how;
    std::function<void(CheckInOptionsDialog&)> close;
    int result;
    bool kept;
  };
  const Row rows[] = {
      {"OK", [](CheckInOptionsDialog& d) { d.OkButton()->click(); }, 1, true},
      {"Cancel", [](CheckInOptionsDialog& d) { d.CancelButton()->click(); }, 2, true},
      {"Escape", [](CheckInOptionsDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2, true},
      {"the registry", [this](CheckInOptionsDialog&) { registry_.KillAllPopups(); },
       vaulder_gui::kPopupKilled, false},
  };
  // Shown without exec, so the test goes on and can move and close the dialog itself.
  const auto open = [](CheckInOptionsDialog& dialog) {
    dialog.show();
    QApplication::processEvents();
    return dialog.geometry();
  };
  std::optional<QRect> expected;
  int step = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    CheckInOptionsDialog dialog(nullptr, CheckInOptionsRequest{});
    const QRect opened = open(dialog);
    if (expected) EXPECT_EQ(opened, *expected);
    ++step;
    // Each step moves and grows the dialog by a different amount, so a stale placement cannot
    // match: step 1 puts it at (50, 60) and adds 25 by 10, step 2 at (80, 80) and adds 50 by 20 to
    // the size it opened with.
    const QRect left(20 + 30 * step, 40 + 20 * step, opened.width() + 25 * step,
                     opened.height() + 10 * step);
    dialog.setGeometry(left);
    QApplication::processEvents();
    ASSERT_EQ(dialog.geometry(), left);
    row.close(dialog);
    EXPECT_EQ(dialog.result(), row.result);
    EXPECT_FALSE(dialog.isVisible());
    // The fourth row, closed by the registry, leaves expected at the third one's rectangle with
    // its corner at (110, 100), not its own at (140, 120).
    if (row.kept) expected = left;
  }
  {
    // Killed before it opened: it ends at its opening, before it takes any placement.
    CheckInOptionsDialog killed(nullptr, CheckInOptionsRequest{});
    registry_.KillAllPopups();
    EXPECT_EQ(killed.RunModal(), vaulder_gui::kPopupKilled);
  }
  CheckInOptionsDialog again(nullptr, CheckInOptionsRequest{});
  // Still the Escape row's rectangle: neither the registry's closing nor the killed dialog may
  // have replaced it.
  EXPECT_EQ(open(again), *expected);
  again.reject();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
