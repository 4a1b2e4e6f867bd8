// The key signing dialogs over the fake engine: the refusals of Sign Key, one record per
// signed user, one "*", the discard question; the on-demand dialog's OK enabling, removals
// that survive a flat switch, Remove All, Ignore, OK and Cancel; the sign-key dialog's
// transitive box.
#include "app/users/key_signing_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/testing/users_fixtures.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using testing::RecordingUsersDialogs;

// The fixture gives every test six users whose key, trust, officer and enabled settings each lead
// the dialogs down a different branch. The tests click buttons by number, then read the outcome
// from the caller's own containers, the tree nodes and the texts collected in boxes_. What the
// fakes answer is steered beforehand: engine_.session for the connection, dialogs_ for the
// confirmation and its transitive flag, and SetNextAnswer for the next question. An answer
// therefore has to be set before the click that needs it.
class KeySigningDialogsTest : public ::testing::Test {
 protected:
  KeySigningDialogsTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    // The same name is handed to central_ below, so the engine and the central interface agree on
    // who is signing.
    engine_.own_name = "me";
    users_ = testing::MakeUserList({
        {"me", "Me", "", "", KeyState::kUsable, 3},
        {"sam", "Sam", "Sales", "", KeyState::kUsable, 1, true, true},
        {"una", "Una", "Sales"},
        {"vic", "Vic", "", "", KeyState::kNone},
        {"wes", "Wes", "", "", KeyState::kUsable, 1, false},
        {"xia", "Xia", "", "", KeyState::kUsable, 3},
    });
  }
  // The body runs before the members are destroyed, so both static pointers are reset while
  // registry_ and boxes_ still exist. Without this the next test could reach a dead object.
  ~KeySigningDialogsTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // A failed ASSERT leaves only this helper. The calling test goes on with whatever node was
  // selected before, so read the first failure before any later ones.
  void Select(KeySigningDialogBase& dialog, const std::string& name) {
    ASSERT_TRUE(dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode(name))) << name;
  }
  // Collects the texts of the whole test so far, not just the latest. A full comparison thus also
  // proves that no extra box appeared, while back() looks at the last one alone.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingUsersDialogs dialogs_;
  FakeUsersEngine engine_;
  // Built from engine_, so it has to stay declared after it: members are constructed in
  // declaration order.
  FakeUsersCentral central_{engine_, "me"};
  std::unique_ptr<vaulder_user_info> users_;
};

TEST_F(KeySigningDialogsTest, SignKeyRefusesAndSignsOncePerUser) {
  SignatureArray signatures;
  CKeySigningDialog dialog(users_.get(), central_, "me", "Orrinvale", signatures);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog.Button(1)->isEnabled());
  EXPECT_FALSE(dialog.Diagram().isVisible());
  EXPECT_EQ(dialog.Tree()->model_of_tree().columnCount(), 2);
  for (const char* name : {"me", "vic"}) {
    Select(dialog, name);
    dialog.Button(32784)->click();
  }
  // wes is disabled: not in the tree of a share-list-mode control; sign him through the logic.
  KeySigning logic(*users_, central_, "me", signatures);
  EXPECT_EQ(logic.SignKey(*users_->lookup("wes", true), nullptr), SignOutcome::kNotEnabled);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Your own keys are automatically self-signed.",
                                               "This user does not have a key.",
                                               "This user is not enabled."}));
  // The dialog and the separate KeySigning object were given the same array, so this one check
  // covers all three refusals.
  EXPECT_TRUE(signatures.empty());

  // una, sam, then una again: two records, una's in its first place; one "*".
  dialogs_.transitive = false;
  for (const char* name : {"una", "sam", "una"}) {
    Select(dialog, name);
    dialog.Button(32784)->click();
  }
  // Three clicks leave two records: signing una a second time does not append a third.
  ASSERT_EQ(signatures.size(), 2u);
  EXPECT_EQ(signatures[0]->user_name, "una");
  EXPECT_EQ(signatures[1]->user_name, "sam");
  // The exact comparison would also catch a second asterisk added by the later signings.
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Key Signing*");
  EXPECT_TRUE(dialog.Button(1)->isEnabled());
  // The images follow the new trust at once.
  EXPECT_EQ(dialog.Tree()->tree().FindUserNode("una")->image, kImageFullyTrusted);

  // A declined confirmation and a client without a session change nothing.
  dialogs_.result = kIdCancel;
  Select(dialog, "xia");
  dialog.Button(32784)->click();
  // With the confirmation back to OK, the missing session alone accounts for the next click adding
  // nothing. xia is still selected from the declined attempt.
  dialogs_.result = kIdOk;
  engine_.session = false;
  dialog.Button(32784)->click();
  EXPECT_EQ(signatures.size(), 2u);

  // Cancel after changes asks; No keeps the dialog open, Yes closes it.
  boxes_.SetNextAnswer(QMessageBox::No);
  // The question is asked and answered inside reject(), which is why the answer is queued first.
  dialog.reject();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Texts().back(), "Are you sure you want to discard your changes?");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.reject();
  EXPECT_EQ(dialog.result(), kIdCancel);
  EXPECT_EQ(signatures.size(), 2u);  // the caller frees them
}

TEST_F(KeySigningDialogsTest, OnDemandSignsOneRemovesTheOtherAndOkReturnsBoth) {
  vaulder_object_share_list list;
  for (const char* name : {"sam", "una", "xia"}) list.set_permissions(name, kPermissionAuthor);
  SignatureArray signatures;
  // The leftover entry shows that the dialog empties the caller's vector when it opens, before
  // anything has been removed.
  std::vector<std::string> removed = {"stale"};
  CKeySigningOnDemandDialog dialog(central_, *users_, true, list, signatures, nullptr, &removed);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(central_.warnings, std::vector<int32_t>{11});
  EXPECT_TRUE(dialog.ShowFlat()->isChecked());
  EXPECT_FALSE(dialog.Button(1)->isEnabled());
  // Only the untrusted members are shown; the first is selected.
  const UsersTree& tree = dialog.Tree()->tree();
  // Three names are shared with, but xia is set up with trust 3 while sam has 1, so only sam and
  // una remain.
  EXPECT_EQ(tree.root()->children.size(), 2u);
  EXPECT_EQ(dialog.Tree()->SelectedNode()->text, "sam");
  EXPECT_TRUE(dialog.Button(1063)->isEnabled());

  dialog.Button(32784)->click();  // sign sam
  // The new signature is held by the dialog itself. The caller's array is still empty further down
  // and receives the record only on OK.
  EXPECT_EQ(dialog.signing().own_signatures().size(), 1u);
  EXPECT_FALSE(dialog.Button(1)->isEnabled());     // una is still untrusted
  EXPECT_FALSE(dialog.Button(1063)->isEnabled());  // sam is trusted now
  Select(dialog, "una");
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.Button(1063)->click();
  EXPECT_EQ(Texts().back(), "Are you sure you want to remove the selected untrusted user?");
  EXPECT_EQ(tree.FindUserNode("una"), nullptr);
  // OK needs every listed member settled: sam by a signature, una by removal. After the first step
  // alone it was still disabled.
  EXPECT_TRUE(dialog.Button(1)->isEnabled());
  // A flat switch does not bring una back.
  dialog.ShowFlat()->setChecked(false);
  EXPECT_EQ(dialog.Tree()->tree().FindUserNode("una"), nullptr);
  EXPECT_NE(dialog.Tree()->tree().FindUserNode("sam"), nullptr);
  // rfind with position 0 is a prefix test, so whatever follows the equals sign is left unchecked.
  EXPECT_EQ(central_.debug_lines.back().rfind("Flat->tree flip = ", 0), 0u);
  // The caller's lists are untouched until OK.
  EXPECT_EQ(list.get_share_count(), 3);
  EXPECT_TRUE(signatures.empty());
  dialog.Button(1)->click();
  EXPECT_EQ(dialog.result(), kIdOk);
  // OK applies the removal to the caller's list, taking it from 3 shares to 2, and reports una in
  // the removed vector.
  EXPECT_EQ(list.get_share_count(), 2);
  EXPECT_FALSE(list.is_shared_with("una"));
  ASSERT_EQ(signatures.size(), 1u);
  EXPECT_EQ(signatures[0]->user_name, "sam");
  EXPECT_EQ(removed, std::vector<std::string>{"una"});
}

TEST_F(KeySigningDialogsTest, OnDemandCancelRemoveAllIgnoreAndNoRemoval) {
  vaulder_object_share_list list;
  for (const char* name : {"sam", "una"}) list.set_permissions(name, kPermissionReader);
  SignatureArray signatures;
  {
    CKeySigningOnDemandDialog dialog(central_, *users_, true, list, signatures);
    dialog.show();
    // No node is selected by hand, because the dialog opens with the first untrusted member
    // already selected.
    dialog.Button(32784)->click();
    dialog.Button(2)->click();
    EXPECT_EQ(dialog.result(), kIdCancel);
  }
  EXPECT_TRUE(signatures.empty());
  EXPECT_EQ(list.get_share_count(), 2);
  {
    // sam counts as untrusted again here: the cancelled signing left users_ as it was. Remove All
    // therefore takes both members and the share count goes from 2 to 0.
    CKeySigningOnDemandDialog dialog(central_, *users_, true, list, signatures);
    dialog.show();
    boxes_.SetNextAnswer(QMessageBox::Yes);
    dialog.Button(1240)->click();
    EXPECT_EQ(Texts().back(), "Are you sure you want to remove untrusted users?");
    EXPECT_TRUE(dialog.Button(1)->isEnabled());
    EXPECT_TRUE(dialog.Tree()->tree().root()->children.empty());
    dialog.Button(1)->click();
    EXPECT_EQ(list.get_share_count(), 0);
  }
  list.set_permissions("una", kPermissionReader);
  {
    // The third argument is now false, which forbids removal. Both remove buttons stay disabled
    // even though una is untrusted and selected.
    CKeySigningOnDemandDialog dialog(central_, *users_, false, list, signatures);
    dialog.show();
    EXPECT_FALSE(dialog.Button(1063)->isEnabled());
    EXPECT_FALSE(dialog.Button(1240)->isEnabled());
    boxes_.SetNextAnswer(QMessageBox::Yes);
    dialog.Button(1181)->click();
    EXPECT_EQ(Texts().back(), "Are you sure you want to share with untrusted users?");
    // Ignoring ends with the same result as OK, yet una stays on the list. A caller cannot tell
    // the two apart by the result alone.
    EXPECT_EQ(dialog.result(), kIdOk);
    EXPECT_TRUE(list.is_shared_with("una"));
  }
  // A member without a key set is not signed: the question comes first.
  list.set_permissions("vic", kPermissionReader);
  CKeySigningOnDemandDialog dialog(central_, *users_, false, list, signatures);
  dialog.show();
  Select(dialog, "vic");
  dialog.Button(32784)->click();
  EXPECT_EQ(Texts().back(), "This user does not have a key.");
}

TEST_F(KeySigningDialogsTest, TheSignKeyDialogOffersTransitiveTrustForOfficersOnly) {
  vaulder_user& me = *users_->lookup("me", true);
  struct Case {
    const char* target;
    bool session;
    bool checked, enabled;
    const char* fingerprint;
  };
  // The first and third cases use the same officer and differ only in the session. Without one,
  // the box is cleared and disabled and the fingerprint stays empty; una, no officer, gets a
  // fingerprint but no box.
  const Case cases[] = {{"sam", true, true, true, "0123ABCD 4567EF01 89ABCDEF 01234567 89ABCDEF"},
                        {"una", true, false, false, "0123ABCD 4567EF01 89ABCDEF 01234567 89ABCDEF"},
                        {"sam", false, false, false, ""}};
  for (const Case& c : cases) {
    // Set before the dialog is built, since the box and the fingerprint are checked as soon as it
    // is shown.
    engine_.session = c.session;
    CKeySigningFingerprintDialog dialog(central_, me, *users_->lookup(c.target, true));
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.Transitive()->isChecked(), c.checked) << c.target;
    EXPECT_EQ(dialog.Transitive()->isEnabled(), c.enabled) << c.target;
    EXPECT_EQ(dialog.Field(1163)->text(), c.fingerprint);
    EXPECT_EQ(dialog.Field(1054)->text(), c.target);
    dialog.accept();
    EXPECT_EQ(dialog.result(), kIdOk);
    EXPECT_EQ(dialog.transitive(), c.checked);
  }
  // The last case left the session off, and the user's own fingerprint sheet can still be opened
  // from here.
  CKeySigningFingerprintDialog dialog(central_, me, *users_->lookup("sam", true));
  dialog.show();
  dialog.MyFingerprint()->click();
  EXPECT_EQ(dialogs_.calls.back(), "fingerprint me");
  dialog.reject();
  EXPECT_EQ(dialog.result(), kIdCancel);
  EXPECT_FALSE(dialog.transitive());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
