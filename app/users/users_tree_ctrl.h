// CUsersTreeCtrl: the one control that shows the office's users, a tree view over a UsersTree
// (the rules) through UsersTreeModel. It turns keys, clicks and its context menus (45 in
// user-manager mode, 46 in share-list mode; 44, the permissions alone, for the hosts' permission
// buttons) into the tree's operations, and once the user has interacted it posts message 2025
// to its parent after every accepted tick or permission change.
//
// In user-manager mode a user is dragged onto a section (Qt's drag and drop; the tree's move
// rules decide, and a refused drop beeps).
//
// Commands reach the parent first: a parent (or an ancestor) that implements
// UsersTreeCommandHandler and handles the command takes it; the control handles the three
// permission commands itself, and Details and Fingerprint (the selected user's details and key
// fingerprint, as the hosts' buttons of those numbers show them). GUI thread only.
#ifndef APP_USERS_USERS_TREE_CTRL_H
#define APP_USERS_USERS_TREE_CTRL_H

#include <QMenu>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/users/users_tree.h"
#include "app/users/users_tree_model.h"

namespace vaulder_gui {
class ObjectMessageTarget;
}

namespace vaulder_app {

// The message the control posts to its parent after a change the user made.
inline constexpr uint32_t kMessageUsersTreeChanged = 2025;

class UsersTreeCommandHandler {
 public:
  virtual ~UsersTreeCommandHandler() = default;
  // True when the command was handled.
  virtual bool OnUsersTreeCommand(int32_t command) = 0;
};

class CUsersTreeCtrl : public QTreeView {
 public:
  // `users` and `central` are not owned and outlive the control.
  CUsersTreeCtrl(vaulder_user_info* users, const std::string& office_name, UsersCentral* central,
                 QWidget* parent = nullptr);
  ~CUsersTreeCtrl() override;

  UsersTree& tree() { return tree_; }
  UsersTreeModel& model_of_tree() { return *model_; }

  void InitColumns(bool user_manager, bool at_least_one_manager);
  void FillTree(const std::string& own_user_name);
  void ShowFlatTree(bool flat);
  void ShowOnlyShares(bool only);
  // A host's "Show flat list" and "Show selected shares only": the view switched with the
  // user-has-interacted switch held off, so that the rebuild posts no notices, and the time
  // taken written to the debug pane ("Tree->flat flip = 12ms").
  void SwitchFlatForHost(bool flat);
  void SwitchOnlySharesForHost(bool only);
  void GetShareList(vaulder_object_share_list& list, std::vector<std::string>* names = nullptr);
  bool ReportDisabledUsers(const vaulder_object_share_list& list, bool add_only);
  void RefreshUserNodes(UsersTreeNode* start = nullptr);
  // The user details dialog of a user node; true when it ended with OK.
  bool ShowUserDetails(UsersTreeNode* node);
  // The fingerprint sheet of the selected user (or "This user does not have a key.").
  void FingerprintSelected();

  UsersTreeNode* SelectedNode() const;
  // Scrolls the node into view (its parents opened), selects it and makes it current; false
  // (the previous current node kept) when it cannot be selected.
  bool SelectNode(UsersTreeNode* node);
  UsersTreeNode* CurrentNode() const { return current_; }
  void SetCurrentNode(UsersTreeNode* node) { current_ = node; }

  // Menus 44 (permissions), 45 (user manager) and 46 (share list), owned by the caller.
  static std::unique_ptr<QMenu> MakeMenu(int id, QWidget* parent);
  // Marks and enables the context menu's entries for `node`.
  void PrepareContextMenu(QMenu& menu, UsersTreeNode* node);
  // Routes a command: the parent first, then the control.
  bool OnCommand(int32_t command);

  // User-manager mode: a drag of `node` may start (the tree's move rules with no target); the
  // node is then the dragged one.
  bool BeginUserDrag(UsersTreeNode* node);
  // The dragged user released over `over` (none: the root): moved, selected and 2025 posted,
  // or a beep. False when nothing moved.
  bool DropDraggedUser(UsersTreeNode* over);
  UsersTreeNode* DraggedNode() const { return dragged_; }

  // The refused drop's beep (tests count it instead).
  std::function<void()> beep;
  // Runs a context menu and answers the chosen action (tests answer it instead).
  std::function<QAction*(QMenu&, const QPoint&)> menu_runner;
  // Called with the new current node whenever the selection changes.
  std::function<void(UsersTreeNode*)> on_selection_changed;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Whether `pos` lies on the check image of the row at `index`.
  bool OnCheckImage(const QModelIndex& index, const QPoint& pos) const;
  void ShowContextMenu(const QPoint& pos);
  void PostChangeNotice();
  bool IsOwnDrag(const QDropEvent& event) const;
  void AfterRebuild();
  void ColumnResized();
  void TimedSwitch(const char* what, const std::function<void()>& switch_view);

  UsersTree tree_;
  UsersTreeModel* model_;
  UsersCentral* central_;
  UsersTreeNode* current_ = nullptr;
  UsersTreeNode* dragged_ = nullptr;
  bool button_pressed_here_ = false;
  bool applying_widths_ = false;
  bool restoring_ = false;  // a rebuild's expansions are being restored
  std::map<int, double> column_fractions_;
  std::unique_ptr<vaulder_gui::ObjectMessageTarget> parent_target_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USERS_TREE_CTRL_H
