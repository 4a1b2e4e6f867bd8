/*
 * Drives the details dialog directly, without a user: each test builds it over a record prepared
 * by the fixture, shows or executes it, sets widget text and calls accept. Results are read from
 * three places: the dialog result, the record and the widgets on screen. The fixture also supplies
 * the popup registry and clears away balloons, which are application-wide and would otherwise leak
 * from one test into the next.
 */
#include "app/shell/account/edit_user_details_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "engine/records/user.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/popup_registry.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class EditUserDetailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be current before a test builds its dialog; the kill test depends on the dialog being
    // known to this registry.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    user_.set_username("amy");
    user_.set_full_name("Amy Pond");
    user_.set_email("amy@example.com");
    user_.set_phone("555 0101");
    user_.set_description("Records");
  }
  void TearDown() override {
    // Balloons are top-level windows of the application, not members of the fixture, so one left
    // open could make BalloonShown() answer true in a later test.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) != nullptr) widget->close();
    }
    // The registry is destroyed with the fixture, so the global pointer to it is cleared first.
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  static bool BalloonShown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // A closed balloon can still be among the top-level widgets, so visibility is checked as
      // well as type.
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) != nullptr && widget->isVisible()) {
        return true;
      }
    }
    return false;
  }

  vaulder_gui::PopupRegistry registry_;
  vaulder_user user_;
  QWidget frame_;
};

TEST_F(EditUserDetailsTest, ShowsTheRecordAndWritesBackAChange) {
  CEditUserDetailsDlg dialog(user_, &frame_);
  // Showing is enough to run OnInitDialog; the expectations below read the fields it fills, with
  // no exec() needed.
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vaulder - Edit User Details"));
  EXPECT_EQ(dialog.UserName()->text(), QStringLiteral("amy"));
  EXPECT_EQ(dialog.FullName()->text(), QStringLiteral("Amy Pond"));
  EXPECT_EQ(dialog.Email()->text(), QStringLiteral("amy@example.com"));
  EXPECT_EQ(dialog.Phone()->text(), QStringLiteral("555 0101"));
  EXPECT_EQ(dialog.Description()->toPlainText(), QStringLiteral("Records"));

  dialog.FullName()->setText(QStringLiteral("  Amy Williams "));
  dialog.Phone()->setText(QStringLiteral(" 555 0199 "));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(user_.get_full_name(), "Amy Williams");
  EXPECT_EQ(user_.get_phone(), " 555 0199 ");  // only the name and address are trimmed
  EXPECT_EQ(user_.get_email(), "amy@example.com");
}

TEST_F(EditUserDetailsTest, BlanksAroundTheNameAreNoChange) {
  CEditUserDetailsDlg dialog(user_, &frame_);
  dialog.show();
  // The trailing tab shows that trimming covers all white space, not just blanks. Both edited
  // fields reduce to the stored values, so OK ends as Cancel does.
  dialog.FullName()->setText(QStringLiteral("   Amy Pond\t"));
  dialog.Email()->setText(QStringLiteral(" amy@example.com "));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(user_.get_full_name(), "Amy Pond");
}

TEST_F(EditUserDetailsTest, EmptyNameOrAddressKeepsTheDialogOpen) {
  // Each case leaves one field blank and the other filled, so the focus expected at the end shows
  // which check refused the input.
  const struct {
    const char* name;
    const char* email;
    int focus;
  } cases[] = {
      {"   ", "amy@example.com", CEditUserDetailsDlg::kFullName},
      {"Amy", " ", CEditUserDetailsDlg::kEmail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    CEditUserDetailsDlg dialog(user_, &frame_);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.FullName()->setText(QString::fromLatin1(c.name));
    dialog.Email()->setText(QString::fromLatin1(c.email));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(BalloonShown());
    EXPECT_EQ(dialog.focusWidget()->objectName(), QString::number(c.focus));
    // In the second case the name "Amy" passes its own check, yet the record keeps "Amy Pond": no
    // setter runs until both checks have passed.
    EXPECT_EQ(user_.get_full_name(), "Amy Pond");
    dialog.reject();
  }
}

TEST_F(EditUserDetailsTest, AKilledDialogEndsAtOnce) {
  CEditUserDetailsDlg dialog(user_, &frame_);
  // The kill falls between construction and exec(), so the dialog has to notice it while starting.
  // If it did not, exec() would wait for a button nobody presses.
  registry_.KillAllPopups();
  EXPECT_EQ(dialog.exec(), vaulder_gui::kPopupKilled);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
