/*
 * Runs the model against a real directory tree made in a temporary folder, with one volume under
 * Computer and a separate home folder. The fixture creates the files and a link back to an
 * ancestor before it fills the model, and its At helper loads levels until a path turns up. The
 * cases cover listing, checks spreading down and up, paths collected and restored, and a file
 * deleted while checked. The last case drives a control with its own model through mouse and
 * keyboard events.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "gui_components/shell_tree/shell_tree_model.h"
#include "gui_components/testing/qt_test_printers.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_gui {
namespace {

namespace fs = std::filesystem;

// volume/               shown under Computer as "Data"
//   Projects/a.txt b.txt Sub/c.txt
//   Report/r.txt
//   Report 2024/summary.txt figures.txt
//   notes.txt  .secret.txt  .hidden/x.txt
//   loop -> volume      a link to an ancestor
// home/Documents/letter.txt  home/Music/Albums/song.txt  home/todo.txt
class ShellTreeTest : public ::testing::Test {
 protected:
  // The files have to exist before PopulateRoots, because the model leaves out a volume whose path
  // does not exist. "/" is not among the volumes given, so the tests do not depend on the
  // machine's own folders.
  ShellTreeTest() {
    for (const char* file :
         {"volume/Projects/a.txt", "volume/Projects/b.txt", "volume/Projects/Sub/c.txt",
          "volume/Report/r.txt", "volume/Report 2024/summary.txt", "volume/Report 2024/figures.txt",
          "volume/notes.txt", "volume/.secret.txt", "volume/.hidden/x.txt",
          "home/Documents/letter.txt", "home/Music/Albums/song.txt", "home/todo.txt"}) {
      fs::create_directories((dir / file).parent_path());
      std::ofstream(dir / file) << "x";
    }
    fs::create_directory_symlink(dir / "volume", dir / "volume/loop");
    model.PopulateRoots({{{Path("volume"), "Data"}}, Path("home")});
  }
  QString Path(const char* relative) const {
    return QString::fromStdString((dir / relative).string());
  }
  // FindLoaded sees loaded items only, so rounds of loading go on until the path appears. For
  // home/Music/Albums/song.txt the first round ends by loading Home, and the second loads Music
  // and then Albums. A path that is not shown gives an invalid index after eight rounds. Looking
  // for one file may load other folders too.
  QModelIndex At(const char* relative) {
    // Loads the levels on the way, as expanding them would.
    const QString wanted = Path(relative);
    QModelIndex found = model.FindLoaded(wanted);
    for (int i = 0; !found.isValid() && i < 8; ++i) {
      for (const char* level :
           {"volume", "volume/Projects", "volume/Projects/Sub", "volume/Report",
            "volume/Report 2024", "home/Documents", "home/Music", "home/Music/Albums"}) {
        const QModelIndex at = model.FindLoaded(Path(level));
        if (at.isValid()) model.PopulateItem(at);
      }
      model.PopulateItem(model.HomeRoot());
      found = model.FindLoaded(wanted);
    }
    return found;
  }
  // A path that is not found gives 0, which equals no check state, so such a comparison fails.
  int State(const char* relative) { return model.State(At(relative)); }
  // An invalid parent stands for the invisible root, so Names({}) lists the two roots.
  QStringList Names(const QModelIndex& parent) const {
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
      names << model.index(row, 0, parent).data().toString();
    }
    return names;
  }

  platform::testing::TempDir dir;
  ShellTreeModel model;
};

TEST_F(ShellTreeTest, RootsAndLevelsLeaveHiddenEntriesOutAndNeverEnterLinks) {
  EXPECT_EQ(Names({}), QStringList({"Computer", "Home"}));
  EXPECT_EQ(model.State(model.ComputerRoot()), kNotCheckable);
  EXPECT_EQ(model.State(model.HomeRoot()), kNotCheckable);
  EXPECT_TRUE(model.canFetchMore(model.HomeRoot()));
  const QModelIndex volume = model.index(0, 0, model.ComputerRoot());
  EXPECT_EQ(volume.data().toString(), "Data");
  EXPECT_EQ(model.State(volume), kUnchecked);
  EXPECT_TRUE(model.hasChildren(volume));
  model.PopulateItem(volume);
  // loop sorts among the folders because it links to one, and ahead of Projects because case is
  // ignored; notes.txt follows as a file. The two names that start with a dot are absent.
  EXPECT_EQ(Names(volume), QStringList({"loop", "Projects", "Report", "Report 2024", "notes.txt"}));
  const QModelIndex loop = At("volume/loop");
  EXPECT_FALSE(model.hasChildren(loop));
  EXPECT_FALSE(model.canFetchMore(loop));
  // Asking outright must not enter the link either: it is not expandable, so PopulateItem returns
  // at once.
  model.PopulateItem(loop);
  EXPECT_EQ(model.rowCount(loop), 0);
  EXPECT_FALSE(model.hasChildren(At("volume/notes.txt")));
}

TEST_F(ShellTreeTest, ChecksFollowDownAndUpTheTree) {
  // Loads the levels first, so the toggle below has to reach items already in the tree and not
  // just pass its state to later ones.
  ASSERT_TRUE(At("volume/Projects/Sub/c.txt").isValid());
  model.ToggleItemCheckbox(At("volume"));
  for (const char* path : {"volume", "volume/Projects", "volume/Projects/Sub/c.txt", "volume/loop",
                           "volume/notes.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(State(path), kChecked);
  }
  EXPECT_EQ(model.State(model.ComputerRoot()), kNotCheckable);

  // One file unchecked: its folder has no checked child left, the ancestors are partly checked.
  model.ToggleItemCheckbox(At("volume/Projects/Sub/c.txt"));
  EXPECT_EQ(State("volume/Projects/Sub"), kUnchecked);
  EXPECT_EQ(State("volume/Projects"), kPartlyChecked);
  EXPECT_EQ(State("volume"), kPartlyChecked);
  EXPECT_EQ(model.State(model.ComputerRoot()), kNotCheckable);

  // Checked again: every ancestor is whole again.
  model.ToggleItemCheckbox(At("volume/Projects/Sub"));
  // Toggling the folder sets its file, and with a.txt and b.txt still checked, Projects and then
  // the volume become whole.
  EXPECT_EQ(State("volume/Projects/Sub/c.txt"), kChecked);
  EXPECT_EQ(State("volume"), kChecked);

  // A partly checked folder becomes checked; a checked one unchecked with everything below.
  model.ToggleItemCheckbox(At("volume/Projects/a.txt"));
  model.ToggleItemCheckbox(At("volume/Projects"));
  EXPECT_EQ(State("volume/Projects/a.txt"), kChecked);
  // The volume is wholly checked again by now, so this toggle unchecks it and what is below.
  model.ToggleItemCheckbox(At("volume"));
  EXPECT_EQ(State("volume/Projects/Sub/c.txt"), kUnchecked);

  // The roots never change.
  model.ToggleItemCheckbox(model.ComputerRoot());
  model.ToggleItemCheckbox(model.HomeRoot());
  EXPECT_EQ(model.State(model.ComputerRoot()), kNotCheckable);
  EXPECT_EQ(model.State(model.HomeRoot()), kNotCheckable);
}

TEST_F(ShellTreeTest, AFolderLoadedAfterItWasCheckedShowsItsChildrenChecked) {
  const QModelIndex volume = model.index(0, 0, model.ComputerRoot());
  model.PopulateItem(volume);
  const QModelIndex report = model.FindLoaded(Path("volume/Report"));
  model.ToggleItemCheckbox(report);
  // Still unread, so the check has no child to reach yet; the file has to take it from its folder
  // on loading.
  ASSERT_EQ(model.rowCount(report), 0);
  model.PopulateItem(report);
  EXPECT_EQ(model.State(model.index(0, 0, report)), kChecked);
  EXPECT_EQ(model.State(volume), kPartlyChecked);
}

TEST_F(ShellTreeTest, CheckedPathsAreTheTopmostCheckedItems) {
  // Filled beforehand to show that old contents are cleared even when nothing is checked.
  QStringList folders{"left over"}, files{"left over"};
  model.GetCheckedPaths(folders, files);
  EXPECT_TRUE(folders.isEmpty());
  EXPECT_TRUE(files.isEmpty());

  model.ToggleItemCheckbox(At("volume/Projects"));
  model.ToggleItemCheckbox(At("volume/notes.txt"));
  model.ToggleItemCheckbox(At("volume/loop"));
  model.ToggleItemCheckbox(At("home/todo.txt"));
  model.GetCheckedPaths(folders, files);
  // The order is that of the tree, not of the toggles: loop was checked after Projects but sorts
  // before it. Projects stands for its contents, so a.txt and b.txt are not listed.
  EXPECT_EQ(folders, QStringList({Path("volume/loop"), Path("volume/Projects")}));
  EXPECT_EQ(files, QStringList({Path("volume/notes.txt"), Path("home/todo.txt")}));
}

TEST_F(ShellTreeTest, ACheckedFileThatIsGoneIsNoLongerCheckable) {
  model.ToggleItemCheckbox(At("volume/Report 2024/summary.txt"));
  EXPECT_EQ(State("volume/Report 2024"), kPartlyChecked);
  fs::remove(dir / "volume/Report 2024/summary.txt");
  QStringList folders, files;
  // Collecting is what notices the deletion and changes the state; until then the item counts as
  // checked.
  model.GetCheckedPaths(folders, files);
  EXPECT_TRUE(files.isEmpty());
  EXPECT_EQ(State("volume/Report 2024/summary.txt"), kNotCheckable);
  // It no longer counts: the other file decides the folder.
  model.ToggleItemCheckbox(At("volume/Report 2024/figures.txt"));
  EXPECT_EQ(State("volume/Report 2024"), kChecked);
  model.ToggleItemCheckbox(At("volume/Report 2024/figures.txt"));
  EXPECT_EQ(State("volume/Report 2024"), kUnchecked);
}

TEST_F(ShellTreeTest, SavedPathsAreFoundBehindAPrefixNamedSibling) {
  // Report sorts before Report 2024 and is a prefix of its name, so a plain prefix test would go
  // down into Report and find nothing. The last two files do not exist and must leave no trace.
  model.SetCheckedPaths({Path("home/Documents"), Path("volume/Projects/Sub")},
                        {Path("volume/Report 2024/summary.txt"), Path("volume/missing.txt"),
                         Path("elsewhere/file.txt")});
  EXPECT_EQ(State("volume/Report 2024/summary.txt"), kChecked);
  EXPECT_EQ(State("volume/Report 2024"), kPartlyChecked);
  EXPECT_EQ(State("volume/Report"), kUnchecked);
  EXPECT_EQ(State("volume/Projects/Sub"), kChecked);
  EXPECT_EQ(State("volume/Projects"), kPartlyChecked);
  EXPECT_EQ(State("home/Documents"), kChecked);
  QStringList folders, files;
  model.GetCheckedPaths(folders, files);
  EXPECT_EQ(folders, QStringList({Path("volume/Projects/Sub"), Path("home/Documents")}));
  EXPECT_EQ(files, QStringList({Path("volume/Report 2024/summary.txt")}));
}

TEST_F(ShellTreeTest, SavedPathsThatFillTheirFolderComeBackAsSaved) {
  // Each is its folder's only entry, two levels below its root.
  const QStringList folders_in{Path("home/Music/Albums")};
  const QStringList files_in{Path("volume/Projects/Sub/c.txt"), Path("home/Documents/letter.txt")};
  model.SetCheckedPaths(folders_in, files_in);
  for (const char* path : {"volume/Projects/Sub/c.txt", "volume/Projects/Sub", "home/Documents",
                           "home/Documents/letter.txt", "home/Music", "home/Music/Albums"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(State(path), kChecked);
  }
  // a.txt and b.txt are still unchecked, so the filling stops at Sub.
  EXPECT_EQ(State("volume/Projects"), kPartlyChecked);
  QStringList folders, files;
  model.GetCheckedPaths(folders, files);
  // Music is checked only through Albums, so Albums comes back and not Music.
  EXPECT_EQ(folders, folders_in);
  EXPECT_EQ(files, files_in);

  // Once the user changes the folder's check, a full folder is the folder again.
  model.ToggleItemCheckbox(At("volume/Projects/Sub/c.txt"));
  EXPECT_EQ(State("volume/Projects/Sub"), kUnchecked);
  model.ToggleItemCheckbox(At("volume/Projects/Sub/c.txt"));
  model.GetCheckedPaths(folders, files);
  // Unchecking c.txt changed the state of Sub and ended its mark, so Sub now gives its own path.
  // Music and Documents were not touched and still give what was saved.
  EXPECT_EQ(folders, QStringList({Path("volume/Projects/Sub"), Path("home/Music/Albums")}));
  EXPECT_EQ(files, QStringList{Path("home/Documents/letter.txt")});
}

TEST_F(ShellTreeTest, TheControlTogglesByClickAndSpaceBar) {
  CShellTreeCtrl tree;
  tree.resize(300, 400);
  tree.PopulateRoots({{{Path("volume"), "Data"}}, Path("home")});
  tree.show();
  EXPECT_EQ(tree.currentIndex(), tree.Model().ComputerRoot());
  EXPECT_TRUE(tree.isExpanded(tree.Model().ComputerRoot()));
  const QModelIndex volume = tree.Model().index(0, 0, tree.Model().ComputerRoot());
  // The volume has a box to click because PopulateRoots expands Computer.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.CheckBoxRect(volume).center());
  EXPECT_EQ(tree.Model().State(volume), kChecked);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(volume).center());
  EXPECT_EQ(tree.Model().State(volume), kChecked);  // a click beside the box selects only
  EXPECT_EQ(tree.currentIndex(), volume);
  // Works on the current item, which the click before made the volume. keyClick sends a press and
  // a release, and the control overrides the release handler.
  QTest::keyClick(&tree, Qt::Key_Space);
  EXPECT_EQ(tree.Model().State(volume), kUnchecked);
}

}  // namespace
}  // namespace vaulder_gui
