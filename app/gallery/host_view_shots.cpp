// Gallery page of the host view: the filter tree with counts and document folders beside the
// (still empty) document list, log lines below; then a folder being dragged onto another.
#include <QApplication>
#include <vector>

#include "app/gallery/app_gallery.h"
#include "app/records/options.h"
#include "app/shell/host/host_view.h"
#include "platform/profile_settings.h"

namespace vaulder_app::gallery {
namespace {

// Fills a host view by hand, without a live session, and photographs it twice. GalleryCentral
// answers the view's questions with fixed values and ignores its commands. The page puts ids into
// the tree's folders and filters, has the counts updated, writes to the log pane and saves the
// first picture. It then calls the tree's drag methods directly and saves the second while the
// drag is still open. The settings and the central are declared before the view that receives
// their addresses, so they outlive it.
class GalleryCentral final : public HostTreeCentral {
 public:
  void SetFilter(uint32_t) override {}
  uint32_t GetCurrentFilter() const override { return kFilterRecentDocuments; }
  int32_t GetActiveType() const override { return 1; }
  const COptions* GetFilterOptions() override { return &options; }
  void MoveFolderToFolder(const QStringList&, const QStringList&) override {}
  void DragFolderToDesktop(const QStringList&) override {}
  void SendFrameCommand(uint16_t) override {}
  COptions options;
};

void HostViewShots() {
  platform::InMemoryProfileSettings settings;
  (void)settings.WriteProfileString("Main Window Settings", "Show Log Times", "true");
  GalleryCentral central;
  central.options.SetHiddenFilters({kFilterTransferDocuments});
  CHostView host(&settings);
  host.resize(900, 600);
  host.move(60, 60);
  host.show();
  host.Initialize(&central);
  host.StartSession();
  host.SetActiveType(1);
  CHostTreeView& tree = host.TreePane();
  int64_t id = 1;
  const std::vector<QStringList> paths = {{"Contracts", "2026"},
                                          {"Contracts", "2025"},
                                          {"Board", "Minutes"},
                                          {"Research"},
                                          {"Board"},
                                          {"Contracts", "2026"},
                                          {"Research", "Lab notes"}};
  // Seven paths with three ids each use up ids 1 to 21. Contracts/2026 is listed twice and so gets
  // 1 to 3 and again 16 to 18. The tests below put seven ids in the unread filter (3, 6, up to
  // 21), four in the locked one (5, 10, 15, 20) and ids 1 to 7 in the recent one.
  for (const QStringList& path : paths) {
    for (int copies = 0; copies < 3; ++copies) {
      tree.AddPath(path, id, false);
      tree.AddObjIDtoFilter(kFilterAllDocuments, id);
      if (id % 3 == 0) tree.AddObjIDtoFilter(kFilterUnreadDocuments, id);
      if (id % 5 == 0) tree.AddObjIDtoFilter(kFilterLockedByMe, id);
      if (id < 8) tree.AddObjIDtoFilter(kFilterRecentDocuments, id);
      ++id;
    }
  }
  for (int64_t message = 500; message < 512; ++message) {
    tree.AddObjIDtoFilter(kFilterMessageInbox, message);
  }
  tree.UpdateObjectCounts();
  tree.SetLockedByMeIcon(true);
  tree.SetUnreadDocumentsBold(true);
  // Must agree with the constant that GalleryCentral::GetCurrentFilter returns, or the tree and
  // its central would name different filters.
  tree.SetFilter(kFilterRecentDocuments);
  TreeItem contracts = 0;
  if (tree.Folders().FindPath({"Contracts"}, contracts)) {
    tree.Tree().expand(tree.Items().IndexOf(contracts));
  }
  // A fixed clock, set before the first message, keeps the log times the same from one run to the
  // next.
  host.LogPane().clock = [] { return int64_t{1765800000}; };
  host.LogPane().AddMessage("Connected to orrinvale as alice");
  const std::vector<std::string> lines = {"Budget 2026.xlsx", "", "Board minutes.docx"};
  host.LogPane().AddMessage("Downloaded 2 documents:", &lines);
  host.LogPane().AddMessage("bob is online\n\ncarol is offline");
  Settle();
  Save(GrabScreen(&host, 8), "host_view.png");

  TreeItem research = 0;
  TreeItem board = 0;
  if (tree.Folders().FindPath({"Research"}, research) &&
      tree.Folders().FindPath({"Board"}, board)) {
    // The picture has to be taken between DragOver and EndDrag, while Research is still held over
    // Board.
    tree.BeginDrag(research);
    tree.DragOver(board);
    Settle();
    Save(GrabScreen(&host, 8), "host_view_drag.png");
    tree.EndDrag();
  }
}

const PageRegistration kHostViewPage("host_view", &HostViewShots);

}  // namespace
}  // namespace vaulder_app::gallery
