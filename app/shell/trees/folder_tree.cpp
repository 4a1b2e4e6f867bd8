/*
 * Keeps document folders as a tree of nodes whose children stay sorted by a lower-cased name key,
 * and mirrors them into the items of a tree control when one is bound. AddPath walks down from the
 * root with a binary search per level and creates a missing tree item before the node that records
 * it. FindPath serves lookups and RemoveNode. Nodes are held by unique_ptr, so a pointer to one
 * stays valid while siblings come and go. Nodes and items live separately: RemoveAll drops the
 * nodes and leaves the items to the control.
 */
#include "app/shell/trees/folder_tree.h"

#include <algorithm>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/lower_case.h"
#include "engine/base/sorted_array.h"

namespace vaulder_app {

using vaulder_gui::TreeCtrlModel;

std::string FolderNameKey(const QString& name) { return vaulder::lower_case(name.toStdString()); }

std::vector<std::string> FolderNameKeys(const QStringList& path) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(path.size()));
  for (const QString& name : path) keys.push_back(FolderNameKey(name));
  return keys;
}

// std::string::compare orders bytes as unsigned values, so a key that starts with a non-ASCII
// letter comes after one that starts with an ASCII letter.
int CompareFolderNames(const QString& a, const QString& b) {
  const int order = FolderNameKey(a).compare(FolderNameKey(b));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

FolderTreeNode::FolderTreeNode(const QString& name, TreeItem item)
    : name_(name), key_(FolderNameKey(name)), item_(item) {}

FolderTreeNode::~FolderTreeNode() {
  ids_.clear();
  // Folder names are document metadata of the session; they leave no copy behind.
  name_.detach();
  name_.fill(QChar(0));
  std::fill(key_.begin(), key_.end(), '\0');
}

// The key is rebuilt together with the name because lookups compare key_ alone. Nothing here
// re-sorts the parent, so a node already among a parent's children must not get a name that sorts
// elsewhere.
void FolderTreeNode::SetName(const QString& name) {
  std::fill(key_.begin(), key_.end(), '\0');
  name_ = name;
  key_ = FolderNameKey(name);
}

// Each child starts as a nameless node with item 0, which the nested call then names. The source's
// order is already sorted by key, so the copy needs no sorting.
void FolderTreeNode::CopyFrom(const FolderTreeNode& source) {
  SetName(source.name_);
  children_.clear();
  for (const auto& child : source.children_) {
    auto copy = std::make_unique<FolderTreeNode>(QString(), 0);
    copy->CopyFrom(*child);
    children_.push_back(std::move(copy));
  }
}

// The recursion runs before the push_back, so A\B is listed before A. Whoever removes folders in
// list order meets a folder after its subfolders.
void FolderTreeNode::CollectPaths(const QStringList& prefix,
                                  std::vector<QStringList>& paths) const {
  for (const auto& child : children_) {
    QStringList path = prefix;
    path.append(child->name_);
    child->CollectPaths(path, paths);
    paths.push_back(path);
  }
}

void FolderTreeNode::GetPaths(std::vector<QStringList>& paths, bool top) const {
  paths.clear();
  if (top) {
    CollectPaths({}, paths);
  } else {
    CollectPaths({name_}, paths);
    paths.push_back({name_});
  }
}

bool FolderTreeNode::InsertIntoTree(TreeCtrlModel& tree, TreeItem parent, TreeItem after) {
  TreeItem own = item_;
  // With parent 0 the node's own item is taken as present, and the children go below item_.
  if (parent != 0) {
    own = tree.InsertItemAfter(parent, after, name_, 0);
    if (own == 0) return false;
    tree.SetItemData(own, 0);
    item_ = own;
  }
  // The last item is looked up again for each child, so a child lands behind whatever is already
  // there, including the sibling inserted in the round before.
  for (const auto& child : children_) {
    TreeItem last = 0;
    const TreeItem first = tree.GetChildItem(own);
    for (TreeItem sibling = first; sibling != 0; sibling = tree.GetNextSiblingItem(sibling)) {
      last = sibling;
    }
    if (!child->InsertIntoTree(tree, own, last)) return false;
  }
  return true;
}

FolderTreeNode* FolderTreeNode::FindChild(const QString& name, int* index) const {
  return FindChildByKey(FolderNameKey(name), index);
}

FolderTreeNode* FolderTreeNode::FindChildByKey(const std::string& key, int* index) const {
  // Children are sorted by key: a binary search (a thousand folders in one are common).
  const auto at = std::lower_bound(children_.begin(), children_.end(), key,
                                   [](const std::unique_ptr<FolderTreeNode>& child,
                                      const std::string& k) { return child->key_.compare(k) < 0; });
  // With children a and c and the key b, the search stops at c, position 1, so index becomes 0. A
  // key sorting before a gives -1. On a hit index is left untouched.
  if (at != children_.end() && (*at)->key_ == key) return at->get();
  if (index != nullptr) *index = static_cast<int>(at - children_.begin()) - 1;
  return nullptr;
}

FolderTreeNode* FolderTreeNode::FindOrAddChild(const QString& name, TreeItem item) {
  int index = -1;
  FolderTreeNode* found = FindChildByKey(FolderNameKey(name), &index);
  if (found != nullptr) return found;
  auto child = std::make_unique<FolderTreeNode>(name, item);
  FolderTreeNode* added = child.get();
  // One past the last smaller sibling is the slot that keeps children_ sorted, which the binary
  // search depends on.
  children_.insert(children_.begin() + (index + 1), std::move(child));
  return added;
}

void FolderTreeNode::GetObjIDs(std::vector<int64_t>& ids, bool recursive) const {
  ids = ids_;
  if (!recursive) return;
  for (const auto& child : children_) {
    // The nested call overwrites its output vector, so each child fills a separate one that is
    // then appended.
    std::vector<int64_t> below;
    child->GetObjIDs(below, true);
    ids.insert(ids.end(), below.begin(), below.end());
  }
}

// This adds up list sizes, so an id held by two folders counts twice.
int FolderTreeNode::CountObjIDs(bool recursive) const {
  int count = static_cast<int>(ids_.size());
  if (recursive) {
    for (const auto& child : children_) count += child->CountObjIDs(true);
  }
  return count;
}

// The pointer must be one of this node's direct children, and it dangles afterwards.
void FolderTreeNode::RemoveChild(const FolderTreeNode* child) {
  children_.erase(std::find_if(children_.begin(), children_.end(),
                               [child](const auto& own) { return own.get() == child; }));
}

void FolderTreeNode::ClearObjIDs() {
  ids_.clear();
  for (const auto& child : children_) child->ClearObjIDs();
}

CFolderTree::CFolderTree(TreeCtrlModel* tree)
    : FolderTreeNode(QString(), vaulder_gui::kTreeRoot), tree_(tree) {}

CFolderTree::~CFolderTree() { RemoveAll(); }

// Existing nodes keep their items; just the place for later insertions changes. The control's root
// leaves the name as it was.
void CFolderTree::AttachToTreeItem(TreeItem item) {
  item_ = item;
  if (item != vaulder_gui::kTreeRoot && item != 0 && tree_ != nullptr) {
    SetName(tree_->GetItemText(item));
  }
}

TreeItem CFolderTree::TopInsertPosition() const {
  TreeItem position = TreeCtrlModel::kTreeFirst;
  for (TreeItem child = tree_->GetChildItem(item_); child != 0;
       child = tree_->GetNextSiblingItem(child)) {
    if (tree_->GetItemData(child) == 0) break;
    position = child;
  }
  return position;
}

bool CFolderTree::FindPath(const QStringList& names, TreeItem& item) const {
  return FindPath(names, item, nullptr);
}

// An empty path answers this root itself. On failure item becomes 0 and node is not written.
bool CFolderTree::FindPath(const QStringList& names, TreeItem& item, FolderTreeNode** node) const {
  const FolderTreeNode* current = this;
  for (const QString& name : names) {
    current = current->FindChild(name, nullptr);
    if (current == nullptr) {
      item = 0;
      return false;
    }
  }
  item = current->Item();
  if (node != nullptr) *node = const_cast<FolderTreeNode*>(current);
  return true;
}

// The nodes stay and get new items, so pointers to them remain valid across a refresh.
bool CFolderTree::RefreshTreeItems() {
  if (tree_ == nullptr) return false;
  for (const auto& child : children_) {
    if (child->Item() != 0) tree_->DeleteItem(child->Item());
  }
  TreeItem after = item_ == 0 ? TreeItem{0} : TopInsertPosition();
  for (const auto& child : children_) {
    if (!child->InsertIntoTree(*tree_, item_, after)) return false;
    after = child->Item();
  }
  return true;
}

TreeItem CFolderTree::AddPath(const QStringList& path, const int64_t* object_id,
                              FolderTreeNode** node) {
  return AddPath(path, FolderNameKeys(path), object_id, node);
}

// The two lists run in parallel: keys needs an entry for each name in path.
TreeItem CFolderTree::AddPath(const QStringList& path, const std::vector<std::string>& keys,
                              const int64_t* object_id, FolderTreeNode** node) {
  FolderTreeNode* current = this;
  for (qsizetype at = 0; at < path.size(); ++at) {
    const QString& name = path[at];
    int index = -1;
    FolderTreeNode* child = current->FindChildByKey(keys[static_cast<size_t>(at)], &index);
    if (child == nullptr) {
      TreeItem item = 0;
      if (tree_ != nullptr && current->Item() != 0) {
        TreeItem after = TreeCtrlModel::kTreeFirst;
        // A new folder goes behind its sorted predecessor's item. Without one it goes first in its
        // parent, except at the top level, where the leading filter items stay in front.
        if (index >= 0) {
          after = current->Children()[static_cast<size_t>(index)]->Item();
        } else if (current == this) {
          after = TopInsertPosition();
        }
        item = tree_->InsertItemAfter(current->Item(), after, name, 0);
        if (item != 0) tree_->SetItemData(item, 0);
      }
      child = current->FindOrAddChild(name, item);
    }
    current = child;
  }
  if (object_id != nullptr) vaulder::InsertSortedId(&current->MutableObjIDs(), *object_id);
  if (node != nullptr) *node = current;
  return current->Item();
}

void CFolderTree::RemoveNode(const QStringList& path) {
  if (path.isEmpty()) vaulder::FatalError(__FILE__, "CFolderTree::RemoveNode", __LINE__);
  TreeItem item = 0;
  FolderTreeNode* node = nullptr;
  if (!FindPath(path, item, &node)) return;
  if (!node->Children().empty()) vaulder::FatalError(__FILE__, "CFolderTree::RemoveNode", __LINE__);
  // The item goes before the node, as the node is what knows the item.
  if (tree_ != nullptr && node->Item() != 0) tree_->DeleteItem(node->Item());
  TreeItem parent_item = 0;
  FolderTreeNode* parent = nullptr;
  // For a one-name path the shortened path is empty, and FindPath answers the root as parent.
  if (!FindPath(path.mid(0, path.size() - 1), parent_item, &parent)) {
    vaulder::FatalError(__FILE__, "CFolderTree::RemoveNode", __LINE__);
  }
  parent->RemoveChild(node);
}

void CFolderTree::RemoveAll() { children_.clear(); }

void CFolderTree::CopyFrom(const CFolderTree& source) {
  RemoveAll();
  tree_ = nullptr;
  FolderTreeNode::CopyFrom(source);
}

}  // namespace vaulder_app
