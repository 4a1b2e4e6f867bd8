// The check-in options dialog: plural texts, the e-mail box's state by what is shared (a
// table), and the answers after OK.
#include "app/documents/lock/check_in_options_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "gui_components/popups/popup_registry.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class CheckInOptionsDialogTest : public ::testing::Test {
 protected:
  CheckInOptionsDialogTest() { vaulder_gui::PopupRegistry::SetCurrent(&registry_); }
  ~CheckInOptionsDialogTest() override { vaulder_gui::PopupRegistry::SetCurrent(nullptr); }
  vaulder_gui::PopupRegistry registry_;
};

TEST_F(CheckInOptionsDialogTest, TheEmailBoxFollowsWhatIsShared) {
  struct Row {
    bool shared, on, off;
    bool enabled;
    Qt::CheckState state;
    int32_t email;
  };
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
  dialog.OnlyWithShift()->setChecked(false);
  dialog.Description()->setText(QStringLiteral("third draft"));
  QTimer::singleShot(0, dialog.OkButton(), &QPushButton::click);
  ASSERT_EQ(dialog.RunModal(), 1);
  const CheckInOptions answer = dialog.Answer();
  EXPECT_TRUE(answer.keep_locked);
  EXPECT_FALSE(answer.secure_delete);
  EXPECT_TRUE(answer.read_receipt);
  EXPECT_FALSE(answer.only_with_shift);
  EXPECT_EQ(answer.description, "third draft");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
