/*
 * Turns what a person does in the document list into commands of the documents area. Actions()
 * builds the callbacks for the view; those that run a command go through AsCommand, which drops
 * the gesture while the frame is busy or the documents are not started. Clicks on a row pass to
 * the click workflow, which calls back into this object to open documents, properties and share
 * lists. The callbacks refer to this object and the documents area, so both must live as long as
 * the view can call them.
 */
#include "app/shell/documents/shell_doc_list.h"

#include <QApplication>
#include <QMenu>
#include <QTreeView>

#include "app/core/engine_port.h"
#include "app/documents/doc_interface.h"
#include "app/documents/edits/doc_edit_workflow.h"
#include "app/documents/edits/doc_move.h"
#include "app/documents/export/doc_inter_office_copy.h"
#include "app/documents/list/doc_view.h"
#include "app/shell/commands/busy_guard.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/commands/frame_menus.h"
#include "app/shell/documents/shell_doc_edits.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/host/host_view.h"
#include "app/shell/inter_office/inter_office_drag.h"
#include "app/shell/main_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "engine/base/log.h"
#include "gui_components/menus/zr_menu.h"

namespace vaulder_app {

namespace {

constexpr int kDocumentMenu = 40;
constexpr int kMainToolbar = 9;
// These are the command numbers that IsCommandEnabled takes, not the ids carried by the menu
// items.
constexpr int32_t kCommandFlag = 52;
constexpr int32_t kCommandLockInformation = 49;
constexpr int32_t kCommandProperties = 24;

}  // namespace

ShellDocList::ShellDocList(CMainFrame& frame, ShellDocuments& documents)
    : frame_(frame), documents_(documents) {
  // The click workflow receives this object as its opener and is given the interface and the list
  // at once, so both must exist before construction.
  clicks_ = std::make_unique<DocListClicks>(documents.Interface(), documents.List(), *this, &frame);
}

ShellDocList::~ShellDocList() = default;

// Runs `command` before returning, which is why callers may capture their own parameters by
// reference. A refused command is dropped, not queued for later.
template <class Command>
void ShellDocList::AsCommand(Command command) {
  // The guard lives until the function returns, so the busy flag covers the whole command,
  // including dialogs it runs.
  BusyGuard guard(frame_.BusyFlag());
  if (!guard.Entered() || !documents_.Interface().IsStarted()) return;
  command();
}

DocListActions ShellDocList::Actions() {
  DocListActions actions;
  // Lambdas that capture this by reference stay valid after the return, because they refer to the
  // documents area itself and not to the local name.
  ShellDocuments& documents = documents_;
  // A changed selection changes the count text and the commands' states.
  actions.selection_changed = [this] {
    // Not wrapped in AsCommand, so the count and the command states also follow a selection that
    // changes while a command runs.
    if (!documents_.Interface().IsStarted()) return;
    documents_.Interface().ShowDocumentCount();
    if (FrameCommandHub* commands = frame_.Commands()) commands->StateChanged();
  };
  actions.current_user = [this] { return frame_.GetUserName(); };
  actions.double_click = [this](int64_t) { AsCommand([this] { clicks_->DocumentDoubleClick(); }); };
  actions.click_notes = [this](int64_t) { AsCommand([this] { clicks_->DocumentClickNotes(); }); };
  actions.click_tasks = [this](int64_t) { AsCommand([this] { clicks_->DocumentClickTasks(); }); };
  actions.click_share_list = [this](int64_t) {
    AsCommand([this] { clicks_->DocumentClickSharelist(); });
  };
  actions.flag = [this, &documents](int64_t) {
    AsCommand([&documents] {
      // Enabling is tested inside the guard, at the moment the command would run; a click on the
      // image of a disabled command does nothing.
      if (documents.IsCommandEnabled(kCommandFlag)) documents.OnFlag();
    });
  };
  actions.lock_information = [this, &documents](int64_t) {
    AsCommand([&documents] {
      if (documents.IsCommandEnabled(kCommandLockInformation)) documents.OnLockInformation();
    });
  };
  // Rename in place: the properties open with the new name proposed.
  actions.properties_enabled = [&documents] {
    return documents.IsCommandEnabled(kCommandProperties);
  };
  actions.may_rename = [this](int64_t id) {
    // `may` starts false and the call must succeed as well, so a failed query forbids the rename.
    bool may = false;
    return frame_.Engine().current_user_has_share_bit_8(static_cast<uint64_t>(id), may) && may;
  };
  actions.open_properties = [this, &documents](int64_t, const std::string& name) {
    AsCommand([&documents, name] {
      // The scope has a name so that it lasts until OnProperties returns; an unnamed temporary
      // would end on this line. The move and the share list below hold theirs the same way.
      const ShellDocOperations::CommandScope scope(documents.Operations());
      documents.Edits().Edits().OnProperties(name);
    });
  };
  actions.drop_folder = [this](const QPoint& global, std::vector<std::string>& path) {
    return DropFolder(global, path);
  };
  actions.move_documents = [this, &documents](const std::vector<int64_t>& ids,
                                              const std::vector<std::string>& path) {
    AsCommand([&documents, &ids, &path] {
      const ShellDocOperations::CommandScope scope(documents.Operations());
      // The list's signed ids are copied into the unsigned type the workflow takes. No lock states
      // are passed, as this move starts from a gesture and not from a returned job, and the source
      // folder stays empty.
      static_cast<void>(documents.Edits().Move().MoveDocuments(
          std::vector<uint64_t>(ids.begin(), ids.end()), nullptr, path, {}));
    });
  };
  actions.desktop_drag = [&documents](const std::vector<int64_t>& ids) {
    // Starts outside AsCommand and so does not take the busy flag here. The drag carries the
    // selected rows; `ids` only tells whether there are any.
    if (!ids.empty()) documents.Drag().Start(documents.List().List(), {kCopySelectedRows, {}});
  };
  actions.context_menu = [this](const QPoint& global) { ShowContextMenu(global); };
  return actions;
}

void ShellDocList::ShowContextMenu(const QPoint& global) {
  FrameCommandHub* hub = frame_.Commands();
  if (hub == nullptr || !documents_.Interface().IsStarted()) return;
  vaulder_gui::ZRMenu menu;
  if (!menu.LoadMenuResourceById(kDocumentMenu)) {
    vaulder::WriteLogLine("CDocListView::OnContextMenu: the document menu cannot be loaded");
    return;
  }
  // A missing toolbar leaves the items without images.
  static_cast<void>(menu.LoadToolbarImages(kMainToolbar));
  // The loaded resource is a container whose first submenu is the popup that is shown.
  vaulder_gui::ZRMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr || popup->Menu() == nullptr) return;
  QMenu* items = popup->Menu();
  // The frame's enabling as each popup opens, its command route for the chosen item; the menu
  // closes before the command runs, however the item was triggered.
  connect(items, &QMenu::triggered, items, &QMenu::close);
  // Attached before the menu is shown, since the enabling is worked out as each popup opens.
  hub->Menus().AttachContextMenu(items);
  FrameMenus::SetDocumentContextMenuDefault(items, documents_.GetDefaultCommand());
  // Blocks until the menu closes, which keeps the local `menu`, and with it `items`, alive while
  // it is on screen.
  items->exec(global);
}

// Takes a global point and changes `path` only on success. A drop on "user01's documents" below
// "Users" gives {"Users", "user01's documents"}.
bool ShellDocList::DropFolder(const QPoint& global, std::vector<std::string>& path) {
  CHostTreeView& tree = frame_.HostView()->TreePane();
  QWidget* viewport = tree.Tree().viewport();
  // The topmost widget must be the tree's viewport itself, so a window covering the tree or the
  // tree's scroll bar takes no drop.
  if (QApplication::widgetAt(global) != viewport) return false;
  // indexAt expects viewport coordinates, so the global point is converted first.
  const QPoint local = viewport->mapFromGlobal(global);
  vaulder_gui::TreeCtrlModel& items = tree.Items();
  const vaulder_gui::TreeItem item = items.ItemOf(tree.Tree().indexAt(local));
  // Folders carry no item data; filters and categories do.
  if (item == 0 || item == vaulder_gui::kTreeRoot || !items.ItemExists(item) ||
      items.GetItemData(item) != 0) {
    return false;
  }
  QStringList names;
  tree.GetItemPath(item, names);
  if (names.isEmpty()) return false;
  path.clear();
  for (const QString& name : names) path.push_back(name.toStdString());
  return true;
}

void ShellDocList::EditDocument(uint64_t id) { documents_.EditDocument(id, false); }

void ShellDocList::ViewDocument(uint64_t id) { documents_.ViewDocument(id, false); }

// The empty string means no new name is proposed, unlike a rename in place, which hands its text
// to OnProperties.
void ShellDocList::EditDocumentProperties(uint64_t id, int32_t mode, bool read_only) {
  documents_.EditDocumentProperties(id, mode, std::string(), read_only);
}

void ShellDocList::EditDocumentShareList(uint64_t id, bool read_only) {
  // This goes straight to the edit workflow, so the command scope is opened here, with a list of
  // one id and no recorded lock states.
  const ShellDocOperations::CommandScope scope(documents_.Operations());
  static_cast<void>(documents_.Edits().Edits().EditDocumentShareList({id}, 0, read_only, nullptr));
}

}  // namespace vaulder_app
