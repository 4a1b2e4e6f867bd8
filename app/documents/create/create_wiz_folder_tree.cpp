/*
 * Turns lists of folder names into an in-memory tree of nodes, then mirrors that tree into the
 * items of a tree control. The constructor builds the nodes without touching the control.
 * `RefreshTreeItems` inserts them below the item last given to `AttachToTreeItem`, so attaching
 * comes first. Each node keeps the item it received, which is what `FindPath` hands back.
 */
#include "app/documents/create/create_wiz_folder_tree.h"

#include <algorithm>

#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_app {

CreateWizFolderTree::CreateWizFolderTree(vaulder_gui::TreeCtrlModel& items,
                                         const std::vector<std::vector<std::string>>& paths)
    : items_(items) {
  // Folders sorted by name at each level, as the filter tree shows them.
  std::vector<std::vector<std::string>> sorted = paths;
  // Byte order puts "Docs" before "docs". Since `ChildNamed` ignores case, {"Docs"} and {"docs",
  // "A"} share one node, which keeps the first spelling, "Docs".
  std::sort(sorted.begin(), sorted.end());
  for (const std::vector<std::string>& path : sorted) {
    Node* node = &root_;
    for (const std::string& element : path) {
      const QString name = QString::fromStdString(element);
      Node* child = ChildNamed(*node, name);
      if (child == nullptr) {
        node->children.push_back(std::make_unique<Node>());
        child = node->children.back().get();
        child->name = name;
      }
      node = child;
    }
  }
}

CreateWizFolderTree::~CreateWizFolderTree() = default;

bool CreateWizFolderTree::Contains(const std::vector<std::vector<std::string>>& paths,
                                   const std::vector<std::string>& path) {
  const auto same = [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
  };
  return std::any_of(paths.begin(), paths.end(), [&](const std::vector<std::string>& known) {
    // The size test keeps `std::equal` from reading past the end of a shorter `known`. An empty
    // `path` matches as soon as `paths` has one entry.
    return known.size() >= path.size() && std::equal(path.begin(), path.end(), known.begin(), same);
  });
}

CreateWizFolderTree::Node* CreateWizFolderTree::ChildNamed(const Node& node, const QString& name) {
  for (const auto& child : node.children) {
    if (child->name.compare(name, Qt::CaseInsensitive) == 0) return child.get();
  }
  return nullptr;
}

void CreateWizFolderTree::AttachToTreeItem(vaulder_gui::TreeItem item) {
  root_item_ = item;
  root_.item = item;
}

bool CreateWizFolderTree::FindPath(const QStringList& names, vaulder_gui::TreeItem& item) const {
  const Node* node = &root_;
  for (const QString& name : names) {
    node = ChildNamed(*node, name);
    if (node == nullptr) {
      item = 0;
      return false;
    }
  }
  item = node->item;
  return true;
}

bool CreateWizFolderTree::Insert(Node& node, vaulder_gui::TreeItem parent) {
  for (auto& child : node.children) {
    child->item =
        items_.InsertItem(parent, child->name, vaulder_gui::VaulderImageList::kIconFolder);
    // The item is stored before descending because the children need it as their parent. One
    // failed insertion ends the whole walk.
    if (child->item == 0 || !Insert(*child, child->item)) return false;
  }
  return true;
}

bool CreateWizFolderTree::RefreshTreeItems() { return Insert(root_, root_item_); }

}  // namespace vaulder_app
