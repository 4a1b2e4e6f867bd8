#include "app/shell/trees/host_tree_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/core/internal_command.h"
#include "app/records/options.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder_gui::kTreeRoot;

// Records what the tree asks of its owner and carries out none of it. A rename or drop therefore
// leaves the folders as they were, and a test can check the request and the unchanged tree
// separately.
class RecordingTreeCentral final : public HostTreeCentral {
 public:
  // Reached when the user picks an item. Tests expect this list to stay empty after the view's own
  // SetFilter, which is the program's way to select.
  void SetFilter(uint32_t filter_id) override { chosen.push_back(filter_id); }
  uint32_t GetCurrentFilter() const override { return current; }
  int32_t GetActiveType() const override { return active_type; }
  const COptions* GetFilterOptions() override { return &options; }
  // The destination comes first, so in the recorded pairs first is the new path and second the old
  // one.
  void MoveFolderToFolder(const QStringList& destination, const QStringList& source) override {
    moves.push_back({destination, source});
  }
  void DragFolderToDesktop(const QStringList& path) override { desktop_drags.push_back(path); }
  void SendFrameCommand(uint16_t command_id) override { commands.push_back(command_id); }
  std::vector<uint32_t> chosen;
  uint32_t current = kFilterRecentDocuments;
  // Decides the fallback when the view is given an unknown filter: with 1 it selects Recent
  // Documents, with 2 the Message Inbox.
  int32_t active_type = 1;
  // Tests change this object in place. The tree shows the change only after UpdateObjectCounts or
  // UpdateFilters is called.
  COptions options;
  std::vector<std::pair<QStringList, QStringList>> moves;
  std::vector<QStringList> desktop_drags;
  std::vector<uint16_t> commands;
};

class HostTreeViewTest : public ::testing::Test {
 protected:
  // The owner and settings are attached before StartSession, which builds the tree and reads the
  // saved expansion state. Each test gets its own fixture object, so nothing carries over between
  // tests.
  HostTreeViewTest() {
    view.resize(300, 600);
    view.SetCentral(&central);
    view.Initialize(&settings);
    view.StartSession();
  }
  // Returns the texts of the direct children in display order, following sibling handles until 0
  // marks the end. Deeper levels are not visited, so a folder without subfolders gives an empty
  // list.
  QStringList Children(TreeItem parent) const {
    QStringList texts;
    // Items() cannot be called on a const view, hence the cast; this helper only reads through the
    // result.
    auto& items = const_cast<CHostTreeView&>(view).Items();
    for (TreeItem child = items.GetChildItem(parent); child != 0;
         child = items.GetNextSiblingItem(child)) {
      texts.append(items.GetItemText(child));
    }
    return texts;
  }
  // A missing path is reported as a non-fatal failure and the handle stays 0, so the calling test
  // runs on with an item that matches nothing.
  TreeItem FolderItem(const QStringList& path) {
    TreeItem item = 0;
    EXPECT_TRUE(view.Folders().FindPath(path, item)) << path.join('\\').toStdString();
    return item;
  }
  std::vector<int64_t> Ids(uint32_t filter_id, bool recursive = false) {
    std::vector<int64_t> ids;
    view.GetObjIDsInFilter(filter_id, ids, recursive);
    return ids;
  }

  // The view keeps pointers to settings and central. Members are destroyed in reverse order of
  // declaration, so declaring the view last makes it go first, while both are still alive.
  platform::InMemoryProfileSettings settings;
  RecordingTreeCentral central;
  CHostTreeView view;
};

// The folder id formula computed independently: signed bytes of the lower-cased UTF-8 text.
uint32_t ExpectedId(const std::vector<int> signed_bytes) {
  // The sum is built in 64 bits and cut to 32 after each byte. A negative byte is sign-extended
  // first, so it acts as a subtraction modulo 2^32. For -61, -92 the hash is -61 * 33 - 92 =
  // -2105, which is 4294965191, and the id is 4294966291.
  uint64_t h = 0;
  for (const int b : signed_bytes)
    h = (h * 33 + static_cast<uint64_t>(static_cast<int64_t>(b))) & 0xFFFFFFFFu;
  // The remainder is at most 4294966194, so hashed ids run from 1100 to 4294967294. That keeps
  // them clear of the built-in filter ids used here, which are small numbers such as 101 or 301.
  return static_cast<uint32_t>(h % 4294966195u + 1100u);
}

// Upper and lower case spellings must give the same id, and path parts are joined with a backslash
// before hashing. For A, b the bytes are 97, 92, 98: 97 * 33 + 92 = 3293, then 3293 * 33 + 98 =
// 108767, so the id is 109867.
TEST_F(HostTreeViewTest, FolderIdsHashTheLowerCasedPathAsSignedBytes) {
  struct Case {
    QStringList path;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      {{"Reports"}, {'r', 'e', 'p', 'o', 'r', 't', 's'}},
      {{"REPORTS"}, {'r', 'e', 'p', 'o', 'r', 't', 's'}},
      {{"A", "b"}, {'a', '\\', 'b'}},
      // Ä lower-cases to ä, C3 A4 in UTF-8: negative as signed bytes.
      {{QString::fromUtf8("\xC3\x84")}, {-61, -92}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view.GetPathID(c.path), ExpectedId(c.bytes)) << c.path.join('\\').toStdString();
  }
}

// The replaced hash function gives all three folders the same value, so the second and third have
// to probe. With hash 5 the start is 5 + 1100 = 1105, followed by 1106 and 1107. With 4294966196
// the remainder is 1, so the start is 1101.
TEST_F(HostTreeViewTest, CollidingPathsTakeTheNextFreeIdWrappingTo1100) {
  struct Case {
    uint32_t hash;
    std::vector<uint32_t> ids;  // of Reports, Budget, Plans in turn
  };
  const Case cases[] = {
      {5, {1105, 1106, 1107}},
      // The largest hashed id is 4294967294; 4294967295 is reached only by probing.
      {4294966194u, {4294967294u, 4294967295u, 1100}},
      {4294966195u + 1, {1101, 1102, 1103}},
  };
  const QStringList names = {"Reports", "Budget", "Plans"};
  for (const Case& c : cases) {
    // A separate tree for each case keeps the ids taken in one case from shifting the next. It
    // runs with null settings and no owner attached.
    CHostTreeView tree;
    tree.Initialize(nullptr);
    tree.StartSession();
    tree.SetPathHashForTesting([&c](const std::string&) { return c.hash; });
    for (int i = 0; i < names.size(); ++i) {
      EXPECT_EQ(tree.AddPath({names[i]}, i, false), c.ids[i]) << c.hash;
    }
    // Looking the names up again in upper case shows that a probed id is found by its path and not
    // recomputed from the hash alone. Each folder must also hold just its own document, although
    // the hashes are equal.
    for (int i = 0; i < names.size(); ++i) {
      EXPECT_EQ(tree.GetPathID({names[i].toUpper()}), c.ids[i]);
      std::vector<int64_t> ids;
      tree.GetObjIDsInFilter(c.ids[i], ids, false);
      EXPECT_EQ(ids, std::vector<int64_t>{i});
    }
  }
}

TEST_F(HostTreeViewTest, MovingTheLastDocumentOutRemovesEmptyFoldersUpwards) {
  // One call creates the whole chain A, B, C but files the document only in the last folder, whose
  // id is returned.
  const uint32_t deep = view.AddPath({"A", "B", "C"}, 1, false);
  view.AddPath({"A"}, 2, false);
  EXPECT_EQ(view.FolderCount(), 3);
  EXPECT_TRUE(view.IsObjIDInFilter(1, deep));
  // Passing true moves the document: it leaves its former folder, and folders emptied by that are
  // removed from the bottom up. C goes, then B, and the climb stops at A because it still holds
  // document 2. A and Z remain.
  const uint32_t other = view.AddPath({"Z"}, 1, true);
  // A keeps document 2; B and C went with document 1.
  EXPECT_EQ(view.FolderCount(), 2);
  EXPECT_FALSE(view.IsFilterAvailable(false, deep));
  EXPECT_EQ(Children(FolderItem({"A"})), QStringList{});
  EXPECT_EQ(view.GetObjectFilters(1), std::vector<uint32_t>{other});
  view.AddPath({"Z"}, 2, true);
  EXPECT_EQ(view.FolderCount(), 1);
  // Ten filter items stand before the folders under Documents, so mid(10) leaves the folders
  // alone.
  EXPECT_EQ(Children(view.DocumentsItem()).mid(10), QStringList{"Z"});
}

// One empty name anywhere in the path is enough to refuse it. The result is id 0, and no partial
// chain such as a lone A is left behind.
TEST_F(HostTreeViewTest, EmptyPathsOrNamesPutTheDocumentInNoFolder) {
  const QStringList paths[] = {{}, {""}, {"A", ""}, {"", "B"}};
  for (const QStringList& path : paths) {
    EXPECT_EQ(view.AddPath(path, 9, false), 0u);
  }
  EXPECT_EQ(view.FolderCount(), 0);
  EXPECT_TRUE(view.GetObjectFilters(9).empty());
}

TEST_F(HostTreeViewTest, RemovingFromAllFiltersHonoursKeepListAndFoldersFlag) {
  struct Case {
    std::vector<uint32_t> keep;
    bool folders;
    std::vector<int64_t> unread;
    std::vector<int64_t> all;
    int folder_count;
    size_t entries_left;
  };
  // In the first row Unread is on the keep list, so document 5 stays there and one entry remains
  // in its own list, while All Documents and the folder lose it. An emptied folder disappears,
  // which is why folder_count also tells whether the folder still holds the document.
  const Case cases[] = {
      {{kFilterUnreadDocuments}, true, {5}, {}, 0, 1},
      {{}, true, {}, {}, 0, 0},
      // Without the folders flag the folder keeps the document; its list forgets it.
      {{}, false, {}, {}, 1, 0},
  };
  for (const Case& c : cases) {
    view.StartSession();
    view.AddObjIDtoFilter(kFilterUnreadDocuments, 5);
    view.AddObjIDtoFilter(kFilterAllDocuments, 5);
    const uint32_t folder = view.AddPath({"F"}, 5, false);
    view.RemoveObjIDfromAllFilters(5, c.folders, &c.keep);
    EXPECT_EQ(Ids(kFilterUnreadDocuments), c.unread);
    EXPECT_EQ(Ids(kFilterAllDocuments), c.all);
    EXPECT_EQ(view.FolderCount(), c.folder_count);
    EXPECT_EQ(view.GetObjectFilters(5).size(), c.entries_left);
    EXPECT_EQ(view.IsObjIDInFilter(5, folder), c.folder_count == 1);
  }
}

// Applies the same random steps to the view and to a plain map of sets, then compares them. The
// fixed seed repeats the same sequence on each run, so a failure can be reproduced.
TEST_F(HostTreeViewTest, MembershipAgreesWithAMapOnRandomOperations) {
  std::mt19937 random(43);
  const uint32_t filters[] = {101, 102, 105, 107, 108, 201, 206, 301};
  std::map<uint32_t, std::set<int64_t>> oracle;
  for (int step = 0; step < 3000; ++step) {
    const uint32_t filter = filters[random() % std::size(filters)];
    // Ids run from -5 to 34, so zero and negative ids are covered. The small range makes repeated
    // adds and removals of absent ids frequent.
    const int64_t id = static_cast<int64_t>(random() % 40) - 5;
    // Two of the four outcomes add, so that the lists fill up enough for the removals to matter.
    switch (random() % 4) {
      case 0:
      case 1:
        view.AddObjIDtoFilter(filter, id);
        oracle[filter].insert(id);
        break;
      case 2:
        view.RemoveObjIDfromFilter(filter, id);
        oracle[filter].erase(id);
        break;
      default: {
        // The keep list holds the chosen filter, so this step takes the id out of the other
        // filters and leaves the chosen one as it was, whether or not it held the id.
        const std::vector<uint32_t> keep = {filter};
        view.RemoveObjIDfromAllFilters(id, true, &keep);
        for (auto& [other, ids] : oracle) {
          if (other != filter) ids.erase(id);
        }
      }
    }
  }
  for (const uint32_t filter : filters) {
    const std::set<int64_t>& expected = oracle[filter];
    // A std::set iterates in ascending order, so this also requires GetObjIDsInFilter to return
    // ids sorted and without duplicates.
    EXPECT_EQ(Ids(filter), std::vector<int64_t>(expected.begin(), expected.end())) << filter;
    EXPECT_EQ(view.GetNumObjIDsInFilter(filter), static_cast<int>(expected.size()));
    for (int64_t id = -5; id < 35; ++id) {
      EXPECT_EQ(view.IsObjIDInFilter(id, filter), expected.count(id) == 1) << filter << " " << id;
    }
  }
}

TEST_F(HostTreeViewTest, TreeHoldsCategoriesFiltersAndFoldersInOrder) {
  EXPECT_EQ(Children(kTreeRoot), QStringList{"Vaulder Office"});
  // Counts are switched off so that the item texts are the bare names compared below.
  central.options.ShowFilterCounts = false;
  view.UpdateObjectCounts();
  EXPECT_EQ(Children(view.OfficeItem()),
            (QStringList{"Users", "Backup Jobs", "Messages", "Documents"}));
  EXPECT_EQ(Children(view.MessagesItem()),
            (QStringList{"Message Inbox", "Sent Messages", "Flagged Messages", "Search Messages",
                         "Deleted Messages"}));
  // Added as b, a, C but expected as a, b, C: folders sort without regard to case. A comparison by
  // character code would put C first.
  view.AddPath({"b"}, 1, false);
  view.AddPath({"a"}, 2, false);
  view.AddPath({"C"}, 3, false);
  EXPECT_EQ(
      Children(view.DocumentsItem()),
      (QStringList{"Recent Documents", "Unread Documents", "Locked By Me", "Flagged Documents",
                   "Incomplete Tasks", "Transfer Documents", "Download Documents",
                   "Search Documents", "All Documents", "Deleted Documents", "a", "b", "C"}));
  // A handle of 0 means that the filter has no item in the tree.
  EXPECT_EQ(view.FilterItem(kFilterTrulyUnreadDocuments), 0u);
}

TEST_F(HostTreeViewTest, CountsFollowTheOption) {
  // Twelve distinct ids, 0 to 11, give the (12) in the expected text. Users is listed without a
  // count even when counts are shown.
  for (int64_t id = 0; id < 12; ++id) view.AddObjIDtoFilter(kFilterUnreadDocuments, id);
  struct Case {
    bool show;
    const char* unread;
    const char* users;
  };
  const Case cases[] = {{true, "Unread Documents (12)", "Users"},
                        {false, "Unread Documents", "Users"}};
  for (const Case& c : cases) {
    central.options.ShowFilterCounts = c.show;
    view.UpdateObjectCounts();
    EXPECT_EQ(view.Items().GetItemText(view.FilterItem(kFilterUnreadDocuments)), c.unread);
    EXPECT_EQ(view.Items().GetItemText(view.FilterItem(kFilterUsers)), c.users);
  }
}

// Hiding takes away the item but not the filter itself. When shown again, an item must return to
// its fixed place among its neighbours and not be appended after the folders.
TEST_F(HostTreeViewTest, HiddenFiltersLeaveTheTreeAndComeBackInPlace) {
  central.options.ShowFilterCounts = false;
  view.AddPath({"Folder"}, 1, false);
  central.options.SetHiddenFilters(
      {kFilterIncompleteTasks, kFilterSentMessages, kFilterBackupJobs});
  view.UpdateFilters();
  EXPECT_EQ(view.FilterItem(kFilterIncompleteTasks), 0u);
  EXPECT_EQ(Children(view.OfficeItem()), (QStringList{"Users", "Messages", "Documents"}));
  EXPECT_FALSE(Children(view.DocumentsItem()).contains("Incomplete Tasks"));
  // With true the filter must also be visible in the tree; with false it is enough that it exists.
  // The hidden filter therefore gives false here and true on the next call.
  EXPECT_FALSE(view.IsFilterAvailable(true, kFilterIncompleteTasks));
  EXPECT_TRUE(view.IsFilterAvailable(false, kFilterIncompleteTasks));
  // Choosing a hidden filter changes nothing.
  view.SetFilter(kFilterAllDocuments);
  view.SetFilter(kFilterIncompleteTasks);
  EXPECT_EQ(view.SelectedItem(), view.FilterItem(kFilterAllDocuments));

  central.options.SetHiddenFilters({});
  view.UpdateFilters();
  // Positions 3 to 5 take in the returned item and its neighbour on either side, which pins down
  // its place.
  EXPECT_EQ(Children(view.DocumentsItem()).mid(3, 3),
            (QStringList{"Flagged Documents", "Incomplete Tasks", "Transfer Documents"}));
  EXPECT_EQ(Children(view.DocumentsItem()).last(), "Folder");
  EXPECT_EQ(Children(view.MessagesItem()).mid(0, 3),
            (QStringList{"Message Inbox", "Sent Messages", "Flagged Messages"}));
  EXPECT_EQ(Children(view.OfficeItem()),
            (QStringList{"Users", "Backup Jobs", "Messages", "Documents"}));
}

TEST_F(HostTreeViewTest, ProgramSelectionIsQuietUserSelectionCallsBack) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const uint32_t folder = view.AddPath({"Reports"}, 1, false);
  struct Case {
    uint32_t filter;
    int32_t active_type;
    uint32_t selected;  // the filter whose item is selected; 0: none
  };
  // 999 is no known filter and lies below the folder id range, so the active type picks the
  // fallback. The first two rows name real filters and are selected directly.
  const Case cases[] = {
      {kFilterFlaggedDocuments, 1, kFilterFlaggedDocuments},
      {kFilterBackupJobs, 1, kFilterBackupJobs},
      {999, 2, kFilterMessageInbox},
      {999, 1, kFilterRecentDocuments},
  };
  for (const Case& c : cases) {
    central.active_type = c.active_type;
    view.SetFilter(c.filter);
    EXPECT_EQ(view.SelectedItem(), c.selected == 0 ? 0 : view.FilterItem(c.selected)) << c.filter;
  }
  view.SetFilter(folder);
  EXPECT_EQ(view.SelectedItem(), FolderItem({"Reports"}));
  // A folder id no folder has keeps a selected folder, else chooses Recent Documents.
  view.SetFilter(folder + 1);
  EXPECT_EQ(view.SelectedItem(), FolderItem({"Reports"}));
  view.SetFilter(kFilterAllDocuments);
  view.SetFilter(folder + 1);
  EXPECT_EQ(view.SelectedItem(), view.FilterItem(kFilterRecentDocuments));
  EXPECT_TRUE(central.chosen.empty());

  QTreeView& tree = view.Tree();
  // The rectangle is looked up at the time of the click, in viewport coordinates, and the event
  // goes to the viewport because that is the widget on which an item view receives the mouse.
  const auto click = [&](TreeItem item) {
    const QRect rect = tree.visualRect(view.Items().IndexOf(item));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rect.center());
  };
  click(view.FilterItem(kFilterSentMessages));
  click(FolderItem({"Reports"}));
  click(view.DocumentsItem());  // categories cannot be selected
  EXPECT_EQ(central.chosen, (std::vector<uint32_t>{kFilterSentMessages, folder}));
  EXPECT_EQ(view.SelectedItem(), FolderItem({"Reports"}));
}

TEST_F(HostTreeViewTest, KeysSkipCategoriesAndCategoriesStayOpen) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  struct Case {
    uint32_t from;
    Qt::Key key;
    uint32_t to;
  };
  // In the tree's order the categories Messages and Documents lie between these items. Down from
  // Backup Jobs passes over Messages to the Message Inbox, and Up from Recent Documents passes
  // over Documents to Deleted Messages, the last item of the branch above.
  const Case cases[] = {
      {kFilterRecentDocuments, Qt::Key_Up, kFilterDeletedMessages},
      {kFilterDeletedMessages, Qt::Key_Down, kFilterRecentDocuments},
      {kFilterUsers, Qt::Key_Down, kFilterBackupJobs},
      {kFilterBackupJobs, Qt::Key_Down, kFilterMessageInbox},
      // Above Message Inbox lies Messages, whose previous sibling is Backup Jobs: no category
      // item.
      {kFilterMessageInbox, Qt::Key_Up, kFilterBackupJobs},
  };
  for (const Case& c : cases) {
    view.SetFilter(c.from);
    central.chosen.clear();
    QTest::keyClick(&view.Tree(), c.key);
    EXPECT_EQ(view.SelectedItem(), view.FilterItem(c.to)) << c.from << " " << c.key;
    // Exactly one callback is expected: the category passed over on the way must not be reported
    // as a choice.
    EXPECT_EQ(central.chosen, std::vector<uint32_t>{c.to});
  }
  for (const TreeItem category : {view.OfficeItem(), view.MessagesItem(), view.DocumentsItem()}) {
    view.Tree().collapse(view.Items().IndexOf(category));
    EXPECT_TRUE(view.Tree().isExpanded(view.Items().IndexOf(category)));
  }
}

TEST_F(HostTreeViewTest, RenamesMoveDocumentsOnlyForANewAcceptableName) {
  view.AddPath({"Top", "reports"}, 1, false);
  const TreeItem item = FolderItem({"Top", "reports"});
  struct Case {
    QString typed;
    QString moved_to;  // empty: no move
  };
  // Surrounding spaces are trimmed before the name is judged, so a name of spaces counts as empty.
  // A change of case alone is a new name, while the same text again is not.
  const Case cases[] = {
      {"Reports", "Reports"},
      {"  Budget  ", "Budget"},
      {"reports", ""},
      {"   ", ""},
      {"a:b", ""},
      {"..", ""},
      {"x\\y", ""},
  };
  for (const Case& c : cases) {
    central.moves.clear();
    view.OnEndLabelEdit(item, c.typed);
    if (c.moved_to.isEmpty()) {
      EXPECT_TRUE(central.moves.empty()) << c.typed.toStdString();
    } else {
      ASSERT_EQ(central.moves.size(), 1u) << c.typed.toStdString();
      EXPECT_EQ(central.moves[0].first, (QStringList{"Top", c.moved_to}));
      EXPECT_EQ(central.moves[0].second, (QStringList{"Top", "reports"}));
    }
    EXPECT_EQ(view.Items().GetItemText(item), "reports");
  }
  // Filter items and categories are never offered for editing.
  EXPECT_FALSE(view.Items().label_editable(view.FilterItem(kFilterAllDocuments)));
  EXPECT_FALSE(view.Items().label_editable(view.DocumentsItem()));
  EXPECT_TRUE(view.Items().label_editable(item));
}

TEST_F(HostTreeViewTest, DragRulesAndEscape) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.AddPath({"A", "B"}, 1, false);
  view.AddPath({"C"}, 2, false);
  const TreeItem a = FolderItem({"A"});
  const TreeItem b = FolderItem({"A", "B"});
  const TreeItem c = FolderItem({"C"});
  struct Case {
    TreeItem target;
    bool valid;
  };
  // A folder cannot be dropped on itself or below itself, which would make it its own ancestor.
  // Only folders are targets, so filter items, categories, the root and handle 0 are refused.
  const Case cases[] = {{a, false},
                        {b, false},
                        {c, true},
                        {view.FilterItem(kFilterAllDocuments), false},
                        {view.DocumentsItem(), false},
                        {0, false},
                        {kTreeRoot, false}};
  for (const Case& k : cases) EXPECT_EQ(view.IsValidDropTarget(a, k.target), k.valid) << k.target;
  EXPECT_TRUE(view.IsValidDropTarget(b, c));
  EXPECT_TRUE(view.IsValidDropTarget(c, b));

  // Filter items do not drag.
  view.BeginDrag(view.FilterItem(kFilterAllDocuments));
  EXPECT_FALSE(view.IsDragging());

  view.BeginDrag(a);
  ASSERT_TRUE(view.IsDragging());
  view.DragOver(c);
  EXPECT_EQ(view.DropHighlight(), c);
  QTest::keyClick(&view.Tree(), Qt::Key_Down);  // swallowed
  EXPECT_EQ(view.SelectedItem(), a);
  QTest::keyClick(&view.Tree(), Qt::Key_Escape);
  EXPECT_FALSE(view.IsDragging());
  EXPECT_EQ(view.DropHighlight(), 0u);
  EXPECT_TRUE(central.moves.empty());

  // A drop on an invalid target sends no request.
  view.BeginDrag(a);
  view.Drop(b);
  EXPECT_TRUE(central.moves.empty());
  view.BeginDrag(a);
  view.Drop(c);
  ASSERT_EQ(central.moves.size(), 1u);
  // The destination is the target's path with the dragged folder's own name added: A dropped on C
  // becomes C, A.
  EXPECT_EQ(central.moves[0].first, (QStringList{"C", "A"}));
  EXPECT_EQ(central.moves[0].second, QStringList{"A"});
  EXPECT_FALSE(view.IsDragging());

  // Beyond the program's windows the tree's drag ends and the folder goes to the desktop's.
  view.BeginDrag(b);
  view.DragMove(view.Tree().viewport()->rect().center());
  EXPECT_TRUE(central.desktop_drags.empty()) << "inside the tree";
  // DragMove takes viewport coordinates, so the global point 200 pixels beyond the window's lower
  // right corner is mapped back first.
  const QPoint outside =
      view.Tree().viewport()->mapFromGlobal(view.frameGeometry().bottomRight() + QPoint(200, 200));
  view.DragMove(outside);
  EXPECT_FALSE(view.IsDragging());
  EXPECT_EQ(central.desktop_drags, std::vector<QStringList>{(QStringList{"A", "B"})});
  EXPECT_EQ(central.moves.size(), 1u);
}

// A drag resting over a collapsed folder with subfolders expands it a second after the last
// move; moving on to a folder without subfolders, or ending the drag, stops the timer.
TEST_F(HostTreeViewTest, DragAutoExpandTimer) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.AddPath({"A"}, 1, false);
  // Inner gives B something to expand. A and C have no subfolders, so resting over them starts no
  // timer.
  view.AddPath({"B", "Inner"}, 2, false);
  view.AddPath({"C"}, 3, false);
  const TreeItem a = FolderItem({"A"});
  const TreeItem b = FolderItem({"B"});
  const TreeItem c = FolderItem({"C"});
  QTreeView& tree = view.Tree();
  tree.collapse(view.Items().IndexOf(b));
  // Computed on each call, because expanding B inserts the row for Inner and pushes C further
  // down.
  const auto centre = [&](TreeItem item) {
    return tree.visualRect(view.Items().IndexOf(item)).center();
  };
  view.BeginDrag(a);
  view.DragMove(centre(b));
  EXPECT_EQ(view.DropHighlight(), b);
  EXPECT_TRUE(view.ExpandTimer().isActive());
  EXPECT_EQ(view.ExpandTimer().interval(), 1000);
  EXPECT_FALSE(tree.isExpanded(view.Items().IndexOf(b)));  // not before the timer
  // Called directly in place of waiting out the 1000 ms interval.
  view.OnExpandTimer();
  EXPECT_TRUE(tree.isExpanded(view.Items().IndexOf(b)));
  view.DragMove(centre(c));
  EXPECT_FALSE(view.ExpandTimer().isActive());
  // B has to be collapsed again, since the timer starts only over a folder that is still closed.
  tree.collapse(view.Items().IndexOf(b));
  view.DragMove(centre(b));
  EXPECT_TRUE(view.ExpandTimer().isActive());
  QTest::keyClick(&tree, Qt::Key_Escape);
  EXPECT_FALSE(view.IsDragging());
  EXPECT_FALSE(view.ExpandTimer().isActive());
  view.OnExpandTimer();  // a late timer after the drag expands nothing
  EXPECT_FALSE(tree.isExpanded(view.Items().IndexOf(b)));
}

// Only folders get the context menu; its chosen command goes to the main window, and from the
// keyboard it opens over the selected item.
TEST_F(HostTreeViewTest, FolderContextMenu) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.SetFolderMenuResourceForTesting("fixture");
  view.AddPath({"Reports"}, 1, false);
  const TreeItem reports = FolderItem({"Reports"});
  QTreeView& tree = view.Tree();
  struct Shown {
    QStringList texts;
    QPoint at;
  };
  std::vector<Shown> shown;
  uint32_t choose = 32774;  // "&Disconnect" of the fixture menu
  // Replaces the menu's modal run, which would otherwise wait for a user. It notes the texts and
  // position, then returns the action whose data equals choose, or null as if the menu had been
  // dismissed.
  view.exec_menu = [&](QMenu& menu, const QPoint& global) -> QAction* {
    Shown entry{{}, global};
    QAction* chosen = nullptr;
    for (QAction* action : menu.actions()) {
      entry.texts.append(action->text());
      if (action->data().toUInt() == choose) chosen = action;
    }
    shown.push_back(entry);
    return chosen;
  };
  // Menus from the keyboard: a filter item gets none, a folder its menu over the item.
  view.SetFilter(kFilterAllDocuments);
  // The event carries the point (0, 0), so the position checked further down can only come from
  // the selected item.
  QContextMenuEvent on_filter(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
  QCoreApplication::sendEvent(&tree, &on_filter);
  EXPECT_TRUE(shown.empty());
  view.SelectItemQuietly(reports);
  QContextMenuEvent on_folder(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
  QCoreApplication::sendEvent(&tree, &on_folder);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].texts.value(0).left(8), QString("&Connect"));
  const QRect rect = tree.visualRect(view.Items().IndexOf(reports));
  const int half = rect.height() / 2;
  // Half the row height is used both across and down: in a row 20 pixels high the menu opens 10
  // pixels right of and 10 below the item's top left corner.
  EXPECT_EQ(shown[0].at, tree.viewport()->mapToGlobal(rect.topLeft() + QPoint(half, half)));
  EXPECT_EQ(central.commands, std::vector<uint16_t>{32774});

  // From the mouse the folder under the cursor is selected first (a user's selection).
  view.SetFilter(kFilterAllDocuments);
  central.chosen.clear();
  choose = 0;  // dismissed
  const QPoint point = tree.visualRect(view.Items().IndexOf(reports)).center();
  QContextMenuEvent by_mouse(QContextMenuEvent::Mouse, point, tree.viewport()->mapToGlobal(point));
  // A mouse event goes to the viewport with a point in its coordinates, whereas the keyboard
  // events above were sent to the tree itself.
  QCoreApplication::sendEvent(tree.viewport(), &by_mouse);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(view.SelectedItem(), reports);
  EXPECT_EQ(central.chosen, std::vector<uint32_t>{view.GetPathID({"Reports"})});
  // The one command is still that of the keyboard menu, so this menu sent none.
  EXPECT_EQ(central.commands.size(), 1u);
  // A menu resource that is missing shows nothing.
  view.SetFolderMenuResourceForTesting("no such menu");
  EXPECT_FALSE(view.ShowFolderMenu(reports, QPoint()));
  EXPECT_EQ(shown.size(), 2u);
}

// The folder menu as the program ships it (resource 51): the tree shows its first popup, and
// every item is a document command, which the frame's rules and handlers take from there.
TEST_F(HostTreeViewTest, TheShippedFolderMenuHoldsDocumentCommands) {
  view.AddPath({"Reports"}, 1, false);
  QStringList texts;
  std::vector<uint32_t> ids;
  view.exec_menu = [&](QMenu& menu, const QPoint&) -> QAction* {
    for (QAction* action : menu.actions()) {
      // Separators carry no command and would fail the range check below.
      if (action->isSeparator()) continue;
      texts.append(action->text());
      ids.push_back(action->data().toUInt());
    }
    return nullptr;
  };
  // The result tells whether a menu was shown, not whether something was chosen: it is true here
  // although the menu is dismissed.
  ASSERT_TRUE(view.ShowFolderMenu(FolderItem({"Reports"}), QPoint()));
  // Without this check an empty menu would pass the loop below unnoticed.
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(texts.value(0).left(12), QString("New &Folder."));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(texts.value(static_cast<int>(i)).toStdString());
    int32_t number = -1;
    ASSERT_TRUE(GetInternalCommand(ids[i], number));
    EXPECT_GE(number, 15);
    EXPECT_LE(number, 63);
  }
  EXPECT_TRUE(central.commands.empty()) << "dismissed";
}

TEST_F(HostTreeViewTest, ClearTreeWritesTheExpansionAndEmptiesEverything) {
  view.AddPath({"A"}, 1, false);
  view.AddObjIDtoFilter(kFilterAllDocuments, 1);
  view.Tree().collapse(view.Items().IndexOf(view.MessagesItem()));  // refused: categories stay
  view.ClearTree();
  // The expansion state must be read while the items still exist, so ClearTree writes it before it
  // removes them.
  EXPECT_EQ(settings.GetProfileString("Main Window Settings", "Messages Expanded"), "true");
  EXPECT_EQ(settings.GetProfileString("Main Window Settings", "Documents Expanded"), "true");
  EXPECT_EQ(view.Items().GetChildItem(kTreeRoot), 0u);
  EXPECT_EQ(view.FolderCount(), 0);
  EXPECT_TRUE(view.GetObjectFilters(1).empty());
  EXPECT_TRUE(Ids(kFilterAllDocuments).empty());

  (void)settings.WriteProfileString("Main Window Settings", "Messages Expanded", "false");
  // Categories refuse to collapse in a running session, yet a saved false is honoured when the
  // next session builds the tree.
  view.StartSession();
  EXPECT_FALSE(view.Tree().isExpanded(view.Items().IndexOf(view.MessagesItem())));
  EXPECT_TRUE(view.Tree().isExpanded(view.Items().IndexOf(view.DocumentsItem())));
}

TEST_F(HostTreeViewTest, LockedIconAndBoldState) {
  view.SetLockedByMeIcon(true);
  const TreeItem locked = view.FilterItem(kFilterLockedByMe);
  const int holding = view.Items().GetItemImage(locked);
  view.SetLockedByMeIcon(false);
  EXPECT_NE(view.Items().GetItemImage(locked), holding);
  view.SetUnreadDocumentsBold(true);
  // Bold is set on the filter and on its Documents category together, and the Messages category
  // stays plain.
  EXPECT_TRUE(view.Items().IsItemBold(view.DocumentsItem()));
  EXPECT_TRUE(view.Items().IsItemBold(view.FilterItem(kFilterUnreadDocuments)));
  EXPECT_FALSE(view.Items().IsItemBold(view.MessagesItem()));
  view.SetUnreadDocumentsBold(false);
  EXPECT_FALSE(view.Items().IsItemBold(view.DocumentsItem()));
}

// A tree narrower than its names (a narrow window, scale 2): the names are shown whole and the
// tree scrolls sideways to them.
TEST_F(HostTreeViewTest, ANarrowTreeScrollsSidewaysRatherThanCutNames) {
  view.SetUnreadDocumentsBold(true);
  view.AddPath({"Quarterly figures of the northern region offices"}, 1, false);
  view.resize(120, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QTreeView& tree = view.Tree();
  tree.expandAll();
  // The layout may settle only after some events have been processed, so the condition is polled
  // and not tested once.
  QTRY_VERIFY(tree.horizontalScrollBar()->maximum() > 0);
  const QAbstractItemView& measured = tree;  // the measure is public on the item view
  // Access is checked by the declared type, but the call is virtual and still gives the tree's own
  // measure. The column must be at least that wide, or names would be cut.
  EXPECT_GE(tree.columnWidth(0), measured.sizeHintForColumn(0));
  EXPECT_GT(tree.columnWidth(0), tree.viewport()->width());
}

// EXPECT_EXIT runs its statement in a child process, so this view survives and serves all three
// checks. Each child must exit with code 255 and write a message containing HostTreeView to its
// error stream. The calls add an id to Users, select Unread Messages and remove a folder id that
// does not exist.
TEST(HostTreeViewDeathTest, BrokenInvariantsStop) {
  CHostTreeView view;
  view.Initialize(nullptr);
  view.StartSession();
  EXPECT_EXIT(view.AddObjIDtoFilter(kFilterUsers, 1), ::testing::ExitedWithCode(255),
              "HostTreeView");
  EXPECT_EXIT(view.SetFilter(kFilterUnreadMessages), ::testing::ExitedWithCode(255),
              "HostTreeView");
  EXPECT_EXIT(view.RemoveEmptyFolder(1234, false), ::testing::ExitedWithCode(255), "HostTreeView");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
