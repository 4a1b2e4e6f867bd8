// The share groups editor and its name dialog as QTest rows of their edge cases: members the
// office lacks or has disabled reported and removed at once, names refused, a rename to the
// same name, each group keeping its ticks and public choice across switches, new and deleted
// groups, Cancel asking only after a change, and the share-groups file exported and imported
// (groups whose names exist dropped, ineligible members left out by the reader).
#include "app/users/share_groups_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <map>
#include <string>
#include <vector>

#include "app/records/export_files.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/share_groups.h"
#include "engine/records/user_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/fake_file_system.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using ShareMap = std::map<std::string, uint32_t>;

// Runs the share groups editor against a fixture-owned collection and checks both the widgets and
// the collection, since the dialog edits groups_ in place. Open builds and shows a dialog on that
// collection, so a later dialog in the same test starts from whatever an earlier one left there.
// The nested name dialog, the file choosers and the answers to questions are scripted, and the
// script must be set before the call that uses it. Read turns a share list into a map from user
// name to permission word, skipping entries marked removed, so that a comparison depends neither
// on order nor on leftover removal marks.
ShareMap Read(const vaulder_object_share_list& list) {
  ShareMap out;
  for (const auto& entry : list.get_entries()) {
    if ((entry->get_permissions() & kPermissionRemoved) == 0) {
      out[entry->get_user_name()] = entry->get_permissions();
    }
  }
  return out;
}

class ShareGroupsDlgTest : public ::testing::Test {
 protected:
  // Group indexes used by the tests come from the order here: 0 is "Team", public, and 1 is
  // "Admins", private. dan is disabled and eve has no key, but neither is put in a group, so a
  // plain Open has no member to report.
  ShareGroupsDlgTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    EXPECT_TRUE(files_.CreateDirectory("/export"));
    users_ = testing::MakeUserList({{"ann", "Ann", "Sales"},
                                    {"bob", "Bob", "Sales"},
                                    {"cat", "Cat", "Admin"},
                                    {"dan", "Dan", "Admin", "", KeyState::kUsable, 1, false},
                                    {"eve", "Eve", "", "", KeyState::kNone}});
    groups_.set_set(true);
    AddGroup("Team", true, {{"ann", kPermissionManager}, {"bob", kPermissionReader}});
    AddGroup("Admins", false, {{"cat", kPermissionAuthor}});
  }
  // A refused name can leave a balloon behind as a top-level widget that no dialog variable owns,
  // so leftovers are deleted here and cannot show up in the next test. The two globals are cleared
  // in this body because registry_ and boxes_ are members, destroyed only after it ends; otherwise
  // the globals would point at dead objects.
  ~ShareGroupsDlgTest() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<vaulder_gui::CBalloonHelp*>(widget) != nullptr) delete widget;
    }
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // The covered flag is what the dialog shows as the public choice. push_back keeps creation
  // order, which is also the row order of the dialog's list.
  void AddGroup(const std::string& name, bool is_public, const ShareMap& members) {
    auto group = std::make_unique<vaulder_share_group>();
    group->set_name(name);
    group->set_covered(is_public);
    for (const auto& [user, word] : members) group->get_share_list().set_permissions(user, word);
    groups_.get_groups().push_back(std::move(group));
  }
  // The fake file system is passed in, so export and import touch only files_. Events are
  // processed before returning so that work queued by showing the dialog is finished and a box
  // raised while opening can already be read with LastBox.
  std::unique_ptr<CShareGroupsDlg> Open() {
    auto dialog = std::make_unique<CShareGroupsDlg>("Orrinvale", *users_, groups_, "ann", central_,
                                                    nullptr, files_);
    dialog->show();
    QCoreApplication::processEvents();
    return dialog;
  }
  std::string LastBox() const {
    return boxes_.shown().empty() ? "" : boxes_.shown().back().text.toStdString();
  }
  // Replaces the modal run of the name dialog: it types the text, presses OK and hands back the
  // result. After a refusal the dialog has not been accepted, so the caller sees no OK. The text
  // is captured by value, but refusal is a bare pointer and must stay alive until the hook has run
  // or been replaced.
  static void Name(CShareGroupsDlg& d, const std::string& typed, std::string* refusal = nullptr) {
    d.run_nested = [typed, refusal](QDialog& dialog) {
      auto& name = dynamic_cast<CShareGroupsDetailsDlg&>(dialog);
      dialog.show();
      QCoreApplication::processEvents();
      name.Edit()->setText(QString::fromStdString(typed));
      name.accept();
      if (refusal != nullptr) *refusal = name.LastRefusal();
      return name.result();
    };
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingUsersDialogs dialogs_;
  FakeUsersEngine engine_;
  FakeUsersCentral central_{engine_, "ann"};
  platform::testing::FakeFileSystem files_;
  std::unique_ptr<vaulder_user_info> users_;
  vaulder_share_groups groups_;
};

TEST_F(ShareGroupsDlgTest, DisabledAndUnknownMembersAreReportedAndRemovedAtOnce) {
  // dan goes into both groups and zed into one, yet the report names each of them once: names are
  // gathered over the whole collection before the box is shown.
  groups_.get_groups()[0]->get_share_list().set_permissions("dan", kPermissionReader);
  groups_.get_groups()[1]->get_share_list().set_permissions("dan", kPermissionAuthor);
  groups_.get_groups()[1]->get_share_list().set_permissions("zed", kPermissionReader);
  auto d = Open();
  EXPECT_EQ(LastBox(),
            "The following users are disabled but are members of share groups.\n\nIf any "
            "changes are saved to the share groups, these members will be removed:\n\n    dan\n"
            "    zed\n");
  // Removing the members already counts as a change, hence the star in the title and the enabled
  // OK button.
  EXPECT_EQ(d->windowTitle(), "Vaulder - Share Groups *");
  EXPECT_TRUE(d->Button(1)->isEnabled());
  // No OK was pressed, so this shows that the members leave the caller's collection as soon as the
  // dialog opens.
  EXPECT_EQ(Read(groups_.get_groups()[0]->get_share_list()),
            (ShareMap{{"ann", kPermissionManager}, {"bob", kPermissionReader}}));
  EXPECT_EQ(Read(groups_.get_groups()[1]->get_share_list()),
            (ShareMap{{"cat", kPermissionAuthor}}));
}

TEST_F(ShareGroupsDlgTest, SwitchingGroupsKeepsTicksAndThePublicChoice) {
  auto d = Open();
  EXPECT_FALSE(d->Button(1)->isEnabled());
  EXPECT_FALSE(d->Tree()->isEnabled()) << "no group selected";
  d->List()->setCurrentRow(0);
  EXPECT_TRUE(d->Public()->isChecked());
  UsersTree& tree = d->Tree()->tree();
  // The tick is set in the tree alone; "Team" in the collection receives it when the row changes
  // or OK is pressed.
  tree.SetNodeState(tree.FindUserNode("cat"), kCheckShared, kPermissionAuthor);
  d->Private()->click();
  EXPECT_TRUE(d->IsModified());
  d->List()->setCurrentRow(1);
  EXPECT_TRUE(d->Private()->isChecked());
  // ann is a member of "Team" but not of "Admins", so a tick left on her would mean the tree had
  // kept the previous group's state.
  EXPECT_EQ(tree.GetNodeState(tree.FindUserNode("ann")).first, kCheckNotShared);
  EXPECT_EQ(tree.GetNodeState(tree.FindUserNode("cat")).first, kCheckShared);
  d->List()->setCurrentRow(0);
  EXPECT_TRUE(d->Private()->isChecked());
  // Row 0 is still shown here, so accept has to leave the collection with its state too: ann and
  // bob as before plus cat as Author, and the public flag now false.
  d->accept();
  EXPECT_EQ(d->result(), kIdOk);
  EXPECT_FALSE(groups_.get_groups()[0]->is_covered());
  EXPECT_EQ(
      Read(groups_.get_groups()[0]->get_share_list()),
      (ShareMap{
          {"ann", kPermissionManager}, {"bob", kPermissionReader}, {"cat", kPermissionAuthor}}));
  EXPECT_EQ(Read(groups_.get_groups()[1]->get_share_list()),
            (ShareMap{{"cat", kPermissionAuthor}}));
}

TEST_F(ShareGroupsDlgTest, NamesNewGroupsRenamesAndDeletes) {
  auto d = Open();
  struct Row {
    const char* what;
    bool rename;  // else new
    std::string typed;
    std::string refusal;
  };
  // "admins" passes while "Admins" is refused, so the check for a name in use is case-sensitive.
  const std::vector<Row> rows = {
      {"empty", false, "", "Invalid Share Group Name: Share group names cannot be empty"},
      {"taken", false, "Admins",
       "Invalid Share Group Name: This share group names is already in use"},
      {"other case", false, "admins", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string refusal;
    Name(*d, row.typed, &refusal);
    d->OnNew();
    EXPECT_EQ(refusal, row.refusal);
  }
  // Two starting groups plus the one accepted name make three; the two refusals added nothing.
  ASSERT_EQ(groups_.get_groups().size(), 3u);
  EXPECT_EQ(groups_.get_groups()[2]->get_name(), "admins");
  EXPECT_FALSE(groups_.get_groups()[2]->is_covered()) << "a new group starts private";
  EXPECT_EQ(d->List()->currentRow(), 2);
  EXPECT_EQ(d->windowTitle(), "Vaulder - Share Groups *");

  // Renaming to its own name is no change; to another's is refused.
  auto fresh = Open();
  // A second dialog on the same collection, which by now holds three groups. Its modified flag
  // starts false whatever the first dialog changed, because the flag belongs to the dialog and not
  // to the groups.
  fresh->List()->setCurrentRow(0);
  Name(*fresh, "Team");
  fresh->OnEdit();
  EXPECT_FALSE(fresh->IsModified());
  std::string refusal;
  Name(*fresh, "Admins", &refusal);
  fresh->OnEdit();
  EXPECT_EQ(refusal, "Invalid Share Group Name: This share group names is already in use");
  Name(*fresh, "Sales team");
  fresh->OnEdit();
  EXPECT_EQ(fresh->List()->item(0)->text(), "Sales team");
  // A rename reaches the collection at once, without waiting for OK.
  EXPECT_EQ(groups_.get_groups()[0]->get_name(), "Sales team");
  // Delete asks.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  fresh->OnDelete();
  EXPECT_EQ(LastBox(), "Are you sure you want to delete the selected item?");
  // Three groups less "Sales team" leaves two, and "Admins" moves from index 1 to 0. List and
  // collection must shrink together, since rows are used as group indexes.
  EXPECT_EQ(groups_.get_groups().size(), 2u);
  EXPECT_EQ(groups_.get_groups()[0]->get_name(), "Admins");
  EXPECT_EQ(fresh->List()->count(), 2);

  // Cancel without changes closes without a question; with changes it asks.
  auto quiet = Open();
  // The delete question is already among the recorded boxes, so the count is taken now and
  // compared after the Cancel.
  const size_t boxes = boxes_.shown().size();
  quiet->reject();
  EXPECT_EQ(quiet->result(), kIdCancel);
  EXPECT_EQ(boxes_.shown().size(), boxes);
  boxes_.SetNextAnswer(QMessageBox::No);
  fresh->reject();
  EXPECT_TRUE(fresh->isVisible());
}

TEST_F(ShareGroupsDlgTest, ExportAndImportTheShareGroupsFile) {
  auto d = Open();
  // The chooser receives the suggested file name in path, built from the office name, and
  // overwrites it with the choice; returning true lets the export go on.
  d->choose_export_file = [](QString& path) {
    EXPECT_EQ(path, "Orrinvale share groups.dat");
    path = "/export/groups.dat";
    return true;
  };
  d->OnExportAll();
  EXPECT_EQ(LastBox(), "Share groups exported to /export/groups.dat");
  // Importing the same groups adds nothing and changes nothing.
  d->choose_import_file = [](QString& path) {
    path = "/export/groups.dat";
    return true;
  };
  d->OnImport();
  EXPECT_EQ(LastBox(), "Share groups imported from /export/groups.dat");
  EXPECT_FALSE(d->IsModified());

  // A file with a new group: its ineligible members are left out by the reader.
  VaulderExportShareGroups file;
  vaulder_share_group outside;
  outside.set_name("Outside");
  outside.set_covered(true);
  // Of these four only ann can be a member: dan is disabled, eve has no key and zed is not in the
  // office list.
  for (const auto& [user, word] : ShareMap{{"ann", kPermissionAuthor},
                                           {"dan", kPermissionReader},
                                           {"eve", kPermissionReader},
                                           {"zed", kPermissionReader}}) {
    outside.get_share_list().set_permissions(user, word);
  }
  file.AddShareGroup(outside);
  file.AddShareGroup(*groups_.get_groups()[0]);  // "Team" again: dropped
  ASSERT_TRUE(file.StoreToFile("/export/new.dat", files_));
  d->choose_import_file = [](QString& path) {
    path = "/export/new.dat";
    return true;
  };
  d->OnImport();
  EXPECT_EQ(LastBox(), "Share groups imported from /export/new.dat");
  // The file holds two groups, but "Team" exists already, so the count goes from 2 to 3 and not to
  // 4.
  ASSERT_EQ(groups_.get_groups().size(), 3u);
  EXPECT_EQ(groups_.get_groups()[2]->get_name(), "Outside");
  EXPECT_TRUE(groups_.get_groups()[2]->is_covered());
  EXPECT_EQ(Read(groups_.get_groups()[2]->get_share_list()),
            (ShareMap{{"ann", kPermissionAuthor}}));
  EXPECT_EQ(d->List()->count(), 3);
  EXPECT_TRUE(d->IsModified());

  // A single byte cannot be read as a share-groups file; the failure is reported with the path.
  files_.SetContents("/export/bad.dat", {1});
  d->choose_import_file = [](QString& path) {
    path = "/export/bad.dat";
    return true;
  };
  d->OnImport();
  EXPECT_EQ(LastBox(), "Error reading /export/bad.dat");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
