/*
 * Shows a UsersTree in a QTreeView and turns mouse, keyboard, menu and drag input into calls on
 * it; the tree decides, and its answers come back through the model's callbacks. A rebuild arrives
 * at AfterRebuild, which opens the expanded nodes again, and an accepted tick arrives at
 * PostChangeNotice, which tells the parent widget. Node pointers kept here (`current_`,
 * `dragged_`) are good only until the tree drops the node, so they are cleared around rebuilds and
 * drops. Two flags tell the control's own actions from the user's: `restoring_` for expansions and
 * `applying_widths_` for column widths. InitColumns sets the mode that the menus, ticks and drags
 * depend on.
 */
#include "app/users/users_tree_ctrl.h"

#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QThread>
#include <optional>
#include <vector>

#include "app/users/dialog_support.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "gui_components/menus/menu_resources.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

bool IsPermissionCommand(int32_t command) {
  return command == kCommandReader || command == kCommandAuthor || command == kCommandManager;
}

// Appends the menu level that starts at items[at] to `menu` (the permissions as one radio
// group); answers the position after the level.
size_t AddMenuLevel(QMenu& menu, const std::vector<vaulder_gui::MenuTemplateItem>& items,
                    size_t at) {
  // One group per menu level, made at the first permission item. QActionGroup is exclusive by
  // default, so checking one permission unchecks the others; the menu owns the group.
  QActionGroup* permissions = nullptr;
  while (at < items.size()) {
    const vaulder_gui::MenuTemplateItem& item = items[at++];
    if ((item.flags & vaulder_gui::kMenuPopup) != 0) {
      // `at` already stands behind the popup's own entry, so the recursion starts at its first
      // child and answers the position after its last one.
      at = AddMenuLevel(*menu.addMenu(item.text), items, at);
    } else if (item.id == 0) {
      menu.addSeparator();
    } else {
      QAction* action = menu.addAction(item.text);
      action->setData(static_cast<int32_t>(item.id));
      if (IsPermissionCommand(item.id)) {
        if (permissions == nullptr) permissions = new QActionGroup(&menu);
        action->setCheckable(true);
        permissions->addAction(action);
      }
    }
    // Tested after the submenu has been read: a popup that is the last entry of its level carries
    // the end flag itself and must still close this level once its children are in.
    if ((item.flags & vaulder_gui::kMenuEnd) != 0) break;
  }
  return at;
}

}  // namespace

CUsersTreeCtrl::CUsersTreeCtrl(vaulder_user_info* users, const std::string& office_name,
                               UsersCentral* central, QWidget* parent)
    : QTreeView(parent), tree_(users, office_name, central), central_(central) {
  model_ = new UsersTreeModel(&tree_, this);
  tree_.SetOwner(this);
  setModel(model_);
  setIconSize(QSize(32, 16));
  // Lets the view measure one row for the whole tree instead of asking for each row's height,
  // which matters with thousands of users.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  setAllColumnsShowFocus(true);
  // The menu opens from the right press in mousePressEvent; Qt's own context menu event is not
  // wanted beside it.
  setContextMenuPolicy(Qt::NoContextMenu);
  model_->on_rebuilt = [this] { AfterRebuild(); };
  model_->on_change_notice = [this] { PostChangeNotice(); };
  model_->on_scroll_to = [this](UsersTreeNode* node) {
    if (node == nullptr) return;
    restoring_ = true;  // the view expands the node's parents to show it
    scrollTo(model_->IndexOf(node));
    restoring_ = false;
  };
  // Keeps the node's `expanded` flag in step with the view, as AfterRebuild reads it. When the
  // opened node cannot be selected, the former current node is selected again.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (UsersTreeNode* node = model_->NodeOf(index)) {
      node->expanded = true;
      // The user's expansion makes the node current; a rebuild's restoring does not.
      if (!restoring_ && !SelectNode(node)) SelectNode(current_);
    }
  });
  // Has to follow setModel, which gives the view a new selection model; a connection made earlier
  // would hang on the old one.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (on_selection_changed) on_selection_changed(SelectedNode());
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (UsersTreeNode* node = model_->NodeOf(index)) node->expanded = false;
  });
  // Qt reports widths set by code here as well as those the user drags; ColumnResized tells them
  // apart by `applying_widths_`.
  connect(header(), &QHeaderView::sectionResized, this, [this] { ColumnResized(); });
  menu_runner = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
  beep = [] { QApplication::beep(); };
}

// The model works on `tree_`, a member that is gone before QObject deletes its children. So the
// view lets go of the model and the model is deleted here, while the tree still exists.
CUsersTreeCtrl::~CUsersTreeCtrl() {
  setModel(nullptr);
  delete model_;
}

void CUsersTreeCtrl::InitColumns(bool user_manager, bool at_least_one_manager) {
  model_->SetColumns(tree_.InitColumns(user_manager, at_least_one_manager));
  setDragEnabled(user_manager);
  setAcceptDrops(user_manager);
  viewport()->setAcceptDrops(user_manager);
  setDropIndicatorShown(user_manager);
  // The floor of 200 keeps the columns visible when the control has not been laid out yet. A
  // viewport of 400 gives 200 and 200 with two columns, or 200, 100 and 100 with three.
  const int width = std::max(viewport()->width(), 200);
  applying_widths_ = true;
  setColumnWidth(0, width / 2);
  if (model_->columnCount() == 2) {
    setColumnWidth(1, width / 2);
  } else {
    setColumnWidth(1, width / 4);
    setColumnWidth(2, width / 4);
  }
  applying_widths_ = false;
}

void CUsersTreeCtrl::FillTree(const std::string& own_user_name) {
  WaitCursor wait;
  // The rebuild replaces the nodes, so the pointer is dropped before it starts; the two view
  // switches below do the same.
  current_ = nullptr;
  tree_.FillTree(own_user_name);
  setFocus();
  scrollToTop();
}

void CUsersTreeCtrl::ShowFlatTree(bool flat) {
  WaitCursor wait;
  current_ = nullptr;
  tree_.ShowFlatTree(flat);
}

void CUsersTreeCtrl::ShowOnlyShares(bool only) {
  WaitCursor wait;
  current_ = nullptr;
  tree_.ShowOnlyShares(only);
}

// Runs a view switch with the interacted flag down, so that ticks set again by the rebuild do not
// reach the host as the user's changes. The former flag comes back afterwards, and the time taken
// goes to the debug log when there is a central.
void CUsersTreeCtrl::TimedSwitch(const char* what, const std::function<void()>& switch_view) {
  QElapsedTimer timer;
  timer.start();
  const bool interacted = tree_.user_has_interacted();
  tree_.SetUserHasInteracted(false);
  switch_view();
  tree_.SetUserHasInteracted(interacted);
  if (central_ != nullptr) {
    central_->DebugLog(std::string(what) + " flip = " + std::to_string(timer.elapsed()) + "ms");
  }
}

void CUsersTreeCtrl::SwitchFlatForHost(bool flat) {
  TimedSwitch(flat ? "Tree->flat" : "Flat->tree", [&] { ShowFlatTree(flat); });
}

void CUsersTreeCtrl::SwitchOnlySharesForHost(bool only) {
  TimedSwitch(only ? "All->shares" : "Shares->all", [&] { ShowOnlyShares(only); });
}

void CUsersTreeCtrl::GetShareList(vaulder_object_share_list& list,
                                  std::vector<std::string>* names) {
  tree_.GetShareList(list, names);
}

bool CUsersTreeCtrl::ReportDisabledUsers(const vaulder_object_share_list& list, bool add_only) {
  WaitCursor wait;
  return tree_.ReportDisabledUsers(list, add_only);
}

void CUsersTreeCtrl::RefreshUserNodes(UsersTreeNode* start) { tree_.RefreshUserNodes(start); }

// Opens in the view what the nodes have marked as expanded. With `restoring_` up, the expanded
// signals raised here do not select one node after another.
void CUsersTreeCtrl::AfterRebuild() {
  current_ = nullptr;
  restoring_ = true;
  std::vector<UsersTreeNode*> stack;
  if (tree_.root() != nullptr) stack.push_back(tree_.root());
  while (!stack.empty()) {
    UsersTreeNode* node = stack.back();
    stack.pop_back();
    if (node->expanded) setExpanded(model_->IndexOf(node), true);
    for (const auto& child : node->children) {
      // Closed children are not pushed, so the walk costs only the open part of the tree and not
      // every user of the office.
      if (child->expanded) stack.push_back(child.get());
    }
  }
  restoring_ = false;
}

UsersTreeNode* CUsersTreeCtrl::SelectedNode() const {
  const QModelIndexList selected = selectionModel()->selectedRows();
  return selected.isEmpty() ? nullptr : model_->NodeOf(selected.front());
}

// Makes `node` the selected and current one. A node without a valid index answers false and leaves
// the selection and `current_` as they were, which the expanded handler relies on for its
// fallback.
bool CUsersTreeCtrl::SelectNode(UsersTreeNode* node) {
  const QModelIndex index = model_->IndexOf(node);
  if (!index.isValid()) return false;
  // In view first, its parents opened: an opened parent does not take the selection.
  const bool restoring = restoring_;
  restoring_ = true;
  scrollTo(index);
  // Back to the former value and not to false: a call made during a restoring must not end it.
  restoring_ = restoring;
  setCurrentIndex(index);
  selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  current_ = node;
  return true;
}

bool CUsersTreeCtrl::ShowUserDetails(UsersTreeNode* node) {
  if (node == nullptr || !node->IsUser()) return false;
  // Locked when the node has no parent or its user is the last Security Officer of the scope. The
  // check runs with `message` false, so opening the details raises no warning box.
  const bool locked = node->parent == nullptr || (node->user->is_security_officer() &&
                                                  !tree_.IsNotLastSecurityOfficer(node, false));
  const int result = UsersDialogSeam().UserDetails(*node->user, tree_.office_name(), &tree_, locked,
                                                   !tree_.user_manager_mode(), this);
  if (result != kIdOk) return false;
  // The node holds copies of the record's texts and its key state, so they are taken afresh after
  // an OK.
  tree_.UpdateUserNode(node, false);
  return true;
}

void CUsersTreeCtrl::FingerprintSelected() {
  UsersTreeNode* node = SelectedNode();
  if (node != nullptr) current_ = node;
  if (node == nullptr || !node->IsUser()) return;
  // Computed anew instead of read from `node->usable`, which is only as recent as the node's last
  // update.
  if (HasUsableKey(*node->user, tree_.KeyExpiryMonths())) {
    UsersDialogSeam().Fingerprint(*central_, *node->user, -1, this);
  } else {
    vaulder_gui::MessageBoxes().Show(this, "Vaulder", "This user does not have a key.",
                                     QMessageBox::Warning, QMessageBox::Ok);
  }
}

std::unique_ptr<QMenu> CUsersTreeCtrl::MakeMenu(int id, QWidget* parent) {
  // The menus are built into the program: one that does not load is a broken build.
  const std::optional<std::vector<vaulder_gui::MenuTemplateItem>> items =
      vaulder_gui::LoadMenuTemplate(QString::number(id));
  if (!items || items->empty() || ((*items)[0].flags & vaulder_gui::kMenuPopup) == 0) {
    VAULDER_FATAL("CUsersTreeCtrl::MakeMenu");
  }
  // The resource's one popup is the context menu.
  auto menu = std::make_unique<QMenu>(parent);
  // Starts behind the popup entry, so that its items land directly in `menu` and not in a submenu
  // of it.
  AddMenuLevel(*menu, *items, 1);
  return menu;
}

// Adjusts a freshly made menu to `node`. In user-manager mode it walks the submenus too, greying
// commands and setting the default item; in share-list mode it only sets the radio mark.
void CUsersTreeCtrl::PrepareContextMenu(QMenu& menu, UsersTreeNode* node) {
  if (tree_.user_manager_mode()) {
    const UsersTree::MenuState state = tree_.UserManagerMenuState(node);
    const QList<QAction*> top = menu.actions();
    std::vector<QAction*> pending(top.begin(), top.end());
    while (!pending.empty()) {
      QAction* action = pending.back();
      pending.pop_back();
      if (action->menu() != nullptr) {
        for (QAction* inner : action->menu()->actions()) pending.push_back(inner);
        continue;
      }
      const int32_t command = action->data().toInt();
      if (state.greyed.count(command) != 0) action->setEnabled(false);
      // Separators carry no data and read as command 0, which is also the value for no default
      // item; without the first test a separator could become the default.
      if (command != 0 && command == state.default_command) menu.setDefaultAction(action);
    }
    return;
  }
  // Share-list mode: the radio mark on the node's exact permission word.
  const int32_t marked = tree_.MarkedPermissionCommand(node);
  std::vector<QAction*> actions;
  for (QAction* action : menu.actions()) actions.push_back(action);
  for (QAction* action : actions) {
    if (action->isCheckable()) action->setChecked(action->data().toInt() == marked);
  }
}

// Offers the command to the nearest ancestor that is a UsersTreeCommandHandler, and to no other
// further up. If that one declines, or there is none, the permissions, Details and Fingerprint are
// done here; other commands, such as kCommandNewUser, answer false.
bool CUsersTreeCtrl::OnCommand(int32_t command) {
  for (QWidget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
    if (auto* handler = dynamic_cast<UsersTreeCommandHandler*>(widget)) {
      if (handler->OnUsersTreeCommand(command)) return true;
      break;
    }
  }
  if (IsPermissionCommand(command)) {
    WaitCursor wait;
    tree_.PermissionCommand(SelectedNode(), command);
    return true;
  }
  // Details and Fingerprint are the hosts' buttons of the same numbers; a host that does not
  // take the menu's command gets what those buttons do.
  if (command == kCommandDetails) {
    ShowUserDetails(SelectedNode());
    return true;
  }
  if (command == kCommandFingerprint) {
    FingerprintSelected();
    return true;
  }
  return false;
}

void CUsersTreeCtrl::ShowContextMenu(const QPoint& pos) {
  const QModelIndex index = indexAt(pos);
  UsersTreeNode* node = model_->NodeOf(index);
  // Selected before the menu opens, because OnCommand acts on SelectedNode and not on the place
  // clicked.
  if (node != nullptr) SelectNode(node);
  int id = tree_.user_manager_mode() ? 45 : 46;
  if (!tree_.user_manager_mode() && tree_.settings().no_permissions_column) return;
  std::unique_ptr<QMenu> menu = MakeMenu(id, this);
  PrepareContextMenu(*menu, node);
  QAction* chosen = menu_runner(*menu, viewport()->mapToGlobal(pos));
  // A menu closed without a choice gives no action, and an action without data has no command to
  // run.
  if (chosen != nullptr && chosen->data().isValid()) OnCommand(chosen->data().toInt());
}

// Whether `pos` lies on the check mark, the left 16 pixels of the 32 pixel wide icon in column 0,
// over the full row height. With the icon starting at x = 40, x from 40 to 55 hits and 56, on the
// user image, does not.
bool CUsersTreeCtrl::OnCheckImage(const QModelIndex& index, const QPoint& pos) const {
  if (!index.isValid() || tree_.user_manager_mode() || tree_.settings().no_check_boxes) {
    return false;
  }
  const QModelIndex first = index.sibling(index.row(), 0);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(first);
  // Without this feature the style reserves no room for an icon and the rectangle comes back
  // empty.
  option.features |= QStyleOptionViewItem::HasDecoration;
  option.decorationSize = iconSize();
  const QRect decoration =
      style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
  QRect check = decoration;
  check.setWidth(16);
  check.setHeight(option.rect.height());
  check.moveTop(option.rect.top());
  return check.contains(pos);
}

void CUsersTreeCtrl::keyPressEvent(QKeyEvent* event) {
  // Kept from QTreeView, which has its own uses for the space key.
  if (event->key() == Qt::Key_Space) {
    event->accept();  // the release toggles
    return;
  }
  QTreeView::keyPressEvent(event);
}

void CUsersTreeCtrl::keyReleaseEvent(QKeyEvent* event) {
  // Set before the toggle below, since the tree sends change notices only once the user has
  // interacted. Any released key counts, not just the space bar.
  tree_.SetUserHasInteracted(true);
  const bool ticks = !tree_.user_manager_mode() && !tree_.settings().no_check_boxes;
  // Auto-repeat sends releases as well while the key is held; skipping them makes one long press
  // one toggle.
  if (ticks && !tree_.settings().read_only && event->key() == Qt::Key_Space &&
      !event->isAutoRepeat()) {
    if (UsersTreeNode* node = SelectedNode()) {
      WaitCursor wait;
      tree_.ToggleNode(node);
      event->accept();
      return;
    }
  }
  QTreeView::keyReleaseEvent(event);
}

void CUsersTreeCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A right press does not reach QTreeView, so in a read-only tree it changes nothing, not even
  // the selection.
  if (event->button() == Qt::RightButton) {
    if (!tree_.settings().read_only) ShowContextMenu(pos);
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    if (UsersTreeNode* node = model_->NodeOf(indexAt(pos))) current_ = node;
    button_pressed_here_ = true;
  }
  QTreeView::mousePressEvent(event);
}

void CUsersTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  tree_.SetUserHasInteracted(true);
  const bool pressed_here = button_pressed_here_;
  button_pressed_here_ = false;
  // A release toggles only if its press was seen here. In share-list mode the second click of a
  // double click on a user goes to mouseDoubleClickEvent, which leaves the flag down, so that
  // release does not tick a second time.
  if (tree_.settings().read_only || !pressed_here) return;
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (!OnCheckImage(index, pos)) return;
  UsersTreeNode* node = model_->NodeOf(index);
  SelectNode(node);
  WaitCursor wait;
  tree_.ToggleNode(node);
}

void CUsersTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  UsersTreeNode* node = model_->NodeOf(indexAt(event->position().toPoint()));
  if (node != nullptr && node->IsUser() && !tree_.user_manager_mode()) {
    current_ = node;
    ShowUserDetails(node);
    event->accept();
    return;
  }
  QTreeView::mouseDoubleClickEvent(event);
}

void CUsersTreeCtrl::ColumnResized() {
  if (applying_widths_) return;
  const int width = viewport()->width();
  if (width <= 0) return;
  // Records every column, not just the one dragged, as its part of the viewport: 200 of 800 pixels
  // is 0.25.
  for (int column = 0; column < model_->columnCount(); ++column) {
    column_fractions_[column] = static_cast<double>(columnWidth(column)) / width;
  }
}

// Scales the columns to the new width by the fractions the user left, then spreads the remainder
// evenly. Fractions 0.5, 0.25 and 0.2 at 1000 pixels use 950, so each column gets 16 more: 516,
// 266 and 216. Fractions adding up to more than 1 make the share negative and pull the columns
// back into view.
void CUsersTreeCtrl::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  if (column_fractions_.empty()) return;
  const int cx = viewport()->width();
  const int columns = model_->columnCount();
  if (columns == 0) return;
  int used = 0;
  for (const auto& [column, fraction] : column_fractions_) {
    used += static_cast<int>(cx * fraction);
  }
  const int share = (cx - used) / columns;
  // The rounded widths set below must not be recorded as new fractions, or the user's proportions
  // would drift with each resize.
  applying_widths_ = true;
  for (const auto& [column, fraction] : column_fractions_) {
    if (column < columns) setColumnWidth(column, static_cast<int>(cx * fraction) + share);
  }
  applying_widths_ = false;
}

// Tells the parent widget that ticks or permissions changed; without a parent there is nobody to
// tell. The waiting below holds the GUI thread, for about 15 seconds at most.
void CUsersTreeCtrl::PostChangeNotice() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  // Made at the first notice and then kept, so that Pending can still count the notices posted
  // before.
  if (parent_target_ == nullptr) {
    parent_target_ = std::make_unique<vaulder_gui::ObjectMessageTarget>(parent);
  }
  // A notice still on its way says the same as a new one: a section ticked over thousands of
  // users posts once, not once per user (which would fill the queue and stop the process).
  if (parent_target_->Pending() > 0) return;
  // The throttled post: a full queue is given 150 tries 100 ms apart before the process stops.
  for (int attempt = 0; attempt < 150; ++attempt) {
    if (parent_target_->Post(kMessageUsersTreeChanged, 0, 0)) return;
    QThread::msleep(100);
  }
  VAULDER_FATAL_TEXT("ThrottledPostMessage", "message queue overflow");
}

// ---- Drag and drop (user-manager mode) ------------------------------------------------------

namespace {

constexpr char kUserDragFormat[] = "application/x-vaulder-user";

}  // namespace

// Notes the node as the one being dragged, if the mode and the tree let it move. The drag handlers
// below accept nothing until this has succeeded.
bool CUsersTreeCtrl::BeginUserDrag(UsersTreeNode* node) {
  dragged_ = nullptr;
  if (!tree_.user_manager_mode() || tree_.settings().read_only ||
      !tree_.CanMoveNode(node, nullptr)) {
    return false;
  }
  dragged_ = node;
  return true;
}

bool CUsersTreeCtrl::DropDraggedUser(UsersTreeNode* over) {
  UsersTreeNode* dragged = dragged_;
  // Cleared before the move, so that one drag can end in one drop at most.
  dragged_ = nullptr;
  // Copied while the node is certain to exist: the move may put another node in its place, so the
  // user is found again by name afterwards.
  const std::string name = dragged != nullptr ? dragged->text : std::string();
  if (dragged == nullptr || !tree_.DropUser(dragged, over)) {
    if (beep) beep();
    return false;
  }
  SelectNode(tree_.FindUserNode(name));
  return true;
}

// Replaces QTreeView's version, which removes the dragged rows from the model after a move; here
// DropUser has already changed the tree.
void CUsersTreeCtrl::startDrag(Qt::DropActions) {
  UsersTreeNode* node = SelectedNode();
  if (node == nullptr) node = current_;
  if (!BeginUserDrag(node)) return;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setData(kUserDragFormat, QByteArray::fromStdString(node->text));
  drag->setMimeData(data);
  // Runs until the button is released; the enter, move and drop handlers are called from inside
  // it.
  drag->exec(Qt::MoveAction);
  // Covers a drag that was cancelled or released outside this control, where DropDraggedUser did
  // not run.
  dragged_ = nullptr;
}

// Only this control's own drag carries a dragged node.
bool CUsersTreeCtrl::IsOwnDrag(const QDropEvent& event) const {
  // The format alone is not enough: another tree control offers it too, but its node belongs to a
  // different UsersTree.
  return dragged_ != nullptr && event.mimeData() != nullptr &&
         event.mimeData()->hasFormat(kUserDragFormat);
}

void CUsersTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (IsOwnDrag(*event)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void CUsersTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
  if (!IsOwnDrag(*event)) {
    event->ignore();
    return;
  }
  // Accepted over every place, without asking the tree; whether the target takes the user is
  // decided at the drop, by DropUser.
  event->acceptProposedAction();
}

void CUsersTreeCtrl::dropEvent(QDropEvent* event) {
  if (!IsOwnDrag(*event)) {
    event->ignore();
    return;
  }
  // Released below the last row this gives no node, which the tree takes as its root.
  UsersTreeNode* over = model_->NodeOf(indexAt(event->position().toPoint()));
  if (DropDraggedUser(over)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

}  // namespace vaulder_app
