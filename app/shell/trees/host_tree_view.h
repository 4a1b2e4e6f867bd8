// The host view's left pane: the filters as a tree (the office with Users, Messages with the
// message filters, Documents with the document filters and then the document folders), and
// the registry of which objects belong to which filter: sorted ids per fixed filter and per
// folder, and per object the filters it is in. The areas fill and query it.
#ifndef APP_SHELL_TREES_HOST_TREE_VIEW_H
#define APP_SHELL_TREES_HOST_TREE_VIEW_H

#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/fixed_filters.h"
#include "app/shell/trees/folder_tree.h"
#include "app/shell/trees/host_tree_central.h"
#include "engine/base/rehash_map.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/path/tree_ctrl_model.h"

class COptions;
class QAction;
class QMenu;

namespace platform {
class ProfileSettings;
}

namespace vaulder_app {

class CHostTreeView : public QWidget {
 public:
  struct FilterInfo {
    int category = 0;
    QString name;
    TreeItem item = 0;
    std::vector<int64_t> ids;
    int image = -1;
    int selected_image = -1;
  };
  // Item data of the category items (office, Messages, Documents); folders carry 0.
  static constexpr qint64 kCategoryData = -1;
  // The walk order of the fixed filters.
  static const std::vector<uint32_t>& FilterOrder();
  // Hashes a joined, lower-cased path to 32 bits (replaced by tests to make collisions).
  using PathHash = std::function<uint32_t(const std::string&)>;
  static uint32_t DefaultPathHash(const std::string& text);

  explicit CHostTreeView(QWidget* parent = nullptr);
  ~CHostTreeView() override;

  // Image list, the folder tree bound to the control, fresh filter records.
  void Initialize(platform::ProfileSettings* settings);
  void SetCentral(HostTreeCentral* central) { central_ = central; }
  void SetPathHashForTesting(PathHash hash) { hash_ = std::move(hash); }

  vaulder_gui::TreeCtrlModel& Items() { return *model_; }
  QTreeView& Tree();
  CFolderTree& Folders() { return folders_; }
  TreeItem OfficeItem() const { return office_; }
  TreeItem MessagesItem() const { return messages_; }
  TreeItem DocumentsItem() const { return documents_; }
  TreeItem FilterItem(uint32_t filter_id) const;

  // Membership.
  void GetObjIDsInFilter(uint32_t filter_id, std::vector<int64_t>& ids, bool recursive) const;
  int GetNumObjIDsInFilter(uint32_t filter_id) const;
  void GetObjIDsInPath(const QStringList& path, std::vector<int64_t>& ids, bool recursive) const;
  bool IsObjIDInFilter(int64_t object_id, uint32_t filter_id) const;
  bool IsFilterAvailable(bool check_hidden, uint32_t filter_id) const;
  void AddFilterToObject(uint32_t filter_id, int64_t object_id);
  void AddObjIDtoFilter(uint32_t filter_id, int64_t object_id);
  void AddObjIDsToFilter(uint32_t filter_id, const std::vector<int64_t>& ids, bool folder);
  void RemoveObjIDfromFilter(uint32_t filter_id, int64_t object_id);
  void RemoveAllObjIDsfromFilter(uint32_t filter_id);
  void RemoveObjIDfromAllFilters(int64_t object_id, bool folders,
                                 const std::vector<uint32_t>* keep = nullptr);
  // The filters the object is in (empty when none).
  std::vector<uint32_t> GetObjectFilters(int64_t object_id) const;

  // Folders.
  uint32_t GetPathID(const QStringList& path) const;
  uint32_t AddFolder(const QStringList& path);
  // Puts the document into the folder and answers the folder's id; a path with no name or an
  // empty name (another member's header) puts it in no folder, logged, and answers 0.
  uint32_t AddPath(const QStringList& path, int64_t object_id, bool move);
  void RemoveEmptyFolder(uint32_t folder_id, bool upwards);
  void GetItemPath(TreeItem item, QStringList& path) const;
  void GetSelectedPath(QStringList& path) const;
  void GetChildFolderNames(const QStringList& path, QStringList& names) const;
  bool IsFolderSelected() const;
  int FolderCount() const { return folder_map_.GetCount(); }

  // Display.
  void UpdateObjectCounts();
  void UpdateFilters();
  void AddAllFilters();
  void ResetFilters();
  void ClearTree();
  // The session start's rebuild of the tree.
  void StartSession();
  void SetLockedByMeIcon(bool locked);
  void SetUnreadMessagesBold(bool bold);
  void SetUnreadDocumentsBold(bool bold);

  // Selection.
  void SetFilter(uint32_t filter_id);
  void SelectItemQuietly(TreeItem item);
  TreeItem SelectedItem() const;
  bool HasFocus() const;
  // The end of a folder label edit with the typed text (the label itself never changes).
  void OnEndLabelEdit(TreeItem item, const QString& text);

  // The folder context menu (menu resource 51, images of toolbar 9) for the item, opened at
  // `global`: only folder items get it; the chosen command goes to the main window. False when
  // no menu opened.
  bool ShowFolderMenu(TreeItem item, const QPoint& global);
  // Runs the menu modally and answers the chosen item (replaced by tests).
  std::function<QAction*(QMenu& menu, const QPoint& global)> exec_menu;
  // The menu resource's name (tests use a fixture menu).
  void SetFolderMenuResourceForTesting(const QString& name) { folder_menu_ = name; }

  // The width the tree needs to show its deepest filter names with counts in full.
  int PreferredWidth() const;

  // Dragging a folder: whether `target` may receive the dragged folder.
  bool IsValidDropTarget(TreeItem dragged, TreeItem target) const;
  bool IsAncestorItem(TreeItem ancestor, TreeItem item) const;
  bool IsDragging() const { return dragging_ != 0; }
  TreeItem DraggedItem() const { return dragging_; }
  TreeItem DropHighlight() const { return drop_highlight_; }
  // The drag's steps (the control's mouse handlers call these).
  void BeginDrag(TreeItem item);
  // The cursor at `point` (viewport coordinates): near the top or bottom edge the tree scrolls
  // one line, then DragOver the item there. Beyond this program's windows the tree's drag ends
  // and the folder goes to the desktop's drag (HostTreeCentral::DragFolderToDesktop).
  void DragMove(const QPoint& point);
  void DragOver(TreeItem target);
  void Drop(TreeItem target);
  void EndDrag();
  // While a drag rests over a collapsed item with children, its drop highlight expands after a
  // second (OnExpandTimer).
  const QTimer& ExpandTimer() const { return expand_timer_; }
  void OnExpandTimer();

 private:
  class Control;
  class LabelDelegate;
  friend class Control;

  const FilterInfo& Info(uint32_t filter_id, const char* method) const;
  FilterInfo& Info(uint32_t filter_id, const char* method);
  bool IsHidden(uint32_t filter_id) const;
  bool IsCategoryItem(TreeItem item) const;
  TreeItem CategoryItem(int category) const;
  TreeItem GetFilterInsertPosition() const;
  TreeItem InsertFilterItem(uint32_t filter_id, FilterInfo& info, TreeItem after);
  // Whether the folder node's path is the one the first `count` keys (FolderNameKey of each
  // name) give.
  bool PathMatchesNode(const std::vector<std::string>& keys, size_t count,
                       const FolderTreeNode& node) const;
  // GetPathID of the path the first `count` keys give.
  uint32_t PathIdOfKeys(const std::vector<std::string>& keys, size_t count) const;
  // AddFolder of the first `count` names of `path`, whose keys are `keys`.
  uint32_t AddFolders(const QStringList& path, const std::vector<std::string>& keys, size_t count);
  void OnCurrentChanged(TreeItem item);
  void Expand(TreeItem item);
  void WriteExpanded(const char* entry, TreeItem item);

  vaulder_gui::TreeCtrlModel* model_;  // owned through the Qt parent
  Control* tree_;                      // owned through the Qt parent
  CFolderTree folders_;
  vaulder_gui::VaulderImageList images_;
  CRehashMap<uint32_t, FilterInfo> filters_;
  CRehashMap<uint32_t, FolderTreeNode*> folder_map_;
  CRehashMap<int64_t, std::vector<uint32_t>> object_filters_;
  TreeItem office_ = 0;
  TreeItem messages_ = 0;
  TreeItem documents_ = 0;
  HostTreeCentral* central_ = nullptr;
  platform::ProfileSettings* settings_ = nullptr;
  PathHash hash_ = DefaultPathHash;
  bool quiet_selection_ = false;
  TreeItem dragging_ = 0;
  TreeItem drop_highlight_ = 0;
  QTimer expand_timer_;
  QString folder_menu_ = QStringLiteral("51");
};

}  // namespace vaulder_app

#endif  // APP_SHELL_TREES_HOST_TREE_VIEW_H
