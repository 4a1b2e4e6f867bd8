// The host view linked to the real central interface, as the frame links them: the filter
// tree's choices reach the areas through the central interface, the list host follows the
// active type, a folder rename reaches the documents area, the folder menu's command reaches
// the frame's window, and at the default width the filter names and counts show in full.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/host/host_view.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_request_port.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class HostViewCentralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/host_central_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    frame_.data = base_ + "/data";
    host_.resize(900, 600);
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    central_.Initialize(&host_, &frame_, &port_);
    host_.Initialize(&central_);
    central_.GetCurrentUserOptions().SetHiddenFilters({kFilterTransferDocuments});
    ASSERT_TRUE(central_.Start(&session_));
    log_.clear();
  }
  void TearDown() override {
    central_.Stop();
    std::filesystem::remove_all(base_);
  }
  CHostTreeView& Tree() { return host_.TreePane(); }
  void Click(TreeItem item) {
    QTreeView& tree = Tree().Tree();
    const QModelIndex index = Tree().Items().IndexOf(item);
    tree.scrollTo(index);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
  }
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  std::string base_;
  platform::InMemoryProfileSettings settings_;
  CentralLog log_;
  RecordingCentralFrame frame_{log_};
  RecordingRequestPort port_;
  RecordingAreas areas_{log_};
  SessionInfo session_;
  CHostView host_{&settings_};
  CCentralInterface central_{std::move(areas_.areas), nullptr};
};

TEST_F(HostViewCentralTest, TreeChoicesReachTheAreasThroughTheCentralInterface) {
  // The session start built the tree after the options in use: the hidden filter has no item.
  EXPECT_EQ(Tree().FilterItem(kFilterTransferDocuments), 0u);
  EXPECT_NE(Tree().FilterItem(kFilterAllDocuments), 0u);
  EXPECT_EQ(host_.ListPane().GetActiveType(), kActiveDocuments);

  Tree().AddPath({"Board", "Minutes"}, 7, false);
  TreeItem minutes = 0;
  ASSERT_TRUE(Tree().Folders().FindPath({"Board", "Minutes"}, minutes));
  Click(minutes);
  const uint32_t folder = Tree().GetPathID({"Board", "Minutes"});
  EXPECT_EQ(central_.GetFilter(), folder);
  EXPECT_TRUE(Logged("documents filter " + std::to_string(folder) + " refresh"));

  log_.clear();
  Click(Tree().FilterItem(kFilterMessageInbox));
  EXPECT_EQ(central_.GetActiveType(), kActiveMessages);
  EXPECT_EQ(host_.ListPane().GetActiveType(), kActiveMessages);
  EXPECT_EQ(host_.ListPane().currentWidget(), host_.ListPane().TypeView(kActiveMessages));
  EXPECT_EQ(log_, (CentralLog{"documents filter " + std::to_string(folder),
                              "messages filter 201 refresh"}));
  EXPECT_EQ(central_.GetFilterHistory().size(), 3u);

  // The tree asks the central interface for the current filter and the active type.
  Tree().SetFilter(0);
  EXPECT_EQ(Tree().SelectedItem(), Tree().FilterItem(kFilterMessageInbox));
  central_.FilterHistoryBack();
  EXPECT_EQ(central_.GetFilter(), folder);
  EXPECT_EQ(central_.GetActiveType(), kActiveDocuments);

  // A rename and a drag move the documents through the documents area.
  log_.clear();
  Tree().OnEndLabelEdit(minutes, "  Minutes 2026 ");
  Tree().AddPath({"Archive"}, 8, false);
  TreeItem archive = 0;
  ASSERT_TRUE(Tree().Folders().FindPath({"Archive"}, archive));
  Tree().BeginDrag(minutes);
  Tree().Drop(archive);
  EXPECT_EQ(log_, (CentralLog{"documents move Board\\Minutes to Board\\Minutes 2026",
                              "documents move Board\\Minutes to Archive\\Minutes"}));
}

TEST_F(HostViewCentralTest, TheFolderMenusCommandReachesTheFramesWindow) {
  Tree().SetFolderMenuResourceForTesting("fixture");
  Tree().AddPath({"Reports"}, 1, false);
  TreeItem reports = 0;
  ASSERT_TRUE(Tree().Folders().FindPath({"Reports"}, reports));
  Tree().exec_menu = [](QMenu& menu, const QPoint&) -> QAction* {
    for (QAction* action : menu.actions()) {
      if (action->data().toUInt() == 32773) return action;  // "&Connect..."
    }
    return nullptr;
  };
  ASSERT_TRUE(Tree().ShowFolderMenu(reports, QPoint()));
  ASSERT_EQ(frame_.target.posted.size(), 1u);
  EXPECT_EQ(frame_.target.posted[0],
            (vaulder_gui::RecordingMessageTarget::Posted{kFrameCommandMessage, 32773, 0}));
}

// The default split gives the tree what its deepest names need with counts: every shown
// filter's text ends inside the pane, its full text drawn (no elision).
TEST_F(HostViewCentralTest, AtTheDefaultWidthNamesAndCountsShowInFull) {
  ASSERT_TRUE(central_.GetCurrentUserOptions().ShowFilterCounts);
  for (int64_t id = 1; id <= 1234; ++id) Tree().AddObjIDtoFilter(kFilterAllDocuments, id);
  Tree().AddObjIDtoFilter(kFilterUnreadDocuments, 5);
  Tree().UpdateObjectCounts();
  Tree().SetUnreadDocumentsBold(true);
  QTreeView& tree = Tree().Tree();
  const int visible = tree.viewport()->width();
  for (const uint32_t id : CHostTreeView::FilterOrder()) {
    const TreeItem item = Tree().FilterItem(id);
    if (item == 0) continue;
    const QModelIndex index = Tree().Items().IndexOf(item);
    const QString text = Tree().Items().GetItemText(item);
    QFont font = tree.font();
    font.setBold(Tree().Items().IsItemBold(item));
    const QRect rect = tree.visualRect(index);
    // The icon and margins come first; the text must fit in what remains of the row.
    const int needed = QFontMetrics(font).horizontalAdvance(text) + 16 + 8;
    EXPECT_LE(rect.left() + needed, visible) << text.toStdString();
  }
  EXPECT_EQ(Tree().Items().GetItemText(Tree().FilterItem(kFilterAllDocuments)),
            QString("All Documents (1234)"));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
