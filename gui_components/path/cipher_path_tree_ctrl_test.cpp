/*
 * Drives the path tree and its edit together as a user would: typing, clicking, pasting, dropping
 * and editing labels, then compares the edit's text with the tree's nodes. Most tests start from
 * PathFixture, which fills an in-memory folder tree, binds it with the edit through Initialize and
 * leaves the outcome in `initialized`, so tests assert that first. Changes to the edit should move
 * the selection and keep at most one new branch; changes in the tree should write the path back.
 * The last tests cover names and characters that no folder may take.
 */
#include "gui_components/path/cipher_path_tree_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/folder_name_validator.h"
#include "gui_components/testing/in_memory_folder_tree.h"
#include "gui_components/testing/qt_test_printers.h"

namespace vaulder_gui {
namespace {

// Documents
//   Projects
//     Old
//   Archive
//     2023
struct PathFixture {
  // The folders are added before Initialize, whose refresh puts them into the control below
  // "Documents". Both widgets are sized and shown because later tests send mouse and key events to
  // real positions in them.
  explicit PathFixture(const QStringList& initial = {}) : folders(tree.Items()) {
    folders.AddFolder({"Projects", "Old"});
    folders.AddFolder({"Archive", "2023"});
    tree.resize(240, 300);
    edit.resize(240, 24);
    tree.show();
    edit.show();
    initialized = tree.Initialize(&edit, &folders, initial, true);
  }
  // The texts of the children of the node at `path` (empty: the root).
  QStringList Children(const QStringList& path) const {
    TreeItem node = 0;
    // EXPECT and not ASSERT, since ASSERT returns without a value and works only in void
    // functions.
    EXPECT_TRUE(folders.FindPath(path, node));
    QStringList names;
    for (TreeItem c = items().GetChildItem(node); c != 0; c = items().GetNextSiblingItem(c)) {
      names << items().GetItemText(c);
    }
    return names;
  }
  QStringList Selected() const {
    QStringList path;
    tree.GetSelectedPath(path);
    return path;
  }
  // Items() has no const overload, so the cast lets the const helpers read the model.
  const TreeCtrlModel& items() const { return const_cast<CCipherPathTreeCtrl&>(tree).Items(); }

  // `folders` is constructed from tree.Items(), so `tree` must be declared before it: members are
  // built in declaration order.
  CCipherPathTreeCtrl tree;
  CCipherPathEditCtrl edit;
  InMemoryFolderTree folders;
  bool initialized = false;
};

TEST(CipherPathTreeCtrlTest, SplitPathSkipsEmptySegmentsAndTrimsNames) {
  const struct {
    const char* text;
    QStringList names;
  } cases[] = {
      {"Projects/2024", {"Projects", "2024"}},
      {"  Projects // 2024 ", {"Projects", "2024"}},
      {"//a b/", {"a b"}},
      {"/ /\t", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The list starts non-empty to show that SplitPath replaces its contents and does not append.
    // For "/ /\t" the segments are "", " " and a tab, all empty once trimmed, so the result is an
    // empty list.
    QStringList names{"left over"};
    CCipherPathTreeCtrl::SplitPath(c.text, names);
    EXPECT_EQ(names, c.names);
  }
}

TEST(CipherPathTreeCtrlTest, InitializeBindsOnceAndSelectsTheInitialPath) {
  PathFixture f({"Archive", "2023"});
  ASSERT_TRUE(f.initialized);
  EXPECT_EQ(f.items().GetItemText(f.tree.RootItem()), "Documents");
  EXPECT_EQ(f.items().GetItemImage(f.tree.RootItem()), CCipherPathTreeCtrl::kRootImage);
  EXPECT_EQ(f.Selected(), QStringList({"Archive", "2023"}));
  EXPECT_EQ(f.edit.text(), "Archive/2023");
  EXPECT_EQ(f.edit.LinkedTree(), &f.tree);
  EXPECT_TRUE(f.tree.isExpanded(f.items().IndexOf(f.tree.RootItem())));
  EXPECT_FALSE(f.tree.Initialize(&f.edit, &f.folders, {}, true));
  EXPECT_EQ(f.Children({}), QStringList({"Projects", "Archive"}));  // nothing inserted twice

  // An initial folder that does not exist yet shows as a new branch.
  PathFixture fresh({"Projects", "2025"});
  ASSERT_TRUE(fresh.initialized);
  EXPECT_EQ(fresh.Children({"Projects"}), QStringList({"Old", "2025"}));
  EXPECT_EQ(fresh.edit.text(), "Projects/2025");

  CCipherPathTreeCtrl other;
  InMemoryFolderTree other_folders(other.Items());
  // `other` and its folder tree are new, so the only reason to refuse is that f.edit is already
  // linked to f.tree.
  EXPECT_FALSE(other.Initialize(&f.edit, &other_folders, {}, true));  // the edit is taken

  CCipherPathTreeCtrl failing;
  CCipherPathEditCtrl failing_edit;
  InMemoryFolderTree failing_folders(failing.Items());
  failing_folders.FailNextRefresh();
  EXPECT_FALSE(failing.Initialize(&failing_edit, &failing_folders, {}, true));
}

// Each key changes the text and so selects again. "P" to "Project" name no existing folder and
// each shows as a new branch, which the next key replaces; the eighth letter completes an existing
// name and the branch goes.
TEST(CipherPathTreeCtrlTest, TypingANewFolderMakesABranchThatBackspaceRemoves) {
  PathFixture f;
  ASSERT_TRUE(f.initialized);
  f.edit.setFocus();
  QTest::keyClicks(&f.edit, "Projects");
  EXPECT_EQ(f.Selected(), QStringList({"Projects"}));
  EXPECT_EQ(f.tree.NewBranch(), 0u);
  EXPECT_EQ(f.Children({}), QStringList({"Projects", "Archive"}));  // "P"... left nothing

  QTest::keyClicks(&f.edit, "/2024");
  // Writing the selected path back while the user types would lose the slash: "Projects/" selects
  // the path "Projects", and the next key would then give "Projects2".
  EXPECT_EQ(f.edit.text(), "Projects/2024");  // the tree never rewrote the typed text
  EXPECT_EQ(f.Children({"Projects"}), QStringList({"Old", "2024"}));
  EXPECT_EQ(f.Selected(), QStringList({"Projects", "2024"}));
  EXPECT_TRUE(f.tree.IsInNewBranch(f.tree.SelectedItem()));
  EXPECT_EQ(f.items().GetItemImage(f.tree.SelectedItem()), CCipherPathTreeCtrl::kNewBranchImage);

  // Four backspaces take away "2024" and leave the slash. The empty segment after it is skipped,
  // so the existing folder is selected and the branch under it is removed.
  for (int i = 0; i < 4; ++i) QTest::keyClick(&f.edit, Qt::Key_Backspace);
  EXPECT_EQ(f.edit.text(), "Projects/");
  EXPECT_EQ(f.Selected(), QStringList({"Projects"}));
  EXPECT_EQ(f.tree.NewBranch(), 0u);
  EXPECT_EQ(f.Children({"Projects"}), QStringList({"Old"}));
}

TEST(CipherPathTreeCtrlTest, LongerBranchesShrinkAndASecondBranchReplacesTheFirst) {
  PathFixture f;
  ASSERT_TRUE(f.initialized);
  // Two missing names make one chain, B below A, and together they are a single new branch.
  f.edit.setText("Projects/A/B");
  EXPECT_EQ(f.Selected(), QStringList({"Projects", "A", "B"}));
  f.edit.setText("Projects/A");  // the rest of the longer branch goes
  EXPECT_EQ(f.Selected(), QStringList({"Projects", "A"}));
  EXPECT_EQ(f.items().GetChildItem(f.tree.SelectedItem()), 0u);

  // Only one new branch exists at a time, so A must leave Projects when New appears under Archive.
  f.edit.setText("Archive/New");
  EXPECT_EQ(f.Children({"Projects"}), QStringList({"Old"}));
  EXPECT_EQ(f.Children({"Archive"}), QStringList({"2023", "New"}));
  EXPECT_EQ(f.Selected(), QStringList({"Archive", "New"}));
}

TEST(CipherPathTreeCtrlTest, SpacesAndDoubledSlashesSelectThePlainPath) {
  for (const char* text : {"Projects/Old", " projects // OLD ", "//Projects/ /Old/"}) {
    SCOPED_TRACE(text);
    // A fresh fixture for each text, so that a selection left by the previous text cannot make the
    // check pass.
    PathFixture f;
    ASSERT_TRUE(f.initialized);
    f.edit.setText(text);
    // The names come back in the folders' own spelling, "Projects" and "Old", because matching
    // ignores case and the path is read from the nodes.
    EXPECT_EQ(f.Selected(), QStringList({"Projects", "Old"}));
    EXPECT_EQ(f.tree.NewBranch(), 0u);
  }
}

TEST(CipherPathTreeCtrlTest, SelectingTheRootWritesAnEmptyPath) {
  PathFixture f({"Projects"});
  ASSERT_TRUE(f.initialized);
  const QModelIndex root = f.items().IndexOf(f.tree.RootItem());
  QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, f.tree.visualRect(root).center());
  EXPECT_EQ(f.edit.text(), "");
  EXPECT_TRUE(f.Selected().isEmpty());

  // A path naming the root selects nothing and succeeds.
  f.edit.setText("Archive");
  // "/ /" holds no names once split and trimmed, which means the root: success with nothing
  // selected, unlike a path that is refused. Archive is selected first so that the cleared
  // selection shows.
  EXPECT_TRUE(f.tree.SelectPathText("/ /"));
  EXPECT_EQ(f.tree.SelectedItem(), 0u);
}

TEST(CipherPathTreeCtrlTest, ClickingAFolderWritesItsPath) {
  PathFixture f;
  ASSERT_TRUE(f.initialized);
  TreeItem old = 0;
  ASSERT_TRUE(f.folders.FindPath({"Projects", "Old"}, old));
  // An item below a collapsed parent has an empty visualRect, and the click would miss it.
  f.tree.expandAll();
  QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {},
                    f.tree.visualRect(f.items().IndexOf(old)).center());
  EXPECT_EQ(f.edit.text(), "Projects/Old");
  // The cursor ends behind the written path, so that typing goes on from there.
  EXPECT_EQ(f.edit.cursorPosition(), f.edit.text().size());
}

// Commits a label edit of `item` with `text` typed into the label's editor.
void EditLabel(PathFixture& f, TreeItem item, const QString& text) {
  const QModelIndex index = f.items().IndexOf(item);
  f.tree.setCurrentIndex(index);
  f.tree.edit(index);
  // The view creates the label editor as a child of its viewport, which is the only way to reach
  // it from here.
  auto* editor = f.tree.viewport()->findChild<QLineEdit*>();
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_NE(editor, nullptr);
  // The editor opens with the present name, so it is selected for the typed text to replace it.
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits after the editor saw the key
  // processEvents does not carry out deferred deletes. Without this line a second EditLabel could
  // find the closed editor and type into that.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor
}

TEST(CipherPathTreeCtrlTest, EditingALabelMakesABranchBesideTheFolder) {
  PathFixture f;
  ASSERT_TRUE(f.initialized);
  TreeItem projects = 0;
  ASSERT_TRUE(f.folders.FindPath({"Projects"}, projects));
  // The path {"Projects"} with its last name replaced is {"Plans"}, which does not exist and so
  // becomes a new node after Archive, the last child of the root.
  EditLabel(f, projects, "Plans");
  EXPECT_EQ(f.items().GetItemText(projects), "Projects");
  EXPECT_EQ(f.Children({}), QStringList({"Projects", "Archive", "Plans"}));
  EXPECT_EQ(f.Selected(), QStringList({"Plans"}));
  EXPECT_EQ(f.edit.text(), "Plans");

  // Editing the new node renames it; an empty label changes nothing.
  EditLabel(f, f.tree.NewBranch(), "  Plans 2026 ");
  EXPECT_EQ(f.Children({}), QStringList({"Projects", "Archive", "Plans 2026"}));
  EXPECT_EQ(f.edit.text(), "Plans 2026");
  // The validator accepts a single space, so the commit does reach the control, which has to
  // ignore a text that trims to nothing.
  EditLabel(f, f.tree.NewBranch(), " ");
  EXPECT_EQ(f.Children({}), QStringList({"Projects", "Archive", "Plans 2026"}));

  // The root's label is never offered for editing, and the root never collapses.
  const QModelIndex root = f.items().IndexOf(f.tree.RootItem());
  EXPECT_FALSE(f.items().flags(root).testFlag(Qt::ItemIsEditable));
  f.tree.collapse(root);
  EXPECT_TRUE(f.tree.isExpanded(root));
}

// The slash is absent because the path edit takes it as a separator; the label editor, which holds
// one name, refuses it too.
const char* const kRefused[] = {"\\", ":", "*", "?", "\"", "<", ">", "|"};

// Three ways in are tried with the same characters, since a filter on key presses alone would let
// pasted and dropped text through.
TEST(CipherPathTreeCtrlTest, RefusedCharactersNeverEnterTheEditHoweverTheyArrive) {
  PathFixture f;
  ASSERT_TRUE(f.initialized);
  auto paste = [&](const QString& text) {
    QApplication::clipboard()->setText(text);
    f.edit.paste();
  };
  auto drop = [&](const QString& text) {
    QMimeData data;
    data.setText(text);
    // Two pixels from the right edge lies beyond the short text, so the drop lands at its end,
    // where the expected "Archive/x" needs it.
    const QPoint at(f.edit.width() - 2, 5);
    // The enter event goes first because Qt delivers a drop to the widget that the enter made the
    // target of the drag.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.edit, &enter);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.edit, &event);
  };
  // A keystroke brings one character; a paste or a drop a whole text, refused as a whole.
  const struct {
    const char* how;
    std::function<void(const QString&)> bring;
    QString around;
  } ways[] = {
      {"typed", [&](const QString& text) { QTest::keyClicks(&f.edit, text); }, "%1"},
      {"pasted", paste, "y%1z"},
      {"dropped", drop, "y%1z"},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    f.edit.setText("Archive");
    f.edit.end(false);
    way.bring("/x");  // what is allowed arrives
    EXPECT_EQ(f.edit.text(), "Archive/x");
    for (const char* refused : kRefused) {
      SCOPED_TRACE(refused);
      // For a paste of "*" the text is "y*z". Were only the star removed, the edit would read
      // "Archive/xyz"; unchanged text proves that the whole change is refused.
      way.bring(way.around.arg(refused));
      EXPECT_EQ(f.edit.text(), "Archive/x");
      EXPECT_EQ(f.Children({"Archive"}), QStringList({"2023", "x"}));
    }
  }
  for (const char* control : {"y\nz", "y\x01z"}) {
    paste(control);
    EXPECT_EQ(f.edit.text(), "Archive/x");
  }

  // The label editor refuses the same characters.
  const QModelIndex archive = f.tree.currentIndex();
  f.tree.edit(archive);
  auto* editor = f.tree.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->clear();
  // Keys arrive one at a time, so each refused character is dropped alone and the ten letters
  // around the nine of them remain.
  QTest::keyClicks(editor, "a/b:c*d?e\"f<g>h|i\\j");
  EXPECT_EQ(editor->text(), "abcdefghij");
}

// Only the exact names "." and ".." are reserved, so "..." is acceptable.
TEST(CipherPathTreeCtrlTest, NamesNoFolderMayTakeNeverBecomeNodes) {
  const struct {
    const char* name;
    bool acceptable;
  } cases[] = {{"Plans 2026", true}, {".", false},   {"..", false},   {"...", true}, {"", false},
               {"a\x01", false},     {"a|b", false}, {"a\\b", false}, {"a/b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsAcceptableFolderName(c.name), c.acceptable);
  }
  PathFixture f({"Archive"});
  ASSERT_TRUE(f.initialized);
  // ".." can be neither found nor created, so the whole path fails and no node is made for the "x"
  // behind it.
  EXPECT_FALSE(f.tree.SelectPathText("Projects/../x"));
  EXPECT_EQ(f.Children({"Projects"}), QStringList({"Old"}));
  QString dots = "Projects/..";
  int pos = 0;
  // Intermediate and not Invalid, so that the edit lets the dots stand while a longer name such as
  // "..a" is being typed.
  EXPECT_EQ(FolderNameValidator(FolderNameValidator::kPath).validate(dots, pos),
            QValidator::Intermediate);
}

}  // namespace
}  // namespace vaulder_gui
