// The sharing page over the users tree of a fixture office: a read-only page, a disabled
// member making the page open modified, the trust level after a burst of changes, identical
// lists, key signing on demand cancelled and accepted, the folder's members, and a share group
// that does not verify left out of the list.
#include "app/documents/properties/properties_sharing.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "app/shell/documents/shell_property_pages.h"
#include "app/testing/users_fixtures.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/records/share_group.h"
#include "engine/records/share_groups.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using testing::RecordingUsersDialogs;

// The shell's services with key signing and the folder's list answered by the test.
class TestSharingServices final : public SharingPageServices {
 public:
  // The real shell services build the users tree, confirm share groups and name the current user.
  // The folder calls and key signing are answered by this class, so those steps open no dialog.
  explicit TestSharingServices(UsersCentral& central) : shell_(central, "Office", nullptr) {}
  std::unique_ptr<SharingUsersTree> MakeUsersTree(vaulder_user_info& users,
                                                  QWidget* page) override {
    return shell_.MakeUsersTree(users, page);
  }
  int ConfirmShareGroup(QWidget* parent, const vaulder_share_groups& groups, int32_t index,
                        vaulder_user_info& users, vaulder_object_share_list& confirmed) override {
    return shell_.ConfirmShareGroup(parent, groups, index, users, confirmed);
  }
  // Accepts the folder's members exactly as offered. The count lets a test tell whether the page
  // got as far as asking.
  int ConfirmFolderUsers(QWidget*, const vaulder_object_share_list& list, vaulder_user_info&,
                         vaulder_object_share_list& confirmed) override {
    ++folder_confirmations;
    list.copy_to(confirmed);
    return 1;
  }
  // Plays the user's answer. With 1 it cuts gus from the list and adds one signature, so a test
  // can see that the page takes over both results. With another value the list and the signatures
  // stay untouched.
  int KeySigningOnDemand(QWidget*, vaulder_user_info&, vaulder_object_share_list& list,
                         KeySignatures& signatures) override {
    ++signings;
    if (signing_result == 1) {
      list.remove("gus");
      signatures.push_back(std::make_unique<vaulder_user_key_signature>());
    }
    return signing_result;
  }
  bool GetFolderShareList(const std::vector<std::string>& path,
                          vaulder_object_share_list& list) override {
    // The path is kept so that a test can compare it with the folder given in the parameters. The
    // list handed out is whatever the test put in `folder_list`, which starts empty.
    folder_paths.push_back(path);
    folder_list.copy_to(list);
    return true;
  }
  std::string GetCurrentUserName() override { return shell_.GetCurrentUserName(); }
  void DebugLog(const std::string& text) override { debug.push_back(text); }

  ShellSharingServices shell_;
  int signings = 0;
  // Cancel is the default, so a test that wants OK to go through with an untrusted user sets 1
  // first.
  int signing_result = 2;
  int folder_confirmations = 0;
  vaulder_object_share_list folder_list;
  std::vector<std::vector<std::string>> folder_paths;
  std::vector<std::string> debug;
};

// An office of five users with a document shared by "me" and "ann". Both have trust level 3, so a
// lower trust text can come only from the users a test checks itself.
class SharingPageTest : public ::testing::Test {
 protected:
  SharingPageTest() {
    // These three calls hand out pointers to members of the fixture, so they come before a test
    // makes its page, and the destructor takes them back.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    SetUsersDialogs(&dialogs_);
    engine_.own_name = "me";
    // The number after the key state is the trust level: gus is untrusted with 1, ben indirectly
    // trusted with 2. The trailing `false` makes fay the disabled user.
    users_ = testing::MakeUserList({
        {"me", "Me", "Sales", "", KeyState::kUsable, 3},
        {"ann", "Ann", "Sales", "", KeyState::kUsable, 3},
        {"ben", "Ben", "Admin", "", KeyState::kUsable, 2},
        {"gus", "Gus", "Admin", "", KeyState::kUsable, 1},
        {"fay", "Fay", "Admin", "", KeyState::kUsable, 3, false},
    });
    groups_.set_set(true);
    auto team = std::make_unique<vaulder_share_group>();
    team->set_name("Team");
    // Team is marked as covered and the second group is not. That is the difference by which the
    // page offers one and leaves the other out.
    team->set_covered(true);
    team->get_share_list().set_permissions("ann", 0x1F3);
    groups_.get_groups().push_back(std::move(team));
    auto forged = std::make_unique<vaulder_share_group>();
    forged->set_name("Unsigned");
    forged->get_share_list().set_permissions("gus", 0xFFF);
    groups_.get_groups().push_back(std::move(forged));
    groups_.get_collection_signature() = testing::MakeSignature({"ann", 0, 0, 1700000000});
    list_.set_permissions("me", 0xFFF);
    list_.set_permissions("ann", 1);
    params_.services = &services_;
    params_.users = users_.get();
    params_.groups = &groups_;
    params_.share_list = &list_;
    params_.folder = {"Projects", "Q3"};
  }
  // Clears the pointers in the reverse order of the constructor, while the members they point to
  // still exist.
  ~SharingPageTest() override {
    SetUsersDialogs(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  static UsersTree& TreeOf(CDocSecurityDlg& page) {
    // Goes past the page's interface to the tree itself. The cast relies on the shell services
    // having built the widget as a CUsersTreeCtrl.
    return dynamic_cast<CUsersTreeCtrl*>(page.Tree().Widget())->tree();
  }
  // Flips one user's check as a user would. The tree posts its change notice to the page, so the
  // posted events are sent here; without that the page would not yet know of the change and its
  // timer would not run.
  static void Toggle(CDocSecurityDlg& page, const char* name) {
    UsersTree& tree = TreeOf(page);
    tree.SetUserHasInteracted(true);
    tree.ToggleNode(tree.FindUserNode(name));
    QCoreApplication::sendPostedEvents();
  }
  // Runs the expiry directly instead of waiting 100 ms. The assertion first proves that a change
  // notice really started the timer.
  static void Expire(CDocSecurityDlg& page) {
    ASSERT_TRUE(page.ChangeTimer().isActive());
    page.OnChangeTimer();
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingUsersDialogs dialogs_;
  FakeUsersEngine engine_;
  // Declaration order matters here: central_ is built from engine_ and services_ from central_, so
  // each must follow the one it uses.
  FakeUsersCentral central_{engine_, "me"};
  TestSharingServices services_{central_};
  std::unique_ptr<vaulder_user_info> users_;
  vaulder_share_groups groups_;
  vaulder_object_share_list list_;
  SharingDialogParams params_;
};

TEST_F(SharingPageTest, AReadOnlyPageShowsTheMembersAndEditsNothing) {
  params_.read_only = true;
  CDocSecurityDlg page(params_);
  page.show();
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Sharing");
  // The page turns the shares view on by itself here; the test never touches the check box.
  EXPECT_TRUE(page.OnlyShares()->isChecked());
  EXPECT_TRUE(page.Tree().IsOnlyShares());
  EXPECT_TRUE(TreeOf(page).settings().read_only);
  EXPECT_FALSE(page.Groups()->isEnabled());
  for (int id :
       {CDocSecurityDlg::kAddGroup, CDocSecurityDlg::kAddFolder, CDocSecurityDlg::kPermission}) {
    EXPECT_FALSE(page.Button(id)->isEnabled()) << id;
  }
  EXPECT_FALSE(page.OkButton()->isEnabled());
  EXPECT_FALSE(page.IsModified());
}

TEST_F(SharingPageTest, ShareGroupsThatDoNotVerifyAreLeftOutAndTheFolderIsShown) {
  CDocSecurityDlg page(params_);
  page.show();
  ASSERT_EQ(page.Groups()->count(), 1);
  EXPECT_EQ(page.Groups()->itemText(0), "Team");
  // The index is the group's place among the office's groups, not its row in the combo box.
  EXPECT_EQ(page.GroupIndices(), (std::vector<int32_t>{0}));
  EXPECT_EQ(page.FolderLabel()->text(), "Projects/Q3");
  EXPECT_TRUE(page.Button(CDocSecurityDlg::kAddFolder)->isEnabled());
  EXPECT_FALSE(page.Button(CDocSecurityDlg::kAddGroup)->isEnabled());
  EXPECT_TRUE(page.ShowFlat()->isEnabled());
  // The lowest level among the checked users counts: me and ann both have 3.
  EXPECT_EQ(page.TrustText()->text(), "Fully trusted");
  EXPECT_FALSE(services_.debug.empty());
  // `rfind` with position 0 matches at the start of the text or not at all, so this tests the
  // prefix and leaves the measured time open.
  EXPECT_EQ(services_.debug.front().rfind("Tree load = ", 0), 0u);
  // The page keeps a reference to params_, so it is ended before the folder is cleared for the
  // second page.
  page.done(2);

  params_.folder.clear();
  CDocSecurityDlg no_folder(params_);
  no_folder.show();
  EXPECT_TRUE(no_folder.FolderLabel()->text().isEmpty());
  EXPECT_FALSE(no_folder.Button(CDocSecurityDlg::kAddFolder)->isEnabled());
}

TEST_F(SharingPageTest, IdenticalListsEndAsCancel) {
  {
    // The list in the tree's order, so that only the ticks can make a difference.
    CDocSecurityDlg probe(params_);
    probe.show();
    vaulder_object_share_list ordered;
    probe.Tree().GetShareList(ordered);
    ordered.copy_to(list_);
    probe.done(2);
  }
  CDocSecurityDlg page(params_);
  page.show();
  // The first toggle unchecks ann and the second checks her again. The page is then marked as
  // modified while its list equals the one it was given, which is the case OK must recognise.
  Toggle(page, "ann");
  Expire(page);
  EXPECT_TRUE(page.IsModified());
  Toggle(page, "ann");
  Expire(page);
  page.OkButton()->click();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "The share lists are identical, so no changes will be uploaded to the server.");
  EXPECT_EQ(page.result(), 2);
  EXPECT_EQ(services_.signings, 0);
}

TEST_F(SharingPageTest, AnUntrustedUserRunsKeySigningAndCancellingItKeepsThePage) {
  CDocSecurityDlg page(params_);
  page.show();
  Toggle(page, "ben");
  Toggle(page, "gus");
  // One expiry covers both toggles. The lowest of 3, 3, 2 and 1 is 1, hence the untrusted text.
  Expire(page);
  EXPECT_EQ(page.TrustText()->text(), "Untrusted");
  page.OkButton()->click();
  EXPECT_EQ(services_.signings, 1);
  // A cancelled signing leaves the page open and the caller's list and signatures as they were, so
  // OK can be pressed again on the same page below.
  EXPECT_TRUE(page.isVisible());
  EXPECT_EQ(params_.signatures, nullptr);
  EXPECT_FALSE(list_.is_shared_with("gus"));
  services_.signing_result = 1;
  page.OkButton()->click();
  EXPECT_EQ(page.result(), 1);
  EXPECT_TRUE(list_.is_shared_with("ben"));
  EXPECT_FALSE(list_.is_shared_with("gus"));  // key signing cut it
  ASSERT_NE(params_.signatures, nullptr);
  EXPECT_EQ(params_.signatures->size(), 1u);
}

TEST_F(SharingPageTest, TheFolderMembersAfterConfirmationOrNobodyToAdd) {
  // The folder's one member is already in the document's list, so nobody is left to add and the
  // confirmation must be skipped.
  services_.folder_list.set_permissions("me", 0xFFF);
  {
    CDocSecurityDlg page(params_);
    page.show();
    page.Button(CDocSecurityDlg::kAddFolder)->click();
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, "There are no users to add.");
    EXPECT_EQ(services_.folder_confirmations, 0);
    EXPECT_EQ(services_.folder_paths.back(), (std::vector<std::string>{"Projects", "Q3"}));
    page.done(2);
  }
  services_.folder_list.set_permissions("ben", 0x1F3);
  CDocSecurityDlg page(params_);
  page.show();
  page.Button(CDocSecurityDlg::kAddFolder)->click();
  EXPECT_EQ(services_.folder_confirmations, 1);
  EXPECT_TRUE(page.IsModified());
  vaulder_object_share_list now;
  page.Tree().GetShareList(now);
  EXPECT_TRUE(now.is_shared_with("ben"));
  // Ann is not in the folder's list, so her presence shows that the confirmed members are merged
  // into the checks rather than replacing them.
  EXPECT_TRUE(now.is_shared_with("ann"));
  EXPECT_TRUE(now.is_shared_with("me"));
}

TEST_F(SharingPageTest, ADisabledMemberOpensTheEditablePageModified) {
  // Fay is disabled, so opening the page reports her and leaves it modified with OK enabled,
  // without a single toggle.
  list_.set_permissions("fay", 1);
  CDocSecurityDlg page(params_);
  page.show();
  EXPECT_FALSE(boxes_.shown().empty());
  EXPECT_TRUE(page.IsModified());
  EXPECT_TRUE(page.OkButton()->isEnabled());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
