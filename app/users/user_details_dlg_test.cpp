// The user details dialog as a table of its edge cases: what OK writes, what it refuses (a
// balloon, the dialog open and the record untouched), the result, view-only and locked.
#include "app/users/user_details_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "app/testing/users_fixtures.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_tree.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/popups/popup_registry.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::MakeUser;

// Each test gets its own popup registry, made current for as long as the fixture lives. Balloons
// are looked for among the application's top-level windows, as the dialog hands none out.
class UserDetailsDlgTest : public ::testing::Test {
 protected:
  UserDetailsDlgTest() { vaulder_gui::PopupRegistry::SetCurrent(&registry_); }
  // The body runs before the members are destroyed, so the balloons go and the current registry is
  // cleared while registry_ still exists.
  ~UserDetailsDlgTest() override {
    CloseBalloons();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  static vaulder_gui::CBalloonHelp* Balloon() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* balloon = dynamic_cast<vaulder_gui::CBalloonHelp*>(widget);
          balloon != nullptr && balloon->isVisible()) {
        return balloon;
      }
    }
    return nullptr;
  }
  static void CloseBalloons() {
    // topLevelWidgets returns a list of its own, so deleting a widget does not disturb the loop.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) != nullptr) delete widget;
    }
  }
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
};

// Runs one dialog per row: type fills in fields, then accept is called. A result of 0 expects an
// open dialog, a balloon and the keyboard on the control that focus names; other rows compare the
// result and may run check on the record.
TEST_F(UserDetailsDlgTest, OkChecksEveryFieldBeforeWritingAny) {
  // "taken" serves the row with a name in use; "bob" is the existing user of the last two rows.
  auto office = testing::MakeUserList({{"taken"}, {"bob", "Bob Builder"}});
  FakeUsersEngine engine;
  FakeUsersCentral central(engine);
  UsersTree tree(office.get(), "Orrinvale", &central);
  tree.InitColumns(true, false);
  tree.FillTree("bob");
  struct Case {
    const char* what;
    bool new_user;
    std::function<void(CUserManagerDetailsDlg&)> type;
    int result;  // 0: stays open
    std::function<QWidget*(CUserManagerDetailsDlg&)> focus;
    std::function<void(const vaulder_user&)> check;
  };
  using D = CUserManagerDetailsDlg;
  // Fills the required fields so that OK would pass. Refusal rows call it first and then spoil one
  // field, which leaves that field as the only cause. The blanks around name and e-mail show that
  // the first is trimmed and the second is not.
  auto valid = [](D& d) {
    d.UserName()->setText("  newbie  ");
    d.FullName()->setText("New Bie");
    d.Email()->setText(" nb@orrinvale.example ");
  };
  auto at_UserName = [](D& d) -> QWidget* { return d.UserName(); };
  auto at_FullName = [](D& d) -> QWidget* { return d.FullName(); };
  auto at_Email = [](D& d) -> QWidget* { return d.Email(); };
  const Case cases[] = {
      {"a new user's name is trimmed, the e-mail kept as typed", true, valid, kIdOk, nullptr,
       [](const vaulder_user& u) {
         EXPECT_EQ(u.get_username(), "newbie");
         EXPECT_EQ(u.get_email(), " nb@orrinvale.example ");
         EXPECT_EQ(u.get_officename(), "Orrinvale");
       }},
      {"an empty name", true, [&](D& d) { valid(d), d.UserName()->setText("   "); }, 0, at_UserName,
       nullptr},
      {"a comma", true, [&](D& d) { valid(d), d.UserName()->setText("a,b"); }, 0, at_UserName,
       nullptr},
      {"two dots", true, [&](D& d) { valid(d), d.UserName()->setText(".."); }, 0, at_UserName,
       nullptr},
      {"a control character", true, [&](D& d) { valid(d), d.UserName()->setText("a\tb"); }, 0,
       at_UserName, nullptr},
      {"a name in use", true, [&](D& d) { valid(d), d.UserName()->setText("taken"); }, 0,
       at_UserName, nullptr},
      {"a full name of blanks", true, [&](D& d) { valid(d), d.FullName()->setText("   "); }, 0,
       at_FullName, nullptr},
      {"an address without a dot after the at", true,
       [&](D& d) { valid(d), d.Email()->setText("nb@example"); }, 0, at_Email, nullptr},
      {"an existing user untouched", false, [](D&) {}, kIdCancel, nullptr, nullptr},
      {"enabling alone is a change", false, [](D& d) { d.Disabled()->setChecked(false); }, kIdOk,
       nullptr, [](const vaulder_user& u) { EXPECT_TRUE(u.is_enabled()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A balloon left by the row before would satisfy the check for a new one.
    CloseBalloons();
    // A default record has no name, so the name field is editable and the tree is asked about it.
    auto user = c.new_user ? std::make_unique<vaulder_user>() : MakeUser({"bob", "Bob Builder"});
    // Starts disabled so that clearing the box in the last row is a real change.
    if (!c.new_user) user->set_enabled(false);
    const std::string name_before = user->get_username();
    CUserManagerDetailsDlg dialog(*user, "Orrinvale", &tree, false, false);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QCoreApplication::processEvents();
    // Comes after the dialog is shown, because OnInitDialog would overwrite typed text with the
    // record's values.
    c.type(dialog);
    dialog.accept();
    QCoreApplication::processEvents();
    if (c.result == 0) {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_NE(Balloon(), nullptr);
      EXPECT_EQ(dialog.focusWidget(), c.focus(dialog));
      // Nothing was written: Cancel now leaves the record as it was.
      EXPECT_EQ(user->get_username(), name_before);
      // Holds because each refusal row uses a new record; a row that refuses for bob would need
      // his full name here.
      EXPECT_EQ(user->get_full_name(), "");
      dialog.reject();
      EXPECT_EQ(dialog.result(), kIdCancel);
    } else {
      EXPECT_EQ(dialog.result(), c.result);
      if (c.check) c.check(*user);
    }
  }
}

TEST_F(UserDetailsDlgTest, ViewOnlyAndLocked) {
  // One record serves both dialogs: the view-only one must leave it as it is, and the locked one
  // then changes it.
  auto user = MakeUser({"bob", "Bob", "", "", testing::KeyState::kUsable, 1, true, true});
  {
    CUserManagerDetailsDlg dialog(*user, "Orrinvale", nullptr, false, true);
    dialog.show();
    QCoreApplication::processEvents();
    for (QLineEdit* edit : {dialog.UserName(), dialog.FullName(), dialog.Email(), dialog.Phone(),
                            dialog.Description()}) {
      EXPECT_TRUE(edit->isReadOnly());
      EXPECT_TRUE(vaulder_gui::LooksReadOnly(edit));
    }
    EXPECT_FALSE(dialog.Disabled()->isEnabled());
    EXPECT_FALSE(dialog.SecurityOfficer()->isEnabled());
    EXPECT_FALSE(dialog.Ok()->isEnabled());
    EXPECT_EQ(dialog.UserNameLabel()->text(), "&Username:");
    EXPECT_EQ(dialog.FullNameLabel()->text(), "Full &Name:");
    EXPECT_EQ(dialog.EmailLabel()->text(), "&Email:");
    // setText also works on a read-only field, and accept is called although OK is off, so what
    // keeps the record at "Bob" is the view-only test in accept.
    dialog.FullName()->setText("Changed");
    dialog.accept();
    EXPECT_EQ(dialog.result(), kIdCancel);
    EXPECT_EQ(user->get_full_name(), "Bob");
  }
  CUserManagerDetailsDlg dialog(*user, "Orrinvale", nullptr, true, false);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog.SecurityOfficer()->isEnabled());
  EXPECT_FALSE(dialog.Disabled()->isEnabled());
  EXPECT_FALSE(dialog.FullName()->isReadOnly());
  EXPECT_FALSE(vaulder_gui::LooksReadOnly(dialog.FullName()));
  EXPECT_TRUE(dialog.UserName()->isReadOnly());  // an existing user keeps the name
  EXPECT_TRUE(vaulder_gui::LooksReadOnly(dialog.UserName()));
  EXPECT_EQ(dialog.focusWidget(), dialog.FullName());
  dialog.FullName()->setText("Robert");
  // accept tests the other required fields too, so the record has to have a valid e-mail address
  // for the result below.
  dialog.accept();
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(user->get_full_name(), "Robert");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
