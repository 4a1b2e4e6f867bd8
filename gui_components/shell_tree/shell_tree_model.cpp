/*
 * Builds the tree of nodes behind the shell tree view and keeps its check states consistent. A
 * model index carries a raw pointer to its node; NodeOf reads it back, and IndexOf finds the row
 * again for signals. Directories are read on demand: canFetchMore announces an unread folder,
 * fetchMore goes to PopulateItem, and Insert hands a checked folder's state to new entries. A
 * toggle runs down through SetSubtree, then up through UpdateAllParentChecks. Saved paths enter
 * through CheckPath and leave through Collect, and PopulateRoots has to come before them.
 */
#include "gui_components/shell_tree/shell_tree_model.h"

#include <QCursor>
#include <QDir>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QPainter>
#include <QStorageInfo>
#include <algorithm>
#include <utility>

#include "engine/base/fatal_error.h"

namespace vaulder_gui {

// A node owns its children and points back at its parent without owning it. The children sit
// behind unique_ptr, so a node keeps its address while the vector grows, which matters because
// model indexes hold that address.
struct ShellTreeModel::Node {
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  QString name;
  QString path;             // empty: no file-system path (Computer)
  bool folder = false;      // a directory, also through a link
  bool expandable = false;  // a root, or a folder that is not a link
  bool populated = false;
  int state = kUnchecked;
  // Checked only because SetCheckedPaths checked every child: it gives its children's paths,
  // not its own, so that saved paths come back as they were saved. Any other change of its
  // state ends this.
  bool filled_by_saved_paths = false;
  QIcon icon;
};

namespace {

const QFileIconProvider& IconProvider() {
  static const QFileIconProvider provider;
  return provider;
}

// The icon with the link overlay: an arrow in a white box at the bottom left.
QIcon WithLinkOverlay(const QIcon& icon) {
  QPixmap pixmap = icon.pixmap(16, 16);
  // QPainter cannot draw on a null pixmap, so an icon without an image gets a transparent square
  // for the arrow.
  if (pixmap.isNull()) {
    pixmap = QPixmap(16, 16);
    pixmap.fill(Qt::transparent);
  }
  QPainter painter(&pixmap);
  painter.fillRect(QRect(0, 9, 7, 7), Qt::white);
  painter.setPen(Qt::black);
  // With a one-pixel pen drawRect covers one pixel more than its size, so 6 by 6 outlines the 7 by
  // 7 box filled above.
  painter.drawRect(QRect(0, 9, 6, 6));
  painter.drawLine(2, 13, 5, 10);
  painter.drawLine(3, 10, 5, 10);
  painter.drawLine(5, 10, 5, 12);
  painter.end();
  return QIcon(pixmap);
}

// exists() follows a link to its target; the second test lets a link whose target is missing still
// count as present.
bool Exists(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

// The path `wanted` is `path` or lies below it.
bool IsSameOrBelow(const QString& wanted, const QString& path) {
  if (path.isEmpty() || !wanted.startsWith(path)) return false;
  // With path "/d/Report", "/d/Report/r.txt" has a slash at position 9 and lies below it, while
  // "/d/Report 2024" has a space there and does not. The trailing-slash test serves "/", where the
  // next character already belongs to a name.
  return wanted.size() == path.size() || path.endsWith(QLatin1Char('/')) ||
         wanted[path.size()] == QLatin1Char('/');
}

[[noreturn]] void BadState(const char* function) {
  VAULDER_FATAL_TEXT(function, "invalid check state");
}

}  // namespace

ShellRoots SystemShellRoots() {
  ShellRoots roots;
  roots.computer.push_back({QStringLiteral("/"), QStringLiteral("/")});
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString path = volume.rootPath();
    if (!volume.isValid() || !volume.isReady() || path == QLatin1String("/")) continue;
    // Several mounts can share one root path; the first one met gives the entry its name.
    const bool listed =
        std::any_of(roots.computer.begin(), roots.computer.end(),
                    [&path](const ShellRoots::Volume& v) { return v.path == path; });
    if (!listed) roots.computer.push_back({path, volume.displayName()});
  }
  roots.home = QDir::homePath();
  return roots;
}

ShellTreeModel::ShellTreeModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {}

// Defaulted here because unique_ptr needs the complete Node to delete it.
ShellTreeModel::~ShellTreeModel() = default;

ShellTreeModel::Node* ShellTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex ShellTreeModel::IndexOf(const Node* node) const {
  if (node == nullptr || node == root_.get()) return {};
  const auto& siblings = node->parent->children;
  // A node does not store its row, so the search costs more the larger its folder is.
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [node](const auto& child) { return child.get() == node; });
  return createIndex(static_cast<int>(it - siblings.begin()), 0, const_cast<Node*>(node));
}

void ShellTreeModel::PopulateRoots(const ShellRoots& roots) {
  beginResetModel();
  // Frees the old nodes, to which earlier indexes still point; the reset around it tells views to
  // drop theirs.
  root_ = std::make_unique<Node>();
  auto computer = std::make_unique<Node>();
  computer->parent = root_.get();
  computer->name = QStringLiteral("Computer");
  computer->expandable = true;
  // Its children are inserted below. Left unpopulated, Computer would be listed by its empty path,
  // which QDir takes as the current directory.
  computer->populated = true;
  computer->state = kNotCheckable;
  computer->icon = IconProvider().icon(QAbstractFileIconProvider::Computer);
  Node* computer_node = computer.get();
  root_->children.push_back(std::move(computer));
  for (const ShellRoots::Volume& volume : roots.computer) {
    Insert(computer_node, QDir::cleanPath(volume.path), volume.name);
  }
  auto home = std::make_unique<Node>();
  home->parent = root_.get();
  home->name = QStringLiteral("Home");
  home->path = QDir::cleanPath(roots.home);
  home->expandable = true;
  home->state = kNotCheckable;
  home->icon = IconProvider().icon(QFileInfo(home->path));
  root_->children.push_back(std::move(home));
  endResetModel();
}

QModelIndex ShellTreeModel::ComputerRoot() const { return index(0, 0); }
QModelIndex ShellTreeModel::HomeRoot() const { return index(1, 0); }

// Appends without telling the views, so the caller must: PopulateRoots works inside a model reset,
// and PopulateItem inserts into a scratch node first.
void ShellTreeModel::Insert(Node* parent, const QString& path, const QString& name) {
  const QFileInfo info(path);
  if (!Exists(info)) return;
  auto node = std::make_unique<Node>();
  node->parent = parent;
  node->name = name;
  node->path = path;
  node->folder = info.isDir();
  node->expandable = node->folder && !info.isSymLink();
  node->state = parent->state == kChecked ? kChecked : kUnchecked;
  node->icon = IconProvider().icon(info);
  if (info.isSymLink()) node->icon = WithLinkOverlay(node->icon);
  parent->children.push_back(std::move(node));
}

void ShellTreeModel::PopulateItem(const QModelIndex& index) {
  Node* node = NodeOf(index);
  if (node == nullptr || !node->expandable || node->populated) return;
  // Stays set when nothing is found, so an empty or unreadable folder is not read again until the
  // tree is replaced.
  node->populated = true;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  QFileInfoList entries =
      QDir(node->path).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
  std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
    if (a.isDir() != b.isDir()) return a.isDir();
    const int order = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
    // Names that differ only in case need a fixed order too: README comes before readme.
    return order != 0 ? order < 0 : a.fileName() < b.fileName();
  });
  // beginInsertRows wants the last row in advance, but Insert skips an entry that vanished after
  // the listing. Gathering the nodes here first gives the true count: three nodes mean rows 0 to
  // 2.
  Node scratch;
  scratch.state = node->state;
  for (const QFileInfo& entry : entries) {
    Insert(&scratch, QDir::cleanPath(entry.absoluteFilePath()), entry.fileName());
  }
  if (!scratch.children.empty()) {
    beginInsertRows(index, 0, static_cast<int>(scratch.children.size()) - 1);
    for (auto& child : scratch.children) {
      child->parent = node;
      node->children.push_back(std::move(child));
    }
    endInsertRows();
  }
  QGuiApplication::restoreOverrideCursor();
}

void ShellTreeModel::Changed(Node* node) {
  // Since this clears the mark, CheckPath can set it only after the states have settled.
  node->filled_by_saved_paths = false;
  const QModelIndex at = IndexOf(node);
  emit dataChanged(at, at, {kStateRole});
}

void ShellTreeModel::SetSubtree(Node* node, int state) {
  for (auto& child : node->children) {
    if (child->state != kNotCheckable && child->state != state) {
      child->state = state;
      Changed(child.get());
    }
    // Goes on even below a child that already had the state: SetCheckedPaths can check a folder
    // and leave its loaded children unchecked.
    SetSubtree(child.get(), state);
  }
}

void ShellTreeModel::ToggleItemCheckbox(const QModelIndex& index) {
  Node* node = NodeOf(index);
  if (node == nullptr) return;
  switch (node->state) {
    case kChecked:
      node->state = kUnchecked;
      break;
    case kUnchecked:
    case kPartlyChecked:
      node->state = kChecked;
      break;
    case kNotCheckable:
      return;
    default:
      BadState("CShellTreeCtrl::ToggleItemCheckbox");
  }
  Changed(node);
  SetSubtree(node, node->state);
  // Comes last because an ancestor's state is worked out from its children's states as they stand
  // now.
  UpdateAllParentChecks(index);
}

void ShellTreeModel::UpdateAllParentChecks(const QModelIndex& index) {
  Node* node = NodeOf(index);
  if (node == nullptr) return;
  for (Node* ancestor = node->parent; ancestor != nullptr && ancestor != root_.get();
       ancestor = ancestor->parent) {
    if (ancestor->state == kNotCheckable) break;
    if (ancestor->state < kUnchecked || ancestor->state > kNotCheckable) {
      BadState("CShellTreeCtrl::UpdateAllParentChecks");
    }
    bool partly = false, checked = false, unchecked = false;
    for (const auto& child : ancestor->children) {
      switch (child->state) {
        case kPartlyChecked:
          partly = true;
          break;
        case kChecked:
          checked = true;
          break;
        case kUnchecked:
          unchecked = true;
          break;
        case kNotCheckable:
          break;
        default:
          BadState("CShellTreeCtrl::UpdateAllParentChecks");
      }
    }
    // Checked with unchecked gives partly checked; checked with not checkable stays checked. If no
    // child is checkable, the result is unchecked.
    int state = kChecked;
    if (partly) {
      state = kPartlyChecked;
    } else if (!checked) {
      state = kUnchecked;
    } else if (unchecked) {
      state = kPartlyChecked;
    }
    if (state != ancestor->state) {
      ancestor->state = state;
      Changed(ancestor);
    }
  }
}

void ShellTreeModel::Collect(Node* node, QStringList& folders, QStringList& files) {
  for (auto& child : node->children) {
    switch (child->state) {
      case kUnchecked:
        break;
      case kChecked: {
        if (child->filled_by_saved_paths) {
          Collect(child.get(), folders, files);
          break;
        }
        // Asks the disk again, as the file may have gone since it was loaded. isDir() follows
        // links, so a link to a folder is listed with the folders, under its own path.
        const QFileInfo info(child->path);
        if (child->path.isEmpty() || !Exists(info)) {
          child->state = kNotCheckable;
          Changed(child.get());
        } else if (info.isDir()) {
          folders.append(child->path);
        } else {
          files.append(child->path);
        }
        break;
      }
      // Partly checked folders and the two roots give no path themselves, but checked items may
      // lie below them.
      default:
        Collect(child.get(), folders, files);
    }
  }
}

void ShellTreeModel::GetCheckedPaths(QStringList& folders, QStringList& files) {
  folders.clear();
  files.clear();
  Collect(root_.get(), folders, files);
}

void ShellTreeModel::CheckPath(const QString& path) {
  const QString wanted = QDir::cleanPath(path);
  // A folder can have a node in both trees, each with its own state; the first tree that holds the
  // path takes the check.
  for (Node* root : {root_->children[1].get(), root_->children[0].get()}) {
    Node* level = root;
    while (true) {
      PopulateItem(IndexOf(level));
      Node* match = nullptr;
      for (const auto& child : level->children) {
        if (IsSameOrBelow(wanted, child->path)) {
          match = child.get();
          break;
        }
      }
      // Files and links end here too, as PopulateItem loads nothing below them; the next tree is
      // then tried.
      if (match == nullptr) break;
      if (match->path == wanted) {
        if (match->state != kNotCheckable) {
          // A folder whose children this makes all checked shows as checked, but the saved
          // item stays what is given back: a single file stays a file, not its whole folder.
          std::vector<std::pair<Node*, int>> before;
          for (Node* up = match->parent; up != nullptr && up != root_.get(); up = up->parent) {
            before.emplace_back(up, up->state);
          }
          match->state = kChecked;
          Changed(match);
          UpdateAllParentChecks(IndexOf(match));
          for (const auto& [up, state] : before) {
            // An ancestor that was checked before and still is keeps whatever mark it had.
            if (state != kChecked && up->state == kChecked) up->filled_by_saved_paths = true;
          }
        }
        return;
      }
      level = match;
    }
  }
}

void ShellTreeModel::SetCheckedPaths(const QStringList& folders, const QStringList& files) {
  // CheckPath takes the root's children 0 and 1 unchecked, so a tree not yet populated must stop
  // here.
  if (root_->children.size() != 2) return;
  for (const QString& path : folders) CheckPath(path);
  for (const QString& path : files) CheckPath(path);
}

int ShellTreeModel::State(const QModelIndex& index) const {
  const Node* node = NodeOf(index);
  return node == nullptr ? 0 : node->state;
}

QString ShellTreeModel::Path(const QModelIndex& index) const {
  const Node* node = NodeOf(index);
  return node == nullptr ? QString() : node->path;
}

QModelIndex ShellTreeModel::FindLoaded(const QString& path) const {
  const QString wanted = QDir::cleanPath(path);
  std::vector<const Node*> pending{root_.get()};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    // Skipping the roots means the home folder's own path can match only its entry under Computer.
    // The last child pushed is taken first, so the Home tree is searched before Computer's.
    if (node != root_.get() && node->path == wanted && node->parent != root_.get()) {
      return IndexOf(node);
    }
    for (const auto& child : node->children) pending.push_back(child.get());
  }
  return {};
}

QModelIndex ShellTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* owner = parent.isValid() ? NodeOf(parent) : root_.get();
  if (column != 0 || row < 0 || row >= static_cast<int>(owner->children.size())) return {};
  return createIndex(row, 0, owner->children[static_cast<size_t>(row)].get());
}

QModelIndex ShellTreeModel::parent(const QModelIndex& child) const {
  const Node* node = NodeOf(child);
  return node == nullptr ? QModelIndex() : IndexOf(node->parent);
}

int ShellTreeModel::rowCount(const QModelIndex& parent) const {
  const Node* owner = parent.isValid() ? NodeOf(parent) : root_.get();
  return static_cast<int>(owner->children.size());
}

int ShellTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ShellTreeModel::data(const QModelIndex& index, int role) const {
  const Node* node = NodeOf(index);
  if (node == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return node->name;
    case Qt::DecorationRole:
      return node->icon;
    case kStateRole:
      return node->state;
    case kPathRole:
      return node->path;
    default:
      return {};
  }
}

bool ShellTreeModel::hasChildren(const QModelIndex& parent) const {
  const Node* node = parent.isValid() ? NodeOf(parent) : root_.get();
  if (node == root_.get()) return !node->children.empty();
  // An unread folder claims children so that the view offers to expand it; once read, an empty one
  // does not.
  return node->expandable && (!node->populated || !node->children.empty());
}

bool ShellTreeModel::canFetchMore(const QModelIndex& parent) const {
  const Node* node = NodeOf(parent);
  return node != nullptr && node->expandable && !node->populated;
}

void ShellTreeModel::fetchMore(const QModelIndex& parent) { PopulateItem(parent); }

}  // namespace vaulder_gui
