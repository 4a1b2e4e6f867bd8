/*
 * Shows the filters and document folders of a session in one tree, and keeps track of which object
 * is in which filter. Membership is stored in both directions: object_filters_ lists the filters
 * of an object, while a FilterInfo or a folder node holds the sorted object ids. Folder ids are
 * hashed from the path and lead through folder_map_ to nodes owned by folders_, so a node and its
 * map entry have to go together. Item data tells items apart: 0 is a folder, kCategoryData a
 * category, anything else a filter id. User choices, renames and drops go to central_ as requests;
 * quiet_selection_ keeps the view's own selection changes from being reported.
 */
#include "app/shell/trees/host_tree_view.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/lower_case.h"
#include "engine/base/sorted_array.h"
#include "gui_components/menus/zr_menu.h"
#include "gui_components/path/folder_name_validator.h"
#include "platform/profile_settings.h"

namespace vaulder_app {

using vaulder_gui::kTreeRoot;
using vaulder_gui::TreeCtrlModel;
using vaulder_gui::VaulderImageList;

namespace {

constexpr char kSettingsSection[] = "Main Window Settings";
// A path hash is reduced modulo this span, giving 0 to 4294966194, and then moved up by
// kFirstFolderFilter, which keeps folder ids apart from the fixed filter ids below it.
constexpr uint32_t kFolderIdSpan = 4294966195u;  // 2^32 - 1101

// Categories 0 and 1 both sit directly below the office item, 2 below Messages and 3 below
// Documents; see CategoryItem.
struct FixedFilterRow {
  uint32_t id;
  int category;
  const char* name;
  int image;  // -1: never shown
};
// The row order matters: FilterOrder takes it over, and AddAllFilters and UpdateFilters place the
// items by it.
constexpr FixedFilterRow kFixedFilters[] = {
    {kFilterUsers, 0, "Users", 17},
    {kFilterBackupJobs, 1, "Backup Jobs", 20},
    {kFilterMessageInbox, 2, "Message Inbox", 11},
    {kFilterSentMessages, 2, "Sent Messages", 12},
    {kFilterFlaggedMessages, 2, "Flagged Messages", 25},
    {kFilterSearchMessages, 2, "Search Messages", 24},
    {kFilterDeletedMessages, 2, "Deleted Messages", 16},
    {kFilterUnreadMessages, 2, "Unread Messages", -1},
    {kFilterDownloadMessages, 2, "Download Messages", -1},
    {kFilterRecentDocuments, 3, "Recent Documents", 4},
    {kFilterUnreadDocuments, 3, "Unread Documents", 14},
    {kFilterLockedByMe, 3, "Locked By Me", 10},
    {kFilterFlaggedDocuments, 3, "Flagged Documents", 13},
    {kFilterIncompleteTasks, 3, "Incomplete Tasks", 8},
    {kFilterTransferDocuments, 3, "Transfer Documents", 19},
    {kFilterDownloadDocuments, 3, "Download Documents", 18},
    {kFilterSearchDocuments, 3, "Search Documents", 6},
    {kFilterAllDocuments, 3, "All Documents", 5},
    {kFilterDeletedDocuments, 3, "Deleted Documents", 15},
    {kFilterTrulyUnreadDocuments, 3, "Truly Unread Documents", -1},
};

constexpr int kImageOffice = 2;
constexpr int kImageMessages = 22;
constexpr int kImageDocuments = 23;
constexpr int kImageLockedHolding = 9;
constexpr int kMainToolbar = 9;
constexpr int kExpandDelayMs = 1000;

// These are the rows with image -1 in kFixedFilters. PreferredWidth goes by the image and the
// other methods by this function, so the two have to agree.
bool IsNeverShown(uint32_t id) {
  return id == kFilterUnreadMessages || id == kFilterDownloadMessages ||
         id == kFilterTrulyUnreadDocuments;
}

// The filter images as the program's own icon strip draws them.
constexpr std::pair<int, int> kIconOfImage[] = {
    {0, VaulderImageList::kIconFolder},
    {1, VaulderImageList::kIconFolderOpen},
    {kImageOffice, VaulderImageList::kIconKey},
    {4, VaulderImageList::kIconDocument},
    {5, VaulderImageList::kIconDocument},
    {6, VaulderImageList::kIconDocument},
    {8, VaulderImageList::kIconWarning},
    {kImageLockedHolding, VaulderImageList::kIconDocumentLocked},
    {10, VaulderImageList::kIconCheckedOut},
    {11, VaulderImageList::kIconMessage},
    {12, VaulderImageList::kIconMessage},
    {13, VaulderImageList::kIconFlag},
    {14, VaulderImageList::kIconMessageUnread},
    {15, VaulderImageList::kIconDocument},
    {16, VaulderImageList::kIconMessage},
    {17, VaulderImageList::kIconUser},
    {18, VaulderImageList::kIconDocument},
    {19, VaulderImageList::kIconDocument},
    {20, VaulderImageList::kIconBackupJob},
    {kImageMessages, VaulderImageList::kIconChat},
    {kImageDocuments, VaulderImageList::kIconDocumentsRoot},
    {24, VaulderImageList::kIconMessage},
    {25, VaulderImageList::kIconFlag},
};

// An image without an entry gives -1, as the filters that are never shown do.
int IconOf(int image) {
  for (const auto& [from, icon] : kIconOfImage) {
    if (from == image) return icon;
  }
  return -1;
}

// __LINE__ is a line of this function whoever calls it, so the method text is what identifies the
// caller.
[[noreturn]] void Broken(const char* method) {
  vaulder::FatalErrorText(__FILE__, method, __LINE__, "HostTreeView");
}

// Fixed filters lie below kFirstFolderFilter. The split decides whether an id is looked up in
// filters_ or in folder_map_.
bool IsFolderId(uint32_t id) { return id >= kFirstFolderFilter; }

// Answers 0 for a parent without children.
TreeItem LastChild(const TreeCtrlModel& model, TreeItem parent) {
  TreeItem last = 0;
  for (TreeItem child = model.GetChildItem(parent); child != 0;
       child = model.GetNextSiblingItem(child)) {
    last = child;
  }
  return last;
}

}  // namespace

// The tree control: keys that would land on a category item skip it; a category cannot be
// collapsed; while a folder is dragged every key is swallowed and Escape ends the drag.
class CHostTreeView::Control final : public QTreeView {
 public:
  explicit Control(CHostTreeView* view) : QTreeView(view), view_(view) {}

 protected:
  // Qt picks the next row first, and a landing on a category is then corrected. Down from Backup
  // Jobs meets Messages and goes on to its first filter. Up from the first document filter meets
  // Documents and goes to the last child of Messages.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const QModelIndex next = QTreeView::moveCursor(action, modifiers);
    TreeCtrlModel& items = view_->Items();
    const TreeItem item = items.ItemOf(next);
    if (!view_->IsCategoryItem(item)) return next;
    if (action == MoveDown) {
      const TreeItem child = items.GetChildItem(item);
      // A category whose filters are hidden has no row to go to, so the cursor stays.
      return child != 0 ? items.IndexOf(child) : currentIndex();
    }
    if (action == MoveUp) {
      // The category's previous sibling: its last child, or itself without children.
      const TreeItem parent = items.GetParentItem(item);
      TreeItem previous = 0;
      for (TreeItem sibling = items.GetChildItem(parent == 0 ? kTreeRoot : parent);
           sibling != 0 && sibling != item; sibling = items.GetNextSiblingItem(sibling)) {
        previous = sibling;
      }
      // Above the first office filter there is just the office itself, which cannot be selected.
      if (previous == 0 || previous == view_->OfficeItem()) return currentIndex();
      // The previous sibling may be a plain filter: Up from the first message filter meets
      // Messages, whose previous sibling is Backup Jobs, a leaf that is chosen itself.
      const TreeItem last = LastChild(items, previous);
      return items.IndexOf(last != 0 ? last : previous);
    }
    // Other moves, such as Home or paging, that end on a category leave the cursor in place.
    return currentIndex();
  }
  // The drop target shows as selected while a folder is dragged over it.
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
    // The selected look is set on a copy of the style option. The selection model does not change,
    // so hovering over a folder does not set a filter.
    QStyleOptionViewItem row = option;
    if (view_->DropHighlight() != 0 && view_->Items().ItemOf(index) == view_->DropHighlight()) {
      row.state |= QStyle::State_Selected;
    }
    QTreeView::drawRow(painter, row, index);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (view_->IsDragging()) {
      if (event->key() == Qt::Key_Escape) view_->EndDrag();
      event->accept();
      return;
    }
    QTreeView::keyPressEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A press on a category stops here. Passed on to Qt it would make the category the current
    // item.
    const TreeItem item = view_->Items().ItemOf(indexAt(event->position().toPoint()));
    if (view_->IsCategoryItem(item)) {
      event->accept();
      return;
    }
    QTreeView::mousePressEvent(event);
    // Item data 0 means a folder, so filters never become a press item and cannot be dragged.
    if (event->button() == Qt::LeftButton && item != 0 && view_->Items().GetItemData(item) == 0) {
      press_item_ = item;
      press_point_ = event->position().toPoint();
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint point = event->position().toPoint();
    // The drag begins at a combined distance of 4 pixels: from (10, 10), a move to (12, 12) counts
    // 4 and starts it, while (12, 11) counts 3 and does not.
    if (!view_->IsDragging() && press_item_ != 0 && (event->buttons() & Qt::LeftButton) &&
        (point - press_point_).manhattanLength() >= 4) {
      view_->BeginDrag(press_item_);
    }
    // Asked again because BeginDrag may just have started a drag, or refused one; the same event
    // then already moves it.
    if (view_->IsDragging()) {
      view_->DragMove(point);
      return;
    }
    QTreeView::mouseMoveEvent(event);
  }
  // From the keyboard the selected item's menu opens over the item (or, scrolled away, at the
  // indent half-way down); from the mouse the item under the cursor is selected first.
  void contextMenuEvent(QContextMenuEvent* event) override {
    TreeCtrlModel& items = view_->Items();
    TreeItem item = 0;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Keyboard) {
      item = view_->SelectedItem();
      const QRect rect = visualRect(items.IndexOf(item));
      const int half = rect.height() / 2;
      // With a row at left 40, top 100 and height 20 the menu opens at (50, 110). Without a
      // selection the rectangle is empty, which takes the other branch.
      at = viewport()->rect().intersects(rect) ? QPoint(rect.left() + half, rect.top() + half)
                                               : QPoint(indentation(), viewport()->height() / 2);
    } else {
      at = event->pos();
      item = items.ItemOf(indexAt(at));
      if (item == 0) {
        QTreeView::contextMenuEvent(event);
        return;
      }
      // Selecting reports the folder to central_ before the menu opens, so a menu command meets
      // the folder that was clicked.
      if (!view_->IsCategoryItem(item)) setCurrentIndex(items.IndexOf(item));
    }
    if (view_->ShowFolderMenu(item, viewport()->mapToGlobal(at))) event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Cleared on each release, so a later move cannot start a drag from an old press.
    press_item_ = 0;
    if (view_->IsDragging()) {
      view_->Drop(view_->Items().ItemOf(indexAt(event->position().toPoint())));
      return;
    }
    QTreeView::mouseReleaseEvent(event);
  }

 private:
  CHostTreeView* view_;
  TreeItem press_item_ = 0;
  QPoint press_point_;
};

// Label edits end in a rename request, never in a changed label.
class CHostTreeView::LabelDelegate final : public QStyledItemDelegate {
 public:
  explicit LabelDelegate(CHostTreeView* view) : QStyledItemDelegate(view), view_(view) {}
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      view_->OnEndLabelEdit(view_->Items().ItemOf(index), line->text());
    }
  }

 private:
  CHostTreeView* view_;
};

// Built once, on first use, from the table; the reference stays good for the rest of the program.
const std::vector<uint32_t>& CHostTreeView::FilterOrder() {
  static const std::vector<uint32_t> order = [] {
    std::vector<uint32_t> ids;
    for (const FixedFilterRow& row : kFixedFilters) ids.push_back(row.id);
    return ids;
  }();
  return order;
}

// Multiplies by 33 and adds each byte, wrapping at 32 bits: "ab" gives 97 * 33 + 98 = 3299. The
// int8_t cast makes bytes from 0x80 up negative on every platform, so the result does not depend
// on whether char is signed.
uint32_t CHostTreeView::DefaultPathHash(const std::string& text) {
  uint32_t h = 0;
  for (const char c : text) h = h * 33 + static_cast<uint32_t>(static_cast<int8_t>(c));
  return h;
}

// Builds an empty view: items appear with StartSession, after Initialize has filled the filter
// table.
CHostTreeView::CHostTreeView(QWidget* parent)
    : QWidget(parent),
      model_(new TreeCtrlModel(this)),
      tree_(new Control(this)),
      folders_(model_),
      images_(0) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  // Names are never cut off: the column is as wide as the widest name shown, and a tree
  // narrower than that scrolls sideways.
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->setItemDelegate(new LabelDelegate(this));
  tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setAllColumnsShowFocus(true);
  // Folders can be renamed in place; filters and categories carry other item data and are refused.
  model_->label_editable = [this](TreeItem item) {
    return item != 0 && item != kTreeRoot && model_->GetItemData(item) == 0;
  };
  // The selection model exists because setModel has already run. Setting another model would
  // replace it and lose this connection.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { OnCurrentChanged(model_->ItemOf(current)); });
  // A collapsed category is opened again at once, whatever collapsed it.
  connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (IsCategoryItem(model_->ItemOf(index))) tree_->expand(index);
  });
  setFocusProxy(tree_);
  // ShowFolderMenu opens its popup through this function. QMenu::exec blocks until the menu closes
  // and answers null when nothing was chosen.
  exec_menu = [](QMenu& menu, const QPoint& global) { return menu.exec(global); };
  // A single shot: each DragMove that finds a collapsed item starts the second anew.
  expand_timer_.setSingleShot(true);
  expand_timer_.setInterval(kExpandDelayMs);
  connect(&expand_timer_, &QTimer::timeout, this, [this] { OnExpandTimer(); });
}

CHostTreeView::~CHostTreeView() = default;

QTreeView& CHostTreeView::Tree() { return *tree_; }

// The settings pointer is kept for AddAllFilters and ClearTree, so it must live as long as they
// are called. Null is accepted: categories then start expanded and nothing is stored.
void CHostTreeView::Initialize(platform::ProfileSettings* settings) {
  settings_ = settings;
  model_->SetImageList(&images_);
  ResetFilters();
}

// For ids that have to be in the table. An unknown id, which includes any folder id, ends the
// program and names the calling method; FilterItem is the tolerant lookup.
const CHostTreeView::FilterInfo& CHostTreeView::Info(uint32_t filter_id, const char* method) const {
  const FilterInfo* info = filters_.Find(filter_id);
  if (info == nullptr) Broken(method);
  return *info;
}

CHostTreeView::FilterInfo& CHostTreeView::Info(uint32_t filter_id, const char* method) {
  // Dropping const is allowed here because this overload is called on a non-const view.
  return const_cast<FilterInfo&>(static_cast<const CHostTreeView*>(this)->Info(filter_id, method));
}

// Answers 0 for an unknown filter and for one that UpdateFilters has taken out of the tree.
TreeItem CHostTreeView::FilterItem(uint32_t filter_id) const {
  const FilterInfo* info = filters_.Find(filter_id);
  return info == nullptr ? 0 : info->item;
}

// Without a central interface or its options nothing counts as hidden.
bool CHostTreeView::IsHidden(uint32_t filter_id) const {
  const COptions* options = central_ != nullptr ? central_->GetFilterOptions() : nullptr;
  return options != nullptr && options->IsFilterHidden(filter_id);
}

bool CHostTreeView::IsCategoryItem(TreeItem item) const {
  return item != 0 && item != kTreeRoot && model_->GetItemData(item) == kCategoryData;
}

// ---- Membership ----

void CHostTreeView::GetObjIDsInFilter(uint32_t filter_id, std::vector<int64_t>& ids,
                                      bool recursive) const {
  if (filter_id == kFilterUsers) Broken("CHostTreeView::GetObjIDsInFilter");
  ids.clear();
  if (IsFolderId(filter_id)) {
    // A folder id without a node leaves the list empty, whereas an unknown fixed id stops the
    // program. `recursive` matters for folders alone.
    FolderTreeNode* const* node = folder_map_.Find(filter_id);
    if (node != nullptr) (*node)->GetObjIDs(ids, recursive);
    return;
  }
  ids = Info(filter_id, "CHostTreeView::GetObjIDsInFilter").ids;
}

// Takes fixed filters; a folder id is not in filters_ and ends in Broken.
int CHostTreeView::GetNumObjIDsInFilter(uint32_t filter_id) const {
  if (filter_id == kFilterUsers) Broken("CHostTreeView::GetNumObjIDsInFilter");
  return static_cast<int>(Info(filter_id, "CHostTreeView::GetNumObjIDsInFilter").ids.size());
}

void CHostTreeView::GetObjIDsInPath(const QStringList& path, std::vector<int64_t>& ids,
                                    bool recursive) const {
  // Cleared first, so a path that does not exist gives an empty list.
  ids.clear();
  TreeItem item = 0;
  FolderTreeNode* node = nullptr;
  if (folders_.FindPath(path, item, &node)) node->GetObjIDs(ids, recursive);
}

// Fixed filters are looked up on the object's side, folders on the node's side. The node is asked
// for its direct ids, so a document in A\B is not reported as being in A.
bool CHostTreeView::IsObjIDInFilter(int64_t object_id, uint32_t filter_id) const {
  if (!IsFolderId(filter_id)) {
    const std::vector<uint32_t>* list = object_filters_.Find(object_id);
    return list != nullptr && std::find(list->begin(), list->end(), filter_id) != list->end();
  }
  FolderTreeNode* const* node = folder_map_.Find(filter_id);
  int index = 0;
  return node != nullptr && vaulder::FindSortedId((*node)->ObjIDs(), object_id, &index);
}

bool CHostTreeView::IsFilterAvailable(bool check_hidden, uint32_t filter_id) const {
  // A filter hidden by the user fails here just when the caller asks for that check. A folder id
  // is available while folder_map_ knows it.
  if (check_hidden && IsHidden(filter_id)) return false;
  if ((filter_id >= 101 && filter_id <= 111) || (filter_id >= 201 && filter_id <= 207) ||
      filter_id == kFilterBackupJobs || filter_id == kFilterUsers) {
    return true;
  }
  return folder_map_.Find(filter_id) != nullptr;
}

// Answers a copy, which lets AddPath remove filters from the object while walking the result.
std::vector<uint32_t> CHostTreeView::GetObjectFilters(int64_t object_id) const {
  const std::vector<uint32_t>* list = object_filters_.Find(object_id);
  return list == nullptr ? std::vector<uint32_t>{} : *list;
}

// Updates the object's side alone and skips a filter already listed. The callers take care of the
// id list on the filter's side.
void CHostTreeView::AddFilterToObject(uint32_t filter_id, int64_t object_id) {
  if (filter_id == kFilterUsers) Broken("CHostTreeView::AddFilterToObject");
  std::vector<uint32_t>* list = object_filters_.Find(object_id);
  if (list == nullptr) {
    object_filters_.SetAt(object_id, {filter_id});
    return;
  }
  if (std::find(list->begin(), list->end(), filter_id) == list->end()) list->push_back(filter_id);
}

void CHostTreeView::AddObjIDtoFilter(uint32_t filter_id, int64_t object_id) {
  AddFilterToObject(filter_id, object_id);
  // For a folder the node already holds the id: AddPath puts it there before calling this.
  if (IsFolderId(filter_id)) return;
  vaulder::InsertSortedId(&Info(filter_id, "CHostTreeView::AddObjIDtoFilter").ids, object_id);
}

// Meant for many ids at once: they are appended and sorted a single time, so {30, 10} plus {20}
// becomes {10, 20, 30}. Duplicates are not removed, so the ids must be new to the filter. For a
// folder id with `folder` false, just the objects' lists change.
void CHostTreeView::AddObjIDsToFilter(uint32_t filter_id, const std::vector<int64_t>& ids,
                                      bool folder) {
  if (filter_id == kFilterUsers) Broken("CHostTreeView::AddObjIDsToFilter");
  for (const int64_t id : ids) AddFilterToObject(filter_id, id);
  std::vector<int64_t>* target = nullptr;
  if (!IsFolderId(filter_id)) {
    target = &Info(filter_id, "CHostTreeView::AddObjIDsToFilter").ids;
  } else if (folder) {
    FolderTreeNode** node = folder_map_.Find(filter_id);
    if (node == nullptr) Broken("CHostTreeView::AddObjIDsToFilter");
    target = &(*node)->MutableObjIDs();
  }
  if (target == nullptr) return;
  target->insert(target->end(), ids.begin(), ids.end());
  std::sort(target->begin(), target->end());
}

// Does nothing unless the object's list names the filter. Both sides are updated, and a folder
// that loses its last document is removed with its emptied parents.
void CHostTreeView::RemoveObjIDfromFilter(uint32_t filter_id, int64_t object_id) {
  if (filter_id == kFilterUsers) Broken("CHostTreeView::RemoveObjIDfromFilter");
  std::vector<uint32_t>* list = object_filters_.Find(object_id);
  if (list == nullptr) return;
  const auto at = std::find(list->begin(), list->end(), filter_id);
  if (at == list->end()) return;
  list->erase(at);
  // An object without filters keeps no entry; `list` must not be used after this.
  if (list->empty()) object_filters_.RemoveKey(object_id);
  if (IsFolderId(filter_id)) {
    FolderTreeNode** node = folder_map_.Find(filter_id);
    if (node == nullptr) return;
    vaulder::RemoveSortedId(&(*node)->MutableObjIDs(), object_id);
    // This may destroy the node, so the id is taken out of it first and `node` is not touched
    // again.
    RemoveEmptyFolder(filter_id, true);
    return;
  }
  vaulder::RemoveSortedId(&Info(filter_id, "CHostTreeView::RemoveObjIDfromFilter").ids, object_id);
}

void CHostTreeView::RemoveAllObjIDsfromFilter(uint32_t filter_id) {
  if (filter_id == kFilterUsers) Broken("CHostTreeView::RemoveAllObjIDsfromFilter");
  // A copy, because the loop removes entries from the very list it would otherwise be walking.
  const std::vector<int64_t> ids = Info(filter_id, "CHostTreeView::RemoveAllObjIDsfromFilter").ids;
  for (const int64_t id : ids) RemoveObjIDfromFilter(filter_id, id);
}

// Takes the object out of its filters except those in `keep`. With `folders` false the folder
// nodes are left as they are.
void CHostTreeView::RemoveObjIDfromAllFilters(int64_t object_id, bool folders,
                                              const std::vector<uint32_t>* keep) {
  std::vector<uint32_t>* found = object_filters_.Find(object_id);
  if (found == nullptr) return;
  // Folder removals below may reach other objects' lists but never this one's entry.
  std::vector<uint32_t> list = *found;
  bool kept = false;
  // Walking from the back keeps the positions still to be visited valid when an entry is erased.
  for (size_t i = list.size(); i-- > 0;) {
    const uint32_t filter_id = list[i];
    if (keep != nullptr && std::find(keep->begin(), keep->end(), filter_id) != keep->end()) {
      kept = true;
      continue;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    if (IsFolderId(filter_id)) {
      if (!folders) continue;
      FolderTreeNode** node = folder_map_.Find(filter_id);
      if (node == nullptr) continue;
      vaulder::RemoveSortedId(&(*node)->MutableObjIDs(), object_id);
      // The shortened list is stored before the folder goes. Deleting its tree item can move the
      // current item, and OnCurrentChanged then calls central_, which may ask for this object's
      // filters.
      object_filters_.SetAt(object_id, list);
      RemoveEmptyFolder(filter_id, true);
      continue;
    }
    if (filter_id == kFilterUsers) Broken("CHostTreeView::RemoveObjIDfromAllFilters");
    vaulder::RemoveSortedId(&Info(filter_id, "CHostTreeView::RemoveObjIDfromAllFilters").ids,
                            object_id);
  }
  // At least one kept filter means the object still needs its entry.
  if (kept) {
    object_filters_.SetAt(object_id, list);
  } else {
    object_filters_.RemoveKey(object_id);
  }
}

// ---- Folders ----

bool CHostTreeView::PathMatchesNode(const std::vector<std::string>& keys, size_t count,
                                    const FolderTreeNode& node) const {
  // The node holds its own name's key; the names above it are its items' ancestors.
  if (count == 0 || node.Item() == 0 || node.Key() != keys[count - 1]) return false;
  // Compares the remaining names from the last upwards while climbing the items. For {A, B} the
  // index starts at 0, matches A and ends at -1. A deeper node such as X\A\B runs out of names too
  // early, and a top-level B leaves the index at 0; both are refused. The type is signed because a
  // one-name path starts at -1.
  auto index = static_cast<std::ptrdiff_t>(count) - 2;
  TreeItem item = model_->GetParentItem(node.Item());
  while (item != 0 && item != kTreeRoot && item != documents_ && item != office_) {
    if (index < 0 || FolderNameKey(model_->GetItemText(item)) != keys[static_cast<size_t>(index)]) {
      return false;
    }
    --index;
    item = model_->GetParentItem(item);
  }
  return index < 0;
}

// Finds the id of a path by open addressing: it starts at the hash and steps on until an id is
// free or belongs to this very path. {"A", "B"} is hashed as a\b, which DefaultPathHash turns into
// 108767, so the search starts at kFirstFolderFilter + 108767. The answer may be a free id, so the
// caller has to check folder_map_ to learn whether the folder exists.
uint32_t CHostTreeView::PathIdOfKeys(const std::vector<std::string>& keys, size_t count) const {
  // The names' keys joined by backslashes: the lower-cased path's UTF-8 bytes.
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += '\\';
    text += keys[i];
  }
  const uint32_t start = hash_(text) % kFolderIdSpan + kFirstFolderFilter;
  uint32_t id = start;
  for (;;) {
    FolderTreeNode* const* node = folder_map_.Find(id);
    if (node == nullptr || PathMatchesNode(keys, count, **node)) return id;
    // After the largest 32-bit value the search goes on at the first folder id, so it never enters
    // the fixed filters' range.
    id = id == 0xFFFFFFFFu ? kFirstFolderFilter : id + 1;
    // Back at the start means that all ids were tried and taken.
    if (id == start) Broken("CHostTreeView::GetPathID");
  }
}

uint32_t CHostTreeView::GetPathID(const QStringList& path) const {
  const std::vector<std::string> keys = FolderNameKeys(path);
  return PathIdOfKeys(keys, keys.size());
}

// Gives each level its own id: {"A", "B", "C"} with count 3 registers A, A\B and A\B\C, and levels
// already known are just looked up. Answers the id of the last level, or 0 for count 0.
uint32_t CHostTreeView::AddFolders(const QStringList& path, const std::vector<std::string>& keys,
                                   size_t count) {
  uint32_t id = 0;
  for (size_t length = 1; length <= count; ++length) {
    id = PathIdOfKeys(keys, length);
    if (folder_map_.Find(id) == nullptr) {
      FolderTreeNode* node = nullptr;
      folders_.AddPath(path.mid(0, static_cast<qsizetype>(length)), nullptr, &node);
      // Registered before the next round, since PathIdOfKeys sees a taken id through the map
      // alone.
      folder_map_.SetAt(id, node);
    }
  }
  return id;
}

uint32_t CHostTreeView::AddFolder(const QStringList& path) {
  const std::vector<std::string> keys = FolderNameKeys(path);
  return AddFolders(path, keys, keys.size());
}

// Puts a document into the folder at `path`, creating what is missing, and answers the folder's
// id, or 0 when the path is refused. With `move` the document first leaves the folders it is in.
uint32_t CHostTreeView::AddPath(const QStringList& path, int64_t object_id, bool move) {
  if (path.isEmpty() ||
      std::any_of(path.begin(), path.end(), [](const QString& name) { return name.isEmpty(); })) {
    vaulder::WriteLogLine(
        "A document whose folder path is empty or holds an empty name is in "
        "no folder (id " +
        std::to_string(object_id) + ")");
    return 0;
  }
  if (move) {
    // This can delete emptied folders, even parents of the new path, so it runs before any id is
    // computed or folder created.
    for (const uint32_t filter_id : GetObjectFilters(object_id)) {
      if (IsFolderId(filter_id)) RemoveObjIDfromFilter(filter_id, object_id);
    }
  }
  // The session fills the tree a document at a time, most of them into folders that
  // exist: the names are converted once for every lookup below.
  const std::vector<std::string> keys = FolderNameKeys(path);
  // Registers the parents alone; the last folder is created below, together with its document id.
  AddFolders(path, keys, keys.size() - 1);
  const uint32_t id = PathIdOfKeys(keys, keys.size());
  FolderTreeNode* node = nullptr;
  folders_.AddPath(path, keys, &object_id, &node);
  // For a folder that already exists this stores the same node again.
  folder_map_.SetAt(id, node);
  // The node has the id by now; this adds the folder to the object's list.
  AddObjIDtoFilter(id, object_id);
  return id;
}

// Removes a folder whose whole subtree holds no document, subfolders first. With `upwards` it goes
// on to the parent, which stays if it still has documents. The folder and its subfolders must all
// be in folder_map_, or the program stops.
void CHostTreeView::RemoveEmptyFolder(uint32_t folder_id, bool upwards) {
  FolderTreeNode** found = folder_map_.Find(folder_id);
  if (found == nullptr) Broken("CHostTreeView::RemoveEmptyFolder");
  FolderTreeNode* node = *found;
  if (node->CountObjIDs(true) != 0) return;
  QStringList path;
  // The path is read from the tree items, so this must happen before RemoveNode deletes them.
  GetItemPath(node->Item(), path);
  // The names are copied because each nested call takes a child out of node->Children().
  std::vector<QString> children;
  for (const auto& child : node->Children()) children.push_back(child->Name());
  for (const QString& name : children) {
    QStringList child_path = path;
    child_path.append(name);
    // Not upwards: the nested call would otherwise climb back to the folder being removed here.
    RemoveEmptyFolder(GetPathID(child_path), false);
  }
  // RemoveNode stops the program when subfolders are left, so the loop above has to come first.
  // `node` dangles from here on.
  folders_.RemoveNode(path);
  folder_map_.RemoveKey(folder_id);
  // If A\B held the last document below A, B goes first and then A. A one-name path ends the
  // climb.
  if (upwards && path.size() > 1) RemoveEmptyFolder(GetPathID(path.mid(0, path.size() - 1)), true);
}

// Climbs from the item to the Documents item and puts each text in front, so B below A gives {"A",
// "B"}. Filters and categories give an empty path. The texts serve as folder names because
// UpdateObjectCounts adds counts to filters alone.
void CHostTreeView::GetItemPath(TreeItem item, QStringList& path) const {
  path.clear();
  if (item == 0 || item == kTreeRoot || model_->GetItemData(item) != 0) return;
  while (item != 0 && item != kTreeRoot && item != office_ && item != documents_) {
    path.prepend(model_->GetItemText(item));
    item = model_->GetParentItem(item);
  }
}

TreeItem CHostTreeView::SelectedItem() const { return model_->ItemOf(tree_->currentIndex()); }

void CHostTreeView::GetSelectedPath(QStringList& path) const { GetItemPath(SelectedItem(), path); }

void CHostTreeView::GetChildFolderNames(const QStringList& path, QStringList& names) const {
  names.clear();
  TreeItem item = 0;
  // An unknown folder, or one without a tree item, gives an empty list.
  if (!folders_.FindPath(path, item) || item == 0) return;
  for (TreeItem child = model_->GetChildItem(item); child != 0;
       child = model_->GetNextSiblingItem(child)) {
    names.append(model_->GetItemText(child));
  }
}

bool CHostTreeView::IsFolderSelected() const {
  const TreeItem item = SelectedItem();
  return item != 0 && item != kTreeRoot && model_->GetItemData(item) == 0;
}

// ---- Display ----

void CHostTreeView::ResetFilters() {
  // Forgets memberships and replaces the table entries, ids and item handles included. The tree
  // items themselves are not deleted here, so ClearTree and StartSession also empty or rebuild the
  // tree.
  object_filters_.RemoveAll();
  for (const FixedFilterRow& row : kFixedFilters) {
    FilterInfo info;
    info.category = row.category;
    info.name = QString::fromUtf8(row.name);
    info.image = row.image;
    info.selected_image = row.image;
    filters_.SetAt(row.id, info);
  }
}

// Answers 0 for an unknown category, and between sessions, when the category items are gone.
TreeItem CHostTreeView::CategoryItem(int category) const {
  switch (category) {
    case 0:
    case 1:
      return office_;
    case 2:
      return messages_;
    case 3:
      return documents_;
    default:
      return 0;
  }
}

// The filter id becomes the item data, which OnCurrentChanged later reads to learn what was
// chosen.
TreeItem CHostTreeView::InsertFilterItem(uint32_t filter_id, FilterInfo& info, TreeItem after) {
  const TreeItem parent = CategoryItem(info.category);
  TreeItem item = model_->InsertItemAfter(parent, after, info.name, IconOf(info.image));
  // When the model refuses the position, the filter is still inserted, without one.
  if (item == 0) item = model_->InsertItem(parent, info.name, IconOf(info.image));
  model_->SetItemData(item, filter_id);
  info.item = item;
  return item;
}

// Rebuilds the tree from nothing: old items go, then the office, its two categories and the
// filters. Filters the user has hidden are inserted as well; UpdateFilters takes them out
// afterwards.
void CHostTreeView::AddAllFilters() {
  while (const TreeItem top = model_->GetChildItem(kTreeRoot)) model_->DeleteItem(top);
  office_ = model_->InsertItem(kTreeRoot, "Vaulder Office", IconOf(kImageOffice));
  messages_ = model_->InsertItem(office_, "Messages", IconOf(kImageMessages));
  documents_ = model_->InsertItem(office_, "Documents", IconOf(kImageDocuments));
  for (const TreeItem item : {office_, messages_, documents_}) {
    model_->SetItemData(item, kCategoryData);
  }
  // The office's own filters (Users, Backup Jobs) go before Messages and Documents in their
  // order; the others are appended to their category.
  TreeItem office_after = TreeCtrlModel::kTreeFirst;
  // Chaining office_after through the loop keeps the office filters in table order ahead of
  // Messages, while the other filters go behind their category's last child.
  for (const uint32_t id : FilterOrder()) {
    if (IsNeverShown(id)) continue;
    FilterInfo& info = Info(id, "CHostTreeView::AddAllFilters");
    if (CategoryItem(info.category) == office_) {
      office_after = InsertFilterItem(id, info, office_after);
    } else {
      InsertFilterItem(id, info, LastChild(*model_, CategoryItem(info.category)));
    }
  }
  // From now on folders go below Documents, behind the filters just inserted.
  folders_.AttachToTreeItem(documents_);
  tree_->expand(model_->IndexOf(office_));
  // A missing setting counts as expanded; any stored text other than "true" does not.
  const auto expanded = [this](const char* entry) {
    const std::optional<std::string> value =
        settings_ != nullptr ? settings_->GetProfileString(kSettingsSection, entry) : std::nullopt;
    return value.value_or("true") == "true";
  };
  if (expanded("Messages Expanded")) tree_->expand(model_->IndexOf(messages_));
  if (expanded("Documents Expanded")) tree_->expand(model_->IndexOf(documents_));
}

// Filters stand before folders below Documents, so the walk ends at the first item with data 0.
// Without any filter the answer is kTreeFirst.
TreeItem CHostTreeView::GetFilterInsertPosition() const {
  TreeItem last = TreeCtrlModel::kTreeFirst;
  for (TreeItem child = model_->GetChildItem(documents_); child != 0;
       child = model_->GetNextSiblingItem(child)) {
    if (model_->GetItemData(child) == 0) break;
    last = child;
  }
  return last;
}

// Brings the shown filters in line with the options: hidden ones lose their item but keep their
// ids, and others get an item if they lack one.
void CHostTreeView::UpdateFilters() {
  for (const uint32_t id : FilterOrder()) {
    if (IsNeverShown(id)) continue;
    FilterInfo& info = Info(id, "CHostTreeView::UpdateFilters");
    if (IsHidden(id)) {
      if (info.item != 0) model_->DeleteItem(info.item);
      // Zeroed at once, so that later calls do not use the deleted item.
      info.item = 0;
      continue;
    }
    if (info.item != 0) continue;
    // The shown filters keep the walk order among their category's items.
    TreeItem after = TreeCtrlModel::kTreeFirst;
    if (info.category == 3) {
      after = GetFilterInsertPosition();
      // The last shown filter before this one in walk order wins. When Locked By Me returns while
      // Recent and Unread Documents are shown, it goes behind Unread Documents.
      for (const uint32_t other : FilterOrder()) {
        if (other == id) break;
        const FilterInfo* before = filters_.Find(other);
        if (before != nullptr && before->category == 3 && before->item != 0) after = before->item;
      }
    } else {
      // The office's own filters share their parent: Backup Jobs comes back after Users.
      const TreeItem parent = CategoryItem(info.category);
      for (const uint32_t other : FilterOrder()) {
        if (other == id) break;
        const FilterInfo* before = filters_.Find(other);
        // Parent items are compared, not categories: Users and Backup Jobs have different
        // categories but the same parent.
        if (before != nullptr && CategoryItem(before->category) == parent && before->item != 0) {
          after = before->item;
        }
      }
    }
    InsertFilterItem(id, info, after);
  }
  // Comes last because new items carry the plain name without a count.
  UpdateObjectCounts();
}

// With counts on, a filter holding three ids reads "Recent Documents (3)"; with counts off the
// plain name returns.
void CHostTreeView::UpdateObjectCounts() {
  const COptions* options = central_ != nullptr ? central_->GetFilterOptions() : nullptr;
  const bool counts = options != nullptr && options->ShowFilterCounts;
  for (const uint32_t id : FilterOrder()) {
    // Users holds no object ids: the membership methods refuse it.
    if (id == kFilterUsers) continue;
    const FilterInfo& info = Info(id, "CHostTreeView::UpdateObjectCounts");
    if (info.item == 0) continue;
    const QString text =
        counts ? QStringLiteral("%1 (%2)").arg(info.name).arg(info.ids.size()) : info.name;
    // Written when it differs, so unchanged labels cause no model update.
    if (model_->GetItemText(info.item) != text) model_->SetItemText(info.item, text);
  }
}

void CHostTreeView::WriteExpanded(const char* entry, TreeItem item) {
  // Without an item there is no state to read, and the stored value stays.
  if (settings_ == nullptr || item == 0) return;
  const bool expanded = tree_->isExpanded(model_->IndexOf(item));
  (void)settings_->WriteProfileString(kSettingsSection, entry, expanded ? "true" : "false");
}

// Ends a session. The expansion states are written while the items still exist, and the folder map
// is emptied together with the nodes it points to.
void CHostTreeView::ClearTree() {
  ResetFilters();
  folders_.RemoveAll();
  folder_map_.RemoveAll();
  WriteExpanded("Messages Expanded", messages_);
  WriteExpanded("Documents Expanded", documents_);
  // Deleting items moves the current item, which would otherwise be reported to central_ as the
  // user's choice.
  quiet_selection_ = true;
  while (const TreeItem top = model_->GetChildItem(kTreeRoot)) model_->DeleteItem(top);
  quiet_selection_ = false;
  office_ = messages_ = documents_ = 0;
  // The Documents item is gone, so the folder tree must not keep its handle.
  folders_.AttachToTreeItem(kTreeRoot);
}

// Clears the data before building the items, so nothing from an earlier session remains.
// UpdateFilters then removes hidden filters and sets the counts.
void CHostTreeView::StartSession() {
  ResetFilters();
  folders_.RemoveAll();
  folder_map_.RemoveAll();
  quiet_selection_ = true;
  AddAllFilters();
  UpdateFilters();
  quiet_selection_ = false;
}

void CHostTreeView::SetLockedByMeIcon(bool locked) {
  FilterInfo& info = Info(kFilterLockedByMe, "CHostTreeView::SetLockedByMeIcon");
  // The table's image is not changed, so releasing the lock finds the normal one again.
  const int image = locked ? kImageLockedHolding : info.image;
  if (info.item != 0 && model_->GetItemImage(info.item) != IconOf(image)) {
    model_->SetItemImage(info.item, IconOf(image));
  }
}

void CHostTreeView::SetUnreadMessagesBold(bool bold) {
  model_->SetItemBold(messages_, bold);
  model_->SetItemBold(FilterItem(kFilterMessageInbox), bold);
}

void CHostTreeView::SetUnreadDocumentsBold(bool bold) {
  model_->SetItemBold(documents_, bold);
  model_->SetItemBold(FilterItem(kFilterUnreadDocuments), bold);
}

// ---- Selection ----

void CHostTreeView::Expand(TreeItem item) {
  if (item != 0) tree_->expand(model_->IndexOf(item));
}

// Moves the selection without telling central_. The flag ends as false instead of being restored,
// so calling this inside another quiet stretch would end that stretch early.
void CHostTreeView::SelectItemQuietly(TreeItem item) {
  quiet_selection_ = true;
  if (item == 0) {
    // The current item and the selection are separate in Qt, so both are cleared.
    tree_->selectionModel()->clearCurrentIndex();
    tree_->selectionModel()->clearSelection();
  } else {
    tree_->setCurrentIndex(model_->IndexOf(item));
  }
  quiet_selection_ = false;
}

// Makes the tree show a filter chosen elsewhere. 0 stands for the central's current filter, and a
// hidden filter leaves the selection as it is.
void CHostTreeView::SetFilter(uint32_t filter_id) {
  if (filter_id == 0 && central_ != nullptr) filter_id = central_->GetCurrentFilter();
  if (IsHidden(filter_id)) return;
  if (IsNeverShown(filter_id)) Broken("CHostTreeView::SetFilter");
  if (const FilterInfo* info = filters_.Find(filter_id)) {
    SelectItemQuietly(info->item);
    Expand(office_);
    Expand(CategoryItem(info->category));
    return;
  }
  if (IsFolderId(filter_id)) {
    // A folder id without a node keeps a selected folder; from anything else the selection falls
    // back to Recent Documents. That id is in filters_, so the nested call does not come back
    // here.
    if (FolderTreeNode* const* node = folder_map_.Find(filter_id)) {
      SelectItemQuietly((*node)->Item());
    } else if (!IsFolderSelected()) {
      SetFilter(kFilterRecentDocuments);
    }
    Expand(office_);
    Expand(documents_);
    return;
  }
  // Reached by ids that are neither in filters_ nor folder ids, such as a 0 the central did not
  // replace.
  const bool messages = central_ != nullptr && central_->GetActiveType() == 2;
  SelectItemQuietly(FilterItem(messages ? kFilterMessageInbox : kFilterRecentDocuments));
  Expand(messages ? messages_ : documents_);
  Expand(office_);
}

// Turns a selection into a filter request. Scrolling happens for quiet changes too, so an item
// selected by the program comes into view.
void CHostTreeView::OnCurrentChanged(TreeItem item) {
  if (item == 0) return;
  tree_->scrollTo(model_->IndexOf(item));
  if (quiet_selection_ || central_ == nullptr) return;
  const qint64 data = model_->GetItemData(item);
  if (data == kCategoryData) return;
  if (data != 0) {
    central_->SetFilter(static_cast<uint32_t>(data));
    return;
  }
  QStringList path;
  // Folder items carry no id of their own, so it is worked out from the path.
  GetItemPath(item, path);
  central_->SetFilter(GetPathID(path));
}

bool CHostTreeView::HasFocus() const { return tree_->hasFocus(); }

// Asks for a move instead of changing the label: renaming B in {A, B} to C requests {A, C}. The
// comparison is exact, so a change of case alone goes through.
void CHostTreeView::OnEndLabelEdit(TreeItem item, const QString& text) {
  if (item == 0 || model_->GetItemData(item) != 0) return;
  const QString name = text.trimmed();
  const QString current = model_->GetItemText(item);
  if (name.isEmpty() || name == current) return;
  // The new name becomes a folder name on every member's disk: the names the folder dialogs
  // refuse are refused here as well, and a backslash would split it into two folders.
  if (!vaulder_gui::IsAcceptableFolderName(name) || name.contains('\\')) {
    vaulder::WriteLogLine("A folder was not renamed: the name is not a folder name");
    return;
  }
  QStringList source;
  GetItemPath(item, source);
  QStringList destination = source;
  // There is always a last name here, as item data 0 means a folder and its path is not empty.
  destination.last() = name;
  if (central_ != nullptr) central_->MoveFolderToFolder(destination, source);
}

// ---- Dragging ----

bool CHostTreeView::IsAncestorItem(TreeItem ancestor, TreeItem item) const {
  // Starts at the parent, so an item is not its own ancestor.
  for (TreeItem up = model_->GetParentItem(item); up != 0; up = model_->GetParentItem(up)) {
    if (up == ancestor) return true;
  }
  return false;
}

// A folder can be dropped on another folder, but not on itself or below itself: moving A into A\B
// would put it inside its own subtree. The existence check covers items removed while the drag
// goes on.
bool CHostTreeView::IsValidDropTarget(TreeItem dragged, TreeItem target) const {
  return target != 0 && target != kTreeRoot && target != dragged && model_->ItemExists(target) &&
         model_->GetItemData(target) == 0 && !IsAncestorItem(dragged, target);
}

void CHostTreeView::BeginDrag(TreeItem item) {
  if (dragging_ != 0 || item == 0 || item == kTreeRoot || model_->GetItemData(item) != 0) return;
  tree_->setFocus();
  // The dragged folder also becomes the selection, which reports its filter to central_.
  tree_->setCurrentIndex(model_->IndexOf(item));
  dragging_ = item;
  drop_highlight_ = 0;
  tree_->setCursor(Qt::ArrowCursor);
  // With the mouse grabbed, moves and the release arrive even outside the tree. EndDrag has to
  // release it.
  tree_->grabMouse();
}

void CHostTreeView::DragMove(const QPoint& point) {
  if (dragging_ == 0) return;
  if (central_ != nullptr &&
      QApplication::topLevelAt(tree_->viewport()->mapToGlobal(point)) == nullptr) {
    // Beyond this program's windows the desktop carries the drag on (the button is still
    // held), so that the window of another running instance can take the folder.
    QStringList path;
    // Read first, because EndDrag clears dragging_.
    GetItemPath(dragging_, path);
    // The grab must be gone before the desktop's drag takes over the mouse.
    EndDrag();
    central_->DragFolderToDesktop(path);
    return;
  }
  const QRect area = tree_->viewport()->rect();
  const TreeItem under = model_->ItemOf(tree_->indexAt(point));
  int line = tree_->visualRect(tree_->indexAt(point)).height();
  // Below the last row there is no item to measure, so the font height stands in.
  if (line <= 0) line = tree_->fontMetrics().height();
  // With a viewport 300 high and rows of 20, y from 0 to 19 scrolls up and from 280 to 299 scrolls
  // down, one step per mouse move.
  const bool near_top = area.contains(point) && point.y() < line;
  const bool near_bottom = area.contains(point) && point.y() >= area.height() - line;
  if (near_top || near_bottom) {
    QScrollBar* bar = tree_->verticalScrollBar();
    bar->setValue(bar->value() + (near_top ? -bar->singleStep() : bar->singleStep()));
  } else {
    // The timer fires a second after the last move over a collapsed item with children.
    expand_timer_.stop();
    if (under != 0 && model_->GetChildItem(under) != 0 &&
        !tree_->isExpanded(model_->IndexOf(under))) {
      expand_timer_.start();
    }
  }
  DragOver(under);
}

// Shows whether the item under the cursor would take the folder. Otherwise the highlight returns
// to the selected item; Drop checks its target again and does not use the highlight.
void CHostTreeView::DragOver(TreeItem target) {
  if (dragging_ == 0) return;
  const bool valid = IsValidDropTarget(dragging_, target);
  drop_highlight_ = valid ? target : SelectedItem();
  tree_->setCursor(valid ? Qt::ArrowCursor : Qt::ForbiddenCursor);
  // drawRow reads the highlight, so the rows have to be painted anew.
  tree_->viewport()->update();
}

void CHostTreeView::OnExpandTimer() {
  // The folder may have gone, or the drag ended, during the second the timer ran.
  if (dragging_ != 0 && drop_highlight_ != 0 && model_->ItemExists(drop_highlight_)) {
    tree_->expand(model_->IndexOf(drop_highlight_));
  }
}

// Answers whether a menu was opened, not whether something was chosen: a dismissed menu is also
// true, and the event then counts as handled.
bool CHostTreeView::ShowFolderMenu(TreeItem item, const QPoint& global) {
  if (item == 0 || item == kTreeRoot || !model_->ItemExists(item) ||
      model_->GetItemData(item) != 0) {
    return false;
  }
  vaulder_gui::ZRMenu menu;
  if (!menu.LoadMenuResource(folder_menu_)) {
    vaulder::WriteLogLine("CHostTreeView::ShowFolderMenu: the folder menu cannot be loaded");
    return false;
  }
  // A missing toolbar leaves the items without images.
  static_cast<void>(menu.LoadToolbarImages(kMainToolbar));
  vaulder_gui::ZRMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr || popup->Menu() == nullptr) return false;
  // The action belongs to the popup, so its data is read while `menu` is still in scope.
  QAction* chosen = exec_menu(*popup->Menu(), global);
  if (chosen == nullptr || central_ == nullptr) return true;
  const uint32_t command = chosen->data().toUInt();
  // A command must fit the 16 bits SendFrameCommand takes, and 0 means an action without a
  // command.
  if (command != 0 && command <= 0xFFFF) central_->SendFrameCommand(static_cast<uint16_t>(command));
  return true;
}

// Computes the width at which the longest filter with a four-digit count fits. With indentation
// 20, icon 16, focus margin 2, text 180, frame 1 and scroll bar 14 it is 60 + 16 + 6 + 8 + 180 + 2
// + 14 = 286.
int CHostTreeView::PreferredWidth() const {
  QFont bold = tree_->font();
  // Bold because unread filters are shown bold and need more room.
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  int text = 0;
  for (const FixedFilterRow& row : kFixedFilters) {
    // Office filters sit one level higher, so they are left out along with those that are never
    // shown.
    if (row.image < 0 || row.category < 2) continue;
    text = std::max(text, metrics.horizontalAdvance(QString::fromUtf8(row.name) + " (9999)"));
  }
  const QStyle* style = tree_->style();
  // A view without an icon size of its own uses the style's small icon size.
  const int icon = tree_->iconSize().isValid()
                       ? tree_->iconSize().width()
                       : style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree_);
  // A filter sits three levels in (the office, its category, the filter) with the root
  // decorated; then its icon, the item's margins and the text, inside the frame, beside the
  // vertical scroll bar.
  return tree_->indentation() * 3 + icon + 3 * style->pixelMetric(QStyle::PM_FocusFrameHMargin) +
         8 + text + 2 * tree_->frameWidth() +
         style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
}

// Ends the drag in any case and requests a move if the target is valid. Dropping A\B on C asks for
// {C, B}; a release over empty space has target 0 and does nothing more.
void CHostTreeView::Drop(TreeItem target) {
  if (dragging_ == 0) return;
  // Item and validity are taken before EndDrag resets the drag. The request goes out last, when
  // the mouse is released and the tree may change.
  const TreeItem dragged = dragging_;
  const bool valid = IsValidDropTarget(dragged, target);
  EndDrag();
  if (!valid || central_ == nullptr) return;
  QStringList source;
  GetItemPath(dragged, source);
  QStringList destination;
  GetItemPath(target, destination);
  destination.append(source.last());
  central_->MoveFolderToFolder(destination, source);
}

// The common end for Escape, a drop and the hand-over to the desktop. It does nothing without a
// drag, so the mouse is released just once per grab.
void CHostTreeView::EndDrag() {
  if (dragging_ == 0) return;
  expand_timer_.stop();
  tree_->releaseMouse();
  tree_->setCursor(Qt::ArrowCursor);
  dragging_ = 0;
  drop_highlight_ = 0;
  tree_->viewport()->update();
}

}  // namespace vaulder_app
