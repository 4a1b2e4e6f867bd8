// The confirm share list dialog and the share list picker as tables of their edge cases:
// which members are offered, what OK returns, the refusals that keep them open, the signature
// viewer from "&Verify...", adding a group's members, the minimum, the name restriction and
// the trust display refreshed once after a burst.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/testing/users_fixtures.h"
#include "app/users/confirm_share_group_dlg.h"
#include "app/users/share_list_dlg.h"
#include "app/users/user_images.h"
#include "app/users/users_tree.h"
#include "engine/records/share_groups.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using testing::RecordingUsersDialogs;
using ShareMap = std::map<std::string, uint32_t>;

// Drives the confirm dialog and the share list picker over one office list and one group, "Team",
// whose members include both usable and unusable ones. Rows reads the confirm dialog's list as
// text, while Read turns a share list into a map of the full permission words, so extra marks on a
// level would show up in a comparison. Dialogs that these two would open in turn are replaced by
// dialogs_, which records the call and, for a confirmation, supplies the members to return.
// Message boxes are recorded as well, so a refusal can be checked by its text and by the dialog
// staying visible.
ShareMap Read(const vaulder_object_share_list& list) {
  ShareMap out;
  for (const auto& entry : list.get_entries())
    out[entry->get_user_name()] = entry->get_permissions();
  return out;
}

class ShareListDialogsTest : public ::testing::Test {
 protected:
  // "Team" gets eight entries, of which three can be offered: ann, ben and cat. The other five
  // each fail for a different reason, so a lost check shows up as one extra row. ann and ben carry
  // an additional mark beside their level, which must affect neither the level shown nor the list
  // returned.
  ShareListDialogsTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    users_ = testing::MakeUserList({
        {"ann", "Ann", "Sales", "", KeyState::kUsable, 3},
        {"ben", "Ben", "Sales", "", KeyState::kUsable, 2},
        {"cat", "Cat", "Admin"},
        {"dan", "Dan", "", "", KeyState::kNone},
        {"eve", "Eve", "", "", KeyState::kExpired},
        {"fay", "Fay", "", "", KeyState::kUsable, 1, false},
        {"gus", "Gus"},
    });
    groups_.set_set(true);
    auto team = std::make_unique<vaulder_share_group>();
    team->set_name("Team");
    team->set_covered(true);
    vaulder_object_share_list& list = team->get_share_list();
    list.set_permissions("ann", kPermissionAuthor | kPermissionOrBetter);
    list.set_permissions("ben", kPermissionReader | kPermissionPartial);
    list.set_permissions("cat", kPermissionManager);
    list.set_permissions("dan", kPermissionReader);  // no key
    list.set_permissions("eve", kPermissionReader);  // expired
    list.set_permissions("fay", kPermissionReader);  // disabled
    list.set_permissions("zed", kPermissionReader);  // not in the office
    list.set_permissions("gus", 0x3);                // rights of no level
    groups_.get_groups().push_back(std::move(team));
    // The signature names ann as signer, and it is what the Verify button hands to the signature
    // viewer.
    groups_.get_collection_signature() = testing::MakeSignature({"ann", 0, 0, 1700000000});
  }
  // Both globals point at members of this fixture, so they are cleared before those members are
  // destroyed.
  ~ShareListDialogsTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Joins the user name in column 0 with the permission level in column 2, giving for example "ann
  // Author ticked". Column 1 is left out, so a change there does not affect these checks.
  static std::vector<std::string> Rows(const QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = list->topLevelItem(i);
      out.push_back(row->text(0).toStdString() + " " + row->text(2).toStdString() +
                    (row->checkState(0) == Qt::Checked ? " ticked" : ""));
    }
    return out;
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingUsersDialogs dialogs_;
  FakeUsersEngine engine_;
  FakeUsersCentral central_{engine_};
  std::unique_ptr<vaulder_user_info> users_;
  vaulder_share_groups groups_;
};

TEST_F(ShareListDialogsTest, ConfirmOffersTheEligibleMembersAndReturnsWhatIsTicked) {
  CConfirmShareGroupDlg dialog(groups_, 0, *users_, central_);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), "Add Share Group Users - Team");
  EXPECT_EQ(Rows(dialog.List()), (std::vector<std::string>{"ann Author ticked", "ben Reader ticked",
                                                           "cat Manager ticked"}));
  // The permission button depends on a current row; ticks alone do not enable it.
  EXPECT_FALSE(dialog.Button(1141)->isEnabled());
  // ben becomes Manager through the menu; cat is unticked.
  dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
  EXPECT_TRUE(dialog.Button(1141)->isEnabled());
  std::vector<int> marked;
  // Stands in for showing the popup menu. It notes which entries are checked and returns the
  // Manager entry as the user's choice, or null if the menu has none.
  dialog.menu_runner = [&](QMenu& menu, const QPoint&) -> QAction* {
    QAction* manager = nullptr;
    for (QAction* action : menu.actions()) {
      if (action->isChecked()) marked.push_back(action->data().toInt());
      if (action->data().toInt() == kCommandManager) manager = action;
    }
    return manager;
  };
  dialog.Button(1141)->click();
  // The menu opens with ben's present level as its one checked entry, although his stored word
  // also holds the partial mark.
  EXPECT_EQ(marked, std::vector<int>{kCommandReader});
  dialog.List()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  // ann is disabled meanwhile: OK names her, unticks her row and stays open.
  users_->lookup("ann", true)->set_enabled(false);
  dialog.accept();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "The following user is disabled or does not have sufficied keys\nand so cannot be "
            "added to the share list:\n\nann");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Rows(dialog.List())[0], "ann Author");
  // ann's row was unticked by the refusal and cat's by hand, which leaves ben alone, so the second
  // OK goes through.
  dialog.accept();
  EXPECT_EQ(dialog.result(), kIdOk);
  // The source's marks are not carried over.
  EXPECT_EQ(Read(dialog.Confirmed()), (ShareMap{{"ben", kPermissionManager}}));

  // Verify shows the collection's signature of the group, by a trusted signer.
  CConfirmShareGroupDlg again(groups_, 0, *users_, central_);
  again.show();
  again.Button(1552)->click();
  EXPECT_EQ(dialogs_.calls.back(),
            "signature ann: This digital signature applies to the share group.");
  EXPECT_TRUE(dialogs_.last_check_passed);
}

TEST_F(ShareListDialogsTest, ConfirmFromAFolderAndFromAGroupOfNobody) {
  vaulder_object_share_list folder;
  folder.set_permissions("dan", kPermissionReader);
  folder.set_permissions("gus", kPermissionAuthor);
  // Built from a bare share list, the dialog has no group name for its title and no collection
  // signature, so the Verify button is hidden.
  CConfirmShareGroupDlg dialog(folder, *users_, central_);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), "Add Document Folder Users");
  EXPECT_FALSE(dialog.Button(1552)->isVisible());
  EXPECT_EQ(Rows(dialog.List()), std::vector<std::string>{"gus Author ticked"});

  vaulder_object_share_list nobody;
  nobody.set_permissions("dan", kPermissionReader);
  nobody.set_permissions("fay", kPermissionReader);
  CConfirmShareGroupDlg empty(nobody, *users_, central_);
  empty.show();
  EXPECT_EQ(empty.List()->topLevelItemCount(), 0);
  // With no eligible member the list is empty, and OK still closes the dialog: an empty result is
  // valid here, unlike in the picker when it has a minimum.
  empty.accept();
  EXPECT_EQ(empty.result(), kIdOk);
  EXPECT_EQ(empty.Confirmed().get_share_count(), 0);
}

TEST_F(ShareListDialogsTest, ConfirmKeepsItsColumnWidthsAfterOkAndCancel) {
  struct Row {
    bool ok;
    std::vector<int> widths;
  };
  // The two rows use different widths on purpose. If Cancel did not keep them, the second pass
  // would reopen with 71 and 152 from the first pass instead of 140 and 60.
  for (const Row& row : std::vector<Row>{{true, {71, 152, 93}}, {false, {140, 60, 88}}}) {
    SCOPED_TRACE(row.ok);
    {
      // The inner block destroys this dialog before the next is built, so the widths can only come
      // from what was kept outside it. They are set after the dialog has been shown, so that its
      // own initial layout cannot overwrite them.
      CConfirmShareGroupDlg dialog(groups_, 0, *users_, central_);
      dialog.show();
      QCoreApplication::processEvents();
      for (int column = 0; column < 3; ++column) {
        dialog.List()->setColumnWidth(column, row.widths[static_cast<size_t>(column)]);
      }
      if (row.ok) {
        dialog.accept();
      } else {
        dialog.reject();
      }
      EXPECT_EQ(dialog.result(), row.ok ? kIdOk : kIdCancel);
    }
    CConfirmShareGroupDlg reopened(groups_, 0, *users_, central_);
    reopened.show();
    QCoreApplication::processEvents();
    // The last column fills what is left of the list.
    std::vector<int> widths;
    for (int column = 0; column < 2; ++column) {
      widths.push_back(reopened.List()->columnWidth(column));
    }
    EXPECT_EQ(widths, std::vector<int>(row.widths.begin(), row.widths.begin() + 2));
    reopened.reject();
  }
}

TEST_F(ShareListDialogsTest, PickerMinimumGroupsAndRestriction) {
  // chosen is both input and output: it supplies the initial ticks and is rewritten by a
  // successful OK.
  vaulder_object_share_list chosen;
  chosen.set_permissions("gus", kPermissionReader);
  CShareListDlg dialog(nullptr, "Select Users for Chat", "Select the users for this chat:", chosen,
                       *users_, groups_, central_, nullptr, 2, "ann");
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), "Select Users for Chat");
  EXPECT_EQ(dialog.Prompt()->text(), "Select the users for this chat:");
  EXPECT_EQ(dialog.Tree()->model_of_tree().columnCount(), 2);
  // No group is selected yet, so there is nothing whose members could be added.
  EXPECT_FALSE(dialog.Button(1488)->isEnabled());
  EXPECT_EQ(dialog.TrustText()->text(), "Untrusted");  // gus is untrusted
  // Only gus is ticked, one user against a minimum of 2, so OK is refused and chosen keeps its old
  // content.
  dialog.accept();
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "You must select at least 2 users.");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Read(chosen), (ShareMap{{"gus", kPermissionReader}}));

  // The group's confirmed members join the ticks; nobody is unticked.
  dialog.Groups()->setCurrentIndex(0);
  EXPECT_TRUE(dialog.Button(1488)->isEnabled());
  // The recording dialogs return this list as the outcome of the confirm dialog, so the test
  // controls which members are added without opening it.
  dialogs_.confirmed.set_permissions("ann", kPermissionAuthor);
  dialog.Button(1488)->click();
  EXPECT_EQ(dialogs_.calls.back(), "confirm 0");
  // gus from the start and ann from the group now make two, which meets the minimum. The result
  // keeps gus as Reader beside ann as Author, so adding a group merges and does not replace.
  dialog.accept();
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(Read(chosen), (ShareMap{{"ann", kPermissionAuthor}, {"gus", kPermissionReader}}));

  // A restriction shows the named users only, in their sections.
  const std::vector<std::string> names = {"cat", "ann"};
  // The names are passed by pointer, so the vector is declared before the dialog and outlives it.
  // ben is missing from the tree although he is enabled and has a key; the restriction alone keeps
  // him out.
  vaulder_object_share_list none;
  CShareListDlg restricted(nullptr, "Default Recovery Agents",
                           "Select the default recovery agents:", none, *users_, groups_, central_,
                           &names, -1, "");
  restricted.show();
  const UsersTree& tree = restricted.Tree()->tree();
  EXPECT_NE(tree.FindUserNode("cat"), nullptr);
  EXPECT_EQ(tree.FindUserNode("ben"), nullptr);
  EXPECT_EQ(tree.FindUserNode("ann")->parent->text, "Sales");
}

TEST_F(ShareListDialogsTest, TheTrustDisplayRefreshesOnceAfterABurst) {
  vaulder_object_share_list chosen;
  CShareListDlg dialog(nullptr, "Message - Recipients",
                       "Select the recipients for this message:", chosen, *users_, groups_,
                       central_, nullptr, -1, "");
  dialog.show();
  QCoreApplication::processEvents();
  // Opening the dialog may itself refresh the display, so later counts are measured from here and
  // not from zero.
  const int at_start = dialog.TrustRefreshCount();
  EXPECT_EQ(dialog.TrustText()->text(), "Fully trusted");  // an empty list
  UsersTree& tree = dialog.Tree()->tree();
  tree.SetUserHasInteracted(true);
  // sendPostedEvents delivers the queued notifications of each toggle but does not run timers, so
  // the refresh cannot happen inside the loop however slow the machine is. Three toggles therefore
  // leave the count unchanged and one timer pending.
  for (const char* name : {"ann", "ben", "gus"}) {
    tree.ToggleNode(tree.FindUserNode(name));
    QCoreApplication::sendPostedEvents();
  }
  EXPECT_EQ(dialog.TrustRefreshCount(), at_start);
  ASSERT_TRUE(dialog.RefreshTimer().isActive());
  EXPECT_EQ(dialog.RefreshTimer().interval(), 100);
  EXPECT_TRUE(dialog.RefreshTimer().isSingleShot());
  // Calling the handler directly avoids waiting out the 100 ms. As the timer has not really
  // expired, the inactive state checked below shows that the handler stops it; otherwise a second
  // refresh would follow.
  dialog.OnRefreshTimer();  // the timer's expiry
  EXPECT_EQ(dialog.TrustRefreshCount(), at_start + 1);
  EXPECT_FALSE(dialog.RefreshTimer().isActive());
  // gus is among the three ticked users, and one untrusted user is enough to make the whole list
  // untrusted.
  EXPECT_EQ(dialog.TrustText()->text(), "Untrusted");
  // Pixmaps have no comparison by content, so both are converted to images first.
  EXPECT_EQ(dialog.TrustIcon()->pixmap().toImage(), UserImage(kImageUntrusted).toImage());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
