/*
 * Keeps folders as a tree of owned nodes and copies them into the bound tree control on request.
 * AddFolder changes the nodes alone; RefreshTreeItems inserts an item for each node and stores its
 * handle in it, and FindPath hands that handle back. The insertion starts below the item last
 * given to AttachToTreeItem, or kTreeRoot if there was none.
 */
#include "gui_components/testing/in_memory_folder_tree.h"

#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_gui {

InMemoryFolderTree::InMemoryFolderTree(TreeCtrlModel& tree) : tree_(tree) {}

InMemoryFolderTree::Folder* InMemoryFolderTree::Child(const Folder& folder, const QString& name) {
  for (const auto& child : folder.children) {
    // Case is ignored, so adding "mail" after "Mail" reuses the first folder and keeps its
    // spelling.
    if (child->name.compare(name, Qt::CaseInsensitive) == 0) return child.get();
  }
  return nullptr;
}

void InMemoryFolderTree::AddFolder(const QStringList& names) {
  Folder* folder = &root_;
  for (const QString& name : names) {
    Folder* child = Child(*folder, name);
    if (child == nullptr) {
      folder->children.push_back(std::make_unique<Folder>());
      child = folder->children.back().get();
      child->name = name;
    }
    folder = child;
  }
}

void InMemoryFolderTree::AttachToTreeItem(TreeItem item) {
  root_item_ = item;
  root_.item = item;
  root_.name = tree_.GetItemText(item);
}

bool InMemoryFolderTree::FindPath(const QStringList& names, TreeItem& item) const {
  const Folder* folder = &root_;
  for (const QString& name : names) {
    folder = Child(*folder, name);
    if (folder == nullptr) {
      item = 0;
      return false;
    }
  }
  item = folder->item;
  return true;
}

bool InMemoryFolderTree::Insert(Folder& folder, TreeItem parent) {
  for (auto& child : folder.children) {
    child->item = tree_.InsertItem(parent, child->name, VaulderImageList::kIconFolder);
    // A handle of 0 means a refused insertion and ends the whole walk; items inserted before it
    // stay.
    if (child->item == 0 || !Insert(*child, child->item)) return false;
  }
  return true;
}

bool InMemoryFolderTree::RefreshTreeItems() {
  if (fail_refresh_) {
    fail_refresh_ = false;
    return false;
  }
  return Insert(root_, root_item_);
}

}  // namespace vaulder_gui
