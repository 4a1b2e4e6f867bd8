// The local file system as a tree with a three-state check box on every item: the backup job
// wizard's choice of folders and files. Two roots, "Computer" (the root folder and every
// mounted volume) and "Home" (the user's home folder), are loaded lazily below; checking a
// folder selects it whole, and every ancestor's box follows its children.
#ifndef GUI_COMPONENTS_SHELL_TREE_SHELL_TREE_MODEL_H
#define GUI_COMPONENTS_SHELL_TREE_SHELL_TREE_MODEL_H

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>
#include <memory>
#include <vector>

namespace vaulder_gui {

// Check states, as the state images are numbered.
enum ShellCheckState : int {
  kUnchecked = 1,
  kPartlyChecked = 2,
  kChecked = 3,
  kNotCheckable = 4,  // the roots; an item whose file is gone
};

// What the two roots show.
struct ShellRoots {
  struct Volume {
    QString path;
    QString name;
  };
  std::vector<Volume> computer;  // the root folder first, then the mounted volumes
  QString home;                  // the folder whose entries "Home" lists
};
// The root folder, every other mounted volume that is ready, and the home folder.
ShellRoots SystemShellRoots();

// Items are entries of folders: no hidden entries (names starting with "."), nothing but
// folders and files. A symbolic link is shown (with the link overlay) but never expanded, so a
// link to an ancestor cannot make the tree endless. GUI thread only.
class ShellTreeModel final : public QAbstractItemModel {
 public:
  static constexpr int kStateRole = Qt::UserRole + 1;  // ShellCheckState
  static constexpr int kPathRole = Qt::UserRole + 2;   // the absolute path; empty for Computer

  explicit ShellTreeModel(QObject* parent = nullptr);
  ~ShellTreeModel() override;

  // Replaces the tree with the two roots, "Computer" first. Both are not checkable.
  void PopulateRoots(const ShellRoots& roots);
  QModelIndex ComputerRoot() const;
  QModelIndex HomeRoot() const;

  // Loads a folder's entries the first time; folders first, then files, each by name.
  void PopulateItem(const QModelIndex& index);
  // Checked becomes unchecked, unchecked and partly checked become checked, and every loaded
  // item below that is checkable follows; then the ancestors follow. Not checkable: nothing.
  void ToggleItemCheckbox(const QModelIndex& index);
  // For each ancestor, nearest first, up to the first that is not checkable: partly checked
  // when a child is, else unchecked when no child is checked, else partly checked when a child
  // is unchecked, else checked. Children that are not checkable do not count.
  void UpdateAllParentChecks(const QModelIndex& index);
  // Empties both lists, then fills them with the paths of the checked items: a checked item
  // gives its own path, never those below it, except a folder checked only because
  // SetCheckedPaths checked all its children, which gives theirs. A checked item whose file is
  // gone becomes not checkable and gives nothing.
  void GetCheckedPaths(QStringList& folders, QStringList& files);
  // Checks the items of the given paths (folders, then files), loading levels as needed: the
  // "Home" tree first, then "Computer". Items below keep their states; items loaded later
  // below a checked folder come checked. A path found nowhere checks nothing. The paths come
  // back from GetCheckedPaths as given, also where they fill their folder (a folder's only
  // file stays a file) until the user changes that folder's check.
  void SetCheckedPaths(const QStringList& folders, const QStringList& files);

  int State(const QModelIndex& index) const;
  QString Path(const QModelIndex& index) const;
  // The item of `path` among the loaded items below the roots (nothing is loaded for it).
  QModelIndex FindLoaded(const QString& path) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  struct Node;
  Node* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const Node* node) const;
  void Insert(Node* parent, const QString& path, const QString& name);
  void SetSubtree(Node* node, int state);
  void Changed(Node* node);
  void CheckPath(const QString& path);
  void Collect(Node* node, QStringList& folders, QStringList& files);

  std::unique_ptr<Node> root_;  // invisible; its children are the two roots
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_SHELL_TREE_SHELL_TREE_MODEL_H
