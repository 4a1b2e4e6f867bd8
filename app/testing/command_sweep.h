// The command sweep's parts (app/shell/program_command_sweep_server_test.cpp): the answerer
// of whatever the program shows (the active popup menu and modal window, by class), the state
// a person could see change after a command, and the sweep that triggers the frame's menu bar,
// toolbar and context menus through their real QActions and names what each did; with the
// small drivers the suite's other cases answer their windows with. Header-only; GUI thread.
#ifndef APP_TESTING_COMMAND_SWEEP_H
#define APP_TESTING_COMMAND_SWEEP_H

#include <cxxabi.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/host/host_view.h"
#include "app/shell/lockout/lockout_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/recording_desktop.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/list/cipher_list_view.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

namespace vaulder_app::testing {

using SweepStrings = std::vector<std::string>;
// The longest the sweep waits for one command to settle.
constexpr int kSweepWaitMs = 60000;

// The text of a menu item or button as a person reads it: without its mnemonic marks and
// its shortcut.
inline std::string Plain(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('&'));
  const qsizetype tab = out.indexOf(QLatin1Char('\t'));
  if (tab >= 0) out.truncate(tab);
  return out.trimmed().toStdString();
}

// The object's own class (the program's dialogs carry no meta-object of their own).
inline std::string ClassOf(const QObject* object) {
  if (object == nullptr) return "none";
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : object->metaObject()->className();
  std::free(name);
  return out;
}

// An item of a context menu as it showed: its path ("More > Export..."), command id and state.
struct MenuItem {
  std::string path;
  uint32_t id = 0;
  bool enabled = false;
  bool checked = false;
};

// The items of `menu` and its submenus, each submenu's states as its showing sets them.
inline void RecordItems(QMenu& menu, const std::string& prefix, std::vector<MenuItem>& out) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const std::string path = prefix + Plain(action->text());
    if (action->menu() != nullptr) {
      emit action->menu()->aboutToShow();
      RecordItems(*action->menu(), path + " > ", out);
      continue;
    }
    out.push_back({path, action->data().toUInt(), action->isEnabled(),
                   action->isCheckable() && action->isChecked()});
  }
}

// A box that tells of a failure: a warning whose text says that something failed, could not be
// done or went wrong. The program's refusals ("You cannot move this document because: ...")
// and its questions are not failures.
inline bool IsFailureBox(const QMessageBox& box) {
  if (box.icon() != QMessageBox::Warning && box.icon() != QMessageBox::Critical) return false;
  const QString text = box.text().toLower();
  for (const char* word :
       {"error", "unable", "failed", "cannot continue", "will not continue", "could not"}) {
    if (text.contains(QLatin1String(word))) return true;
  }
  return false;
}

inline bool MenuHolds(QMenu& menu, uint32_t id) {
  for (QAction* action : menu.actions()) {
    if (action->menu() != nullptr ? MenuHolds(*action->menu(), id)
                                  : action->data().toUInt() == id) {
      return true;
    }
  }
  return false;
}

// Answers, every 5 ms, what the program shows: the active popup menu and the active modal
// window, each by its class, as a person would. Whatever may open a window of its own runs
// from a zero timer of its own, so that this timer goes on answering the windows it opens.
class WindowAnswerer {
 public:
  WindowAnswerer(const ObfuscatedString& password, RecordingDesktop& desktop)
      : password_(password), desktop_(desktop) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    timer_.start(5);
  }
  ~WindowAnswerer() { timer_.stop(); }

  // A context menu's item to choose when the menu shows; none: its items are recorded and it
  // closes.
  std::optional<uint32_t> choose;
  std::vector<MenuItem> recorded;
  // What was answered (class and title, a box's text), in order; the failure boxes among them;
  // the dialogs whose Help asked nobody.
  SweepStrings answered;
  SweepStrings failure_boxes;
  SweepStrings dead_help;
  // The guides the Help buttons pressed here opened.
  size_t help_opens = 0;
  // The user the users trees' menus are opened over (none, or a tree without him: the tree's
  // first leaf). The own user of a share list stays its Manager whatever is chosen, so the
  // sweep names another.
  std::string tree_user;
  // The commands of the users trees' menus (45 and 46) run inside the dialogs, with what each
  // did.
  SweepStrings tree_commands;
  SweepStrings tree_failures;
  SweepStrings tree_menus;

 private:
  void Tick() {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      AnswerMenu(*menu);
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == busy_ || modal->property("sweep_pending").toBool()) return;
    modal->setProperty("sweep_pending", true);
    QPointer<QWidget> guarded(modal);
    QTimer::singleShot(0, modal, [this, guarded] {
      if (guarded == nullptr) return;
      guarded->setProperty("sweep_pending", false);
      // A window whose users tree is being worked is answered once that is done.
      if (guarded == busy_) return;
      Answer(*guarded);
    });
  }

  // A person's keys on the menu: the wanted item highlighted and Return, or its submenu opened
  // with Right; from a zero timer, as a chosen item may open a window.
  void AnswerMenu(QMenu& menu) {
    if (menu.property("sweep_pending").toBool()) return;
    if (!choose) {
      RecordItems(menu, "", recorded);
      menu.close();
      return;
    }
    QAction* target = nullptr;
    int key = Qt::Key_Return;
    for (QAction* action : menu.actions()) {
      if (action->menu() == nullptr && action->data().toUInt() == *choose && action->isEnabled()) {
        target = action;
      }
    }
    if (target == nullptr) {
      for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr && MenuHolds(*action->menu(), *choose)) target = action;
      }
      key = Qt::Key_Right;
    }
    if (target == nullptr) {
      menu.close();
      return;
    }
    if (key == Qt::Key_Return) choose.reset();
    menu.setProperty("sweep_pending", true);
    QPointer<QMenu> guarded(&menu);
    QPointer<QAction> action(target);
    QTimer::singleShot(0, &menu, [guarded, action, key] {
      if (guarded == nullptr || action == nullptr) return;
      guarded->setProperty("sweep_pending", false);
      guarded->setActiveAction(action);
      QTest::keyClick(guarded, static_cast<Qt::Key>(key));
    });
  }

  void Answer(QWidget& modal) {
    if (QApplication::activeModalWidget() != &modal) return;
    const int attempts = modal.property("sweep_attempts").toInt();
    modal.setProperty("sweep_attempts", attempts + 1);
    if (attempts == 0) {
      std::string seen = ClassOf(&modal) + " \"" + modal.windowTitle().toStdString() + "\"";
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        const std::string text = box->text().simplified().toStdString();
        seen += " [" + text + "]";
        if (IsFailureBox(*box)) failure_boxes.push_back(text);
      }
      answered.push_back(seen);
      PressHelp(modal);
      ExerciseUsersTrees(modal);
      if (QApplication::activeModalWidget() != &modal) return;
    }
    if (auto* lockout = dynamic_cast<LockoutDialog*>(&modal); lockout != nullptr && attempts == 0) {
      lockout->Password()->SetSecureText(password_);
      lockout->OkButton()->click();
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      QAbstractButton* button = box->escapeButton();
      for (const auto standard :
           {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Close, QMessageBox::Ok}) {
        if (button == nullptr) button = box->button(standard);
      }
      if (button != nullptr) {
        button->click();
      } else {
        box->done(QMessageBox::Cancel);
      }
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
      // Cancel as a person would; a dialog that asks again on Cancel and is told No each time
      // is ended without its question at the second try.
      if (attempts == 0) {
        dialog->reject();
      } else {
        dialog->done(QDialog::Rejected);
      }
      return;
    }
    modal.close();
  }

  // Every "Help" of the window must reach the help route: the guide handed to the desktop.
  void PressHelp(QWidget& modal) {
    std::vector<QAbstractButton*> helps;
    for (QAbstractButton* button : modal.findChildren<QAbstractButton*>()) {
      if (button->isVisible() && button->isEnabled() && Plain(button->text()) == "Help") {
        helps.push_back(button);
      }
    }
    for (QAbstractButton* button : helps) {
      const size_t before = desktop_.Urls().size();
      button->click();
      if (desktop_.Urls().size() == before) {
        dead_help.push_back(ClassOf(&modal) + " \"" + modal.windowTitle().toStdString() + "\"");
      }
      help_opens += desktop_.Urls().size() - before;
    }
  }

  // A users tree's context menu (45 in the user manager, 46 elsewhere), once per dialog class:
  // every enabled item over `tree_user`, each answered as the frame's commands are.
  void ExerciseUsersTrees(QWidget& modal) {
    const std::string where = ClassOf(&modal);
    if (trees_done_.count(where) != 0) return;
    // By the object's own class: the control carries no meta-object of its own, so
    // findChildren<CUsersTreeCtrl*> would give every tree view, the backup wizard's file system
    // tree among them, which expandAll would load folder by folder to the last file on the disk.
    for (QTreeView* view : modal.findChildren<QTreeView*>()) {
      auto* tree = dynamic_cast<CUsersTreeCtrl*>(view);
      if (tree == nullptr || !tree->isVisible() || tree->model() == nullptr) continue;
      // From here the window is not answered by the timer: its menus run nested event loops.
      busy_ = &modal;
      tree->expandAll();
      QCoreApplication::processEvents();
      QModelIndex user = Leaf(*tree->model(), QModelIndex(), tree_user);
      if (!user.isValid()) user = Leaf(*tree->model(), QModelIndex(), "");
      if (!user.isValid() || tree->visualRect(user).isEmpty()) {
        busy_ = nullptr;
        continue;
      }
      trees_done_.insert(where);
      const QPoint at = tree->visualRect(user).center();
      recorded.clear();
      choose.reset();
      QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
      const std::vector<MenuItem> items = recorded;
      tree_menus.push_back(where + " (" + std::to_string(items.size()) + " items)");
      for (const MenuItem& item : items) {
        if (!item.enabled || item.id == 0) continue;
        if (QApplication::activeModalWidget() != &modal) break;
        const size_t windows = answered.size();
        int changes = 0;
        const auto count = [&changes] { ++changes; };
        QAbstractItemModel* model = tree->model();
        const QMetaObject::Connection c[] = {
            QObject::connect(model, &QAbstractItemModel::dataChanged, count),
            QObject::connect(model, &QAbstractItemModel::rowsInserted, count),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, count),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, count),
            QObject::connect(model, &QAbstractItemModel::modelReset, count),
            QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged,
                             count)};
        choose = item.id;
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
        for (const auto& connection : c) QObject::disconnect(connection);
        const std::string name = where + " menu > " + item.path;
        std::string did;
        for (size_t i = windows; i < answered.size(); ++i) did += " window " + answered[i] + ";";
        if (changes > 0) did += " tree";
        tree_commands.push_back(name + ":" + (did.empty() ? " nothing" : did));
        if (did.empty()) tree_failures.push_back(name);
      }
      busy_ = nullptr;
      return;
    }
  }

  // The first leaf (a user, or a section in a tree of sections) named `name`; any name when
  // empty.
  static QModelIndex Leaf(const QAbstractItemModel& model, const QModelIndex& parent,
                          const std::string& name) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
      const QModelIndex index = model.index(row, 0, parent);
      if (model.rowCount(index) == 0) {
        if (name.empty() || index.data().toString().toStdString() == name) return index;
        continue;
      }
      const QModelIndex leaf = Leaf(model, index, name);
      if (leaf.isValid()) return leaf;
    }
    return {};
  }

  ObfuscatedString password_;
  RecordingDesktop& desktop_;
  QTimer timer_;
  QPointer<QWidget> busy_;
  std::set<std::string> trees_done_;
};

// What a person could see change after a command.
struct Snapshot {
  int32_t active_type = 0;
  uint32_t filter = 0;
  std::vector<std::vector<int>> selections;
  std::string status;
  bool locked_out = false;
  ConnectionState connection = kDisconnected;
  bool log_shown = false;
  int tree_rows = 0;
  bool closing = false;

  bool operator==(const Snapshot&) const = default;
};

inline int CountRows(const QAbstractItemModel& model, const QModelIndex& parent) {
  int rows = model.rowCount(parent);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    rows += CountRows(model, model.index(row, 0, parent));
  }
  return rows;
}

inline std::vector<int> SelectedRows(vaulder_gui::CCipherListView* view) {
  std::vector<int> rows;
  if (view == nullptr || view->List() == nullptr || view->List()->selectionModel() == nullptr) {
    return rows;
  }
  for (const QModelIndex& index : view->List()->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

inline Snapshot Take(CMainFrame& frame) {
  Snapshot shot;
  CCentralInterface* central = frame.Central();
  if (central != nullptr) {
    shot.active_type = central->GetActiveType();
    shot.filter = central->GetCurrentFilter();
  }
  for (int32_t type = 1; type <= 4; ++type) {
    shot.selections.push_back(SelectedRows(frame.HostView()->ListPane().TypeView(type)));
  }
  shot.status = frame.CurrentStatus();
  shot.locked_out = frame.IsLockedOut();
  shot.connection = frame.GetConnectionState();
  shot.log_shown = frame.HostView()->IsStatusWindowVisible();
  QTreeView& tree = frame.HostView()->TreePane().Tree();
  shot.tree_rows = tree.model() != nullptr ? CountRows(*tree.model(), QModelIndex()) : 0;
  shot.closing = frame.IsClosing();
  return shot;
}

inline std::string Differences(const Snapshot& a, const Snapshot& b) {
  std::string out;
  const auto add = [&out](bool changed, const char* what) {
    if (changed) out += std::string(out.empty() ? "" : ",") + what;
  };
  add(a.active_type != b.active_type || a.filter != b.filter, "filter");
  add(a.selections != b.selections, "selection");
  add(a.status != b.status, "status");
  add(a.locked_out != b.locked_out, "lockout");
  add(a.connection != b.connection, "connection");
  add(a.log_shown != b.log_shown, "status window");
  add(a.tree_rows != b.tree_rows, "filter tree");
  add(a.closing != b.closing, "closing");
  return out;
}

// One command the sweep ran, with what it did.
struct Ran {
  std::string name;
  std::string did;
};

class Sweep {
 public:
  Sweep(ProgramFrame& program, WindowAnswerer& answerer, RecordingDesktop& desktop,
        std::function<size_t()> requests)
      : program_(program),
        frame_(program.Frame()),
        answerer_(answerer),
        desktop_(desktop),
        requests_(std::move(requests)) {}

  std::vector<Ran> ran;
  SweepStrings no_effect;
  // The commands that ended in a failure box, with the box's text.
  SweepStrings failed;
  std::set<uint32_t> done_ids;
  // Why a command has nothing to do in the state before it runs (empty: it has something);
  // a command that then does nothing is named with the reason instead of as without effect.
  std::function<std::string(uint32_t id)> nothing_to_do;

  // The area of `type` active with its filter `filter_id` and its first row selected (when it
  // has one).
  void Show(int32_t type, uint32_t filter_id) {
    type_ = type;
    filter_ = filter_id;
    Restore();
  }

  // Every item of the menu bar's menus (submenus included) and of the toolbar that is enabled
  // now and was not run yet, but those in `later`: each menu opened as a person opens it, the
  // item highlighted and Return pressed; each toolbar button clicked.
  void MenuBarAndToolBar(const std::set<uint32_t>& later) {
    for (QAction* top : frame_.menuBar()->actions()) {
      QMenu* menu = top->menu();
      if (menu == nullptr) continue;
      PopupMenu(
          Plain(top->text()), [this, menu] { menu->popup(frame_.mapToGlobal(QPoint(20, 20))); },
          [&later, this](uint32_t id) { return later.count(id) != 0 || done_ids.count(id) != 0; });
    }
    FrameMenus& menus = frame_.Commands()->Menus();
    for (QToolBar* bar : frame_.findChildren<QToolBar*>()) {
      for (QAction* action : bar->actions()) {
        const uint32_t id = action->data().toUInt();
        if (action->isSeparator() || id == 0 || later.count(id) != 0 || done_ids.count(id) != 0) {
          continue;
        }
        Restore();
        menus.UpdateToolBar();
        QWidget* button = bar->widgetForAction(action);
        if (!action->isEnabled() || button == nullptr) continue;
        Step("Toolbar > " + ItemText(id), id, [button] {
          if (auto* tool = qobject_cast<QAbstractButton*>(button)) tool->click();
        });
      }
    }
  }

  // One menu-bar item by its command id, chosen as a person would (run even when run before);
  // false when it is not enabled.
  bool Command(uint32_t id) {
    for (QAction* top : frame_.menuBar()->actions()) {
      QMenu* menu = top->menu();
      if (menu == nullptr || !MenuHolds(*menu, id)) continue;
      const auto open = [this, menu] { menu->popup(frame_.mapToGlobal(QPoint(20, 20))); };
      Restore();
      answerer_.recorded.clear();
      answerer_.choose.reset();
      open();
      Settle();
      for (const MenuItem& item : answerer_.recorded) {
        if (item.id != id) continue;
        if (!item.enabled) return false;
        Step(Plain(top->text()) + " > " + item.path, id, [this, &open, id] {
          answerer_.choose = id;
          open();
        });
        answerer_.choose.reset();
        return true;
      }
    }
    return false;
  }

  // The context menu `open` brings up (nothing when it brings up none): its items are listed
  // once, then each enabled one is chosen in a menu of its own.
  void ContextMenu(const std::string& name, const std::function<void()>& open) {
    PopupMenu(name, open, [](uint32_t) { return false; });
  }

  SweepStrings menus_seen;

 private:
  // The text of a command's item in the menu bar (a toolbar button's name).
  std::string ItemText(uint32_t id) {
    QAction* item = FrameMenus::FindAction(frame_.Commands()->Menus().Menu().Menu(), id);
    return item != nullptr ? Plain(item->text()) : "#" + std::to_string(id);
  }

  // The menu `open` shows: listed once; then each enabled item that `skip` leaves, chosen in a
  // menu of its own (a checked item chosen again may have nothing left to do).
  void PopupMenu(const std::string& name, const std::function<void()>& open,
                 const std::function<bool(uint32_t)>& skip) {
    Restore();
    answerer_.recorded.clear();
    answerer_.choose.reset();
    open();
    Settle();
    const std::vector<MenuItem> items = answerer_.recorded;
    menus_seen.push_back(name + " (" + std::to_string(items.size()) + " items)");
    for (const MenuItem& item : items) {
      if (item.id == 0 || skip(item.id)) continue;
      Restore();
      // The enable state of this showing.
      answerer_.recorded.clear();
      open();
      Settle();
      bool enabled = false;
      bool checked = false;
      for (const MenuItem& now : answerer_.recorded) {
        if (now.id == item.id) {
          enabled = now.enabled;
          checked = now.checked;
        }
      }
      if (!enabled) continue;
      Step(
          name + " > " + item.path, item.id,
          [this, &open, &item] {
            answerer_.choose = item.id;
            open();
          },
          checked);
      answerer_.choose.reset();
    }
  }

  // Back to the phase's area, filter and first row.
  void Restore() {
    CCentralInterface* central = frame_.Central();
    if (central == nullptr || frame_.GetConnectionState() != kOnline) return;
    if (central->GetActiveType() != type_ || central->GetCurrentFilter() != filter_) {
      central->SetActiveType(type_, filter_);
    }
    vaulder_gui::CCipherListView* view = frame_.HostView()->ListPane().TypeView(type_);
    if (view != nullptr && view->List() != nullptr && view->List()->model() != nullptr &&
        view->List()->model()->rowCount() > 0 && SelectedRows(view) != std::vector<int>{0}) {
      view->List()->clearSelection();
      view->List()->setCurrentIndex(view->List()->model()->index(0, 0));
      view->List()->selectionModel()->select(
          view->List()->model()->index(0, 0),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    Settle();
  }

  // The event loop until nothing is outstanding (bounded).
  void Settle() {
    static_cast<void>(QTest::qWaitFor([this] { return Quiet(); }, kSweepWaitMs));
  }
  bool Quiet() {
    CCentralInterface* central = frame_.Central();
    if (central != nullptr &&
        (!central->Queue().IsEmpty() || central->Queue().GetCurrentAction() != nullptr)) {
      queued_ = true;
      return false;
    }
    return !frame_.IsWaitingForServer() && !frame_.IsBusy() &&
           QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr && !RecordingDesktop::ProgramsOutstanding();
  }

  void Step(const std::string& name, uint32_t id, const std::function<void()>& trigger,
            bool chosen_already = false) {
    done_ids.insert(id);
    const Snapshot before = Take(frame_);
    const size_t requests = requests_();
    const size_t answered = answerer_.answered.size();
    const size_t failures = answerer_.failure_boxes.size();
    const std::string idle = nothing_to_do ? nothing_to_do(id) : std::string();
    const size_t programs = desktop_.Programs().size();
    const size_t urls = desktop_.Urls().size();
    const size_t help_opens = answerer_.help_opens;
    std::set<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible()) shown.insert(widget);
    }
    queued_ = false;
    trigger();
    // Long enough for a posted command to run and its request to go out, then until quiet.
    for (int i = 0; i < 4; ++i) {
      QTest::qWait(5);
      static_cast<void>(Quiet());
    }
    Settle();
    std::string did;
    const auto add = [&did](const std::string& what) { did += (did.empty() ? "" : "; ") + what; };
    for (size_t i = answered; i < answerer_.answered.size(); ++i) {
      add("window " + answerer_.answered[i]);
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      const Qt::WindowType kind = widget->windowType();
      if (!widget->isVisible() || shown.count(widget) != 0 || kind == Qt::Popup ||
          kind == Qt::ToolTip || kind == Qt::Tool) {
        continue;
      }
      add("window " + ClassOf(widget) + " \"" + widget->windowTitle().toStdString() + "\"");
      // Closed again (a window that asks first is answered; one that stays is hidden).
      widget->close();
      Settle();
      if (widget->isVisible()) widget->hide();
    }
    if (queued_) add("queued");
    if (requests_() > requests) add(std::to_string(requests_() - requests) + " request(s)");
    // The desktop's programs, and the URLs but the guides the windows' Help opened.
    const SweepStrings ran_programs = desktop_.Programs();
    for (size_t i = programs; i < ran_programs.size(); ++i) {
      add("desktop " + ran_programs[i].substr(0, 70));
    }
    if (desktop_.Urls().size() - urls > answerer_.help_opens - help_opens) {
      add("desktop open " + desktop_.Urls().back().substr(0, 60));
    }
    const std::string changed = Differences(before, Take(frame_));
    if (!changed.empty()) add("changed " + changed);
    if (did.empty() && chosen_already) did = "nothing: chosen already";
    if (did.empty() && !idle.empty()) did = "nothing: " + idle;
    if (did.empty()) no_effect.push_back(name);
    for (size_t i = failures; i < answerer_.failure_boxes.size(); ++i) {
      failed.push_back(name + ": " + answerer_.failure_boxes[i]);
    }
    ran.push_back({name, did.empty() ? "nothing" : did});
  }

  ProgramFrame& program_;
  CMainFrame& frame_;
  WindowAnswerer& answerer_;
  RecordingDesktop& desktop_;
  std::function<size_t()> requests_;
  int32_t type_ = kActiveDocuments;
  uint32_t filter_ = 102;
  bool queued_ = false;
};

// The item `text` of the filter tree (a folder's name, a filter's name), selected.
inline bool SelectTreeItem(CMainFrame& frame, const QString& text) {
  QTreeView& tree = frame.HostView()->TreePane().Tree();
  QAbstractItemModel* model = tree.model();
  if (model == nullptr) return false;
  const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, text, 1,
                                             Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) return false;
  tree.setCurrentIndex(found.front());
  return true;
}

inline void SendContextMenuKey(QWidget* widget) {
  if (widget == nullptr) return;
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          widget->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(widget, &event);
}

// Runs `answer` on each window that becomes the active modal one (again after another closed
// over it), from a zero timer of its own; a person's answers, by the window's class.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QWidget&)> answer) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_) return;
      last_ = modal;
      QPointer<QWidget> guarded(modal);
      QTimer::singleShot(0, modal, [this, guarded] {
        if (guarded != nullptr && QApplication::activeModalWidget() == guarded) answer_(*guarded);
        last_ = nullptr;
      });
    });
    timer_.start(10);
  }

 private:
  std::function<void(QWidget&)> answer_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

inline QAbstractButton* ButtonNamed(QWidget& window, const char* text) {
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->isVisible() && Plain(button->text()) == text) return button;
  }
  return nullptr;
}

// The menu bar's item of `id`, enabled and triggered as a person picks it.
inline bool Pick(CMainFrame& frame, uint32_t id) {
  for (QAction* top : frame.menuBar()->actions()) {
    if (top->menu() == nullptr) continue;
    frame.Commands()->Menus().UpdateMenu(top->menu());
    QAction* action = FrameMenus::FindAction(top->menu(), id);
    if (action == nullptr) continue;
    for (QAction* inner : top->menu()->actions()) {
      if (inner->menu() != nullptr) frame.Commands()->Menus().UpdateMenu(inner->menu());
    }
    if (!action->isEnabled()) return false;
    if (action->parent() == top->menu()) {
      action->trigger();
    } else {
      // An item of a submenu reaches the menu bar's menu as a chosen one does.
      emit top->menu()->triggered(action);
    }
    return true;
  }
  return false;
}

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_COMMAND_SWEEP_H
