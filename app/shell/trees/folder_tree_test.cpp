/*
 * Tests the folder tree against a real tree control model, and detached without one. AttachedTree
 * builds a "Documents" item with two filter items ahead of the folders, so the tests can check
 * both the sorted nodes and the texts the control shows. Most paths go in through AddPath and are
 * looked up again with FindPath.
 */
#include "app/shell/trees/folder_tree.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder_gui::kTreeRoot;
using vaulder_gui::TreeCtrlModel;

// Reads the direct children's texts in display order, so one comparison checks both names and
// positions.
QStringList ChildTexts(const TreeCtrlModel& tree, TreeItem parent) {
  QStringList texts;
  for (TreeItem child = tree.GetChildItem(parent); child != 0;
       child = tree.GetNextSiblingItem(child)) {
    texts.append(tree.GetItemText(child));
  }
  return texts;
}

// A "Documents" item holding two filter items, as the filter tree attaches it.
struct AttachedTree {
  // Members are initialised in this order: the item needs the model, and the folder tree keeps a
  // pointer to it.
  TreeCtrlModel model;
  TreeItem documents = model.InsertItem(kTreeRoot, "Documents", 23);
  CFolderTree folders{&model};
  AttachedTree() {
    // Any item data other than 0 marks an item that is not a folder; the folder tree looks for its
    // first insertion place behind such items.
    model.SetItemData(documents, -1);
    model.SetItemData(model.InsertItem(documents, "Recent Documents", 4), 101);
    model.SetItemData(model.InsertItem(documents, "All Documents", 5), 102);
    folders.AttachToTreeItem(documents);
  }
};

TEST(FolderTreeTest, FoldersSortCaseInsensitivelyAfterTheFilterItems) {
  struct Case {
    std::vector<QStringList> added;
    QStringList shown;
  };
  const Case cases[] = {
      {{{"b"}, {"a"}, {"C"}}, {"Recent Documents", "All Documents", "a", "b", "C"}},
      // The first spelling stays; the second names the same folder.
      {{{"Reports"}, {"reports"}}, {"Recent Documents", "All Documents", "Reports"}},
      {{{"Ärger"}, {"ärger"}, {"Zeta"}}, {"Recent Documents", "All Documents", "Zeta", "Ärger"}},
  };
  // Each case gets a fresh tree. "Ärger" sorts behind "Zeta" because its first UTF-8 byte is
  // larger than any ASCII letter.
  for (const Case& c : cases) {
    AttachedTree tree;
    for (const QStringList& path : c.added) EXPECT_NE(tree.folders.AddPath(path), 0u);
    EXPECT_EQ(ChildTexts(tree.model, tree.documents), c.shown) << c.shown.join(',').toStdString();
    // Attaching took the root node's name from the item's text.
    EXPECT_EQ(tree.folders.Name(), "Documents");
  }
}

TEST(FolderTreeTest, IdsStaySortedWithoutDuplicatesAndCountDownwards) {
  AttachedTree tree;
  // 10 comes twice and out of order, and the list must end as 10, 20, 30.
  const int64_t ids[] = {30, 10, 20, 10};
  for (const int64_t id : ids) tree.folders.AddPath({"A"}, &id);
  const int64_t deep = 5;
  FolderTreeNode* node = nullptr;
  // The lower-case "a" has to find the existing "A", so B's parent item still reads "A".
  const TreeItem item = tree.folders.AddPath({"a", "B"}, &deep, &node);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Item(), item);
  EXPECT_EQ(tree.model.GetItemText(tree.model.GetParentItem(item)), "A");

  TreeItem found = 0;
  FolderTreeNode* a = nullptr;
  ASSERT_TRUE(tree.folders.FindPath({"A"}, found, &a));
  EXPECT_EQ(a->ObjIDs(), (std::vector<int64_t>{10, 20, 30}));
  std::vector<int64_t> all;
  a->GetObjIDs(all, true);
  // The folder's own ids come first and the subfolder's 5 follows, so the recursive list is not
  // sorted as a whole.
  EXPECT_EQ(all, (std::vector<int64_t>{10, 20, 30, 5}));
  EXPECT_EQ(a->CountObjIDs(false), 3);
  EXPECT_EQ(a->CountObjIDs(true), 4);
  a->ClearObjIDs();
  EXPECT_EQ(a->CountObjIDs(true), 0);

  // The empty path names the attached root itself.
  EXPECT_TRUE(tree.folders.FindPath({}, found));
  EXPECT_EQ(found, tree.documents);
  EXPECT_FALSE(tree.folders.FindPath({"A", "C"}, found));
  EXPECT_EQ(found, 0u);
}

TEST(FolderTreeTest, RemoveNodeTakesLeavesAndIgnoresMissingPaths) {
  AttachedTree tree;
  tree.folders.AddPath({"A", "B"});
  tree.folders.AddPath({"C"});
  // A path that was never added must leave the tree as it is.
  tree.folders.RemoveNode({"X"});
  tree.folders.RemoveNode({"a", "b"});
  EXPECT_EQ(ChildTexts(tree.model, tree.documents),
            (QStringList{"Recent Documents", "All Documents", "A", "C"}));
  TreeItem a = 0;
  ASSERT_TRUE(tree.folders.FindPath({"A"}, a));
  EXPECT_EQ(tree.model.GetChildItem(a), 0u);
  // A could not go earlier: RemoveNode accepts a folder once its subfolders are gone.
  tree.folders.RemoveNode({"A"});
  EXPECT_EQ(ChildTexts(tree.model, tree.documents),
            (QStringList{"Recent Documents", "All Documents", "C"}));
}

TEST(FolderTreeDeathTest, RemovingAFolderWithSubfoldersOrAnEmptyPathStops) {
  AttachedTree tree;
  tree.folders.AddPath({"A", "B"});
  // EXPECT_EXIT runs the statement in a child process, so the fatal error ends that process and
  // this one goes on. The last argument must match its error output.
  EXPECT_EXIT(tree.folders.RemoveNode({"A"}), ::testing::ExitedWithCode(255), "RemoveNode");
  EXPECT_EXIT(tree.folders.RemoveNode({}), ::testing::ExitedWithCode(255), "RemoveNode");
}

TEST(FolderTreeTest, PathsListDeeperFoldersFirst) {
  CFolderTree folders(nullptr);
  folders.AddPath({"C"});
  folders.AddPath({"A", "B"});
  std::vector<QStringList> paths;
  folders.GetPaths(paths, true);
  // B precedes its parent A, while the siblings A and C keep their sorted order.
  EXPECT_EQ(paths, (std::vector<QStringList>{{"A", "B"}, {"A"}, {"C"}}));
  TreeItem item = 0;
  FolderTreeNode* a = nullptr;
  ASSERT_TRUE(folders.FindPath({"A"}, item, &a));
  a->GetPaths(paths, false);
  // Called on a node with top false, the list holds the node itself, last, and its own name starts
  // each path.
  EXPECT_EQ(paths, (std::vector<QStringList>{{"A", "B"}, {"A"}}));
}

TEST(FolderTreeTest, DetachedCopyKeepsNamesOnly) {
  AttachedTree tree;
  const int64_t id = 7;
  tree.folders.AddPath({"A", "B"}, &id);
  CFolderTree copy(&tree.model);
  copy.CopyFrom(tree.folders);
  EXPECT_EQ(copy.Tree(), nullptr);
  // Starting from 1 shows that FindPath really writes the 0 of a folder without a tree item.
  TreeItem item = 1;
  FolderTreeNode* b = nullptr;
  ASSERT_TRUE(copy.FindPath({"A", "B"}, item, &b));
  EXPECT_EQ(item, 0u);
  EXPECT_EQ(b->CountObjIDs(true), 0);
  EXPECT_EQ(copy.Name(), "Documents");
}

TEST(FolderTreeTest, RefreshMirrorsAgainAfterTheFilterItems) {
  AttachedTree tree;
  tree.folders.AddPath({"B"});
  tree.folders.AddPath({"A", "Z"});
  // Refreshing deletes and inserts the items again, so the sorted order and the place behind the
  // filters must come out the same.
  ASSERT_TRUE(tree.folders.RefreshTreeItems());
  EXPECT_EQ(ChildTexts(tree.model, tree.documents),
            (QStringList{"Recent Documents", "All Documents", "A", "B"}));
  TreeItem a = 0;
  ASSERT_TRUE(tree.folders.FindPath({"A"}, a));
  EXPECT_EQ(ChildTexts(tree.model, a), QStringList{"Z"});
  EXPECT_EQ(tree.model.GetItemData(a), 0);
  EXPECT_EQ(tree.model.GetItemImage(a), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
