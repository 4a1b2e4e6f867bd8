#include "app/shell/documents/shell_doc_list.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTreeView>
#include <algorithm>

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
#include "app/shell/inter_office/inter_office_socket.h"
#include "app/shell/main_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "engine/base/log.h"
#include "gui_components/menus/zr_menu.h"

namespace vaulder_app {

namespace {

constexpr int kDocumentMenu = 40;
constexpr int kMainToolbar = 9;
constexpr int32_t kCommandFlag = 52;
constexpr int32_t kCommandLockInformation = 49;
constexpr int32_t kCommandProperties = 24;

std::string NewDragToken() {
  std::string token;
  for (int i = 0; i < 4; ++i) {
    token += QString::number(QRandomGenerator::system()->generate(), 16)
                 .rightJustified(8, QLatin1Char('0'))
                 .toStdString();
  }
  return token;
}

}  // namespace

ShellDocList::ShellDocList(CMainFrame& frame, ShellDocuments& documents)
    : frame_(frame), documents_(documents) {
  clicks_ = std::make_unique<DocListClicks>(documents.Interface(), documents.List(), *this, &frame);
  token_expiry_.setSingleShot(true);
  token_expiry_.setInterval(kDropTokenMs);
  connect(&token_expiry_, &QTimer::timeout, this, [this] { drag_token_.clear(); });
  // Before the frame's own routing of drops, which takes only files.
  qApp->installEventFilter(this);
}

ShellDocList::~ShellDocList() { qApp->removeEventFilter(this); }

template <class Command>
void ShellDocList::AsCommand(Command command) {
  BusyGuard guard(frame_.BusyFlag());
  if (!guard.Entered() || !documents_.Interface().IsStarted()) return;
  command();
}

DocListActions ShellDocList::Actions() {
  DocListActions actions;
  ShellDocuments& documents = documents_;
  // A changed selection changes the count text and the commands' states.
  actions.selection_changed = [this] {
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
    bool may = false;
    return frame_.Engine().current_user_has_share_bit_8(static_cast<uint64_t>(id), may) && may;
  };
  actions.open_properties = [this, &documents](int64_t, const std::string& name) {
    AsCommand([&documents, name] {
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
      static_cast<void>(documents.Edits().Move().MoveDocuments(
          std::vector<uint64_t>(ids.begin(), ids.end()), nullptr, path, {}));
    });
  };
  actions.desktop_drag = [this](const std::vector<int64_t>& ids) { DesktopDrag(ids); };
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
  vaulder_gui::ZRMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr || popup->Menu() == nullptr) return;
  QMenu* items = popup->Menu();
  // The frame's enabling as each popup opens, its command route for the chosen item; the menu
  // closes before the command runs, however the item was triggered.
  connect(items, &QMenu::triggered, items, &QMenu::close);
  hub->Menus().AttachContextMenu(items);
  FrameMenus::SetDocumentContextMenuDefault(items, documents_.GetDefaultCommand());
  items->exec(global);
}

bool ShellDocList::DropFolder(const QPoint& global, std::vector<std::string>& path) {
  CHostTreeView& tree = frame_.HostView()->TreePane();
  QWidget* viewport = tree.Tree().viewport();
  if (QApplication::widgetAt(global) != viewport) return false;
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

void ShellDocList::DesktopDrag(const std::vector<int64_t>& ids) {
  if (ids.empty() || socket_path_.empty() || desktop_dragging_) return;
  drag_token_ = NewDragToken();
  drop_target_.clear();
  token_expiry_.stop();
  QByteArray data = QByteArray::fromStdString(socket_path_);
  data.append('\0');
  data.append(QByteArray::fromStdString(drag_token_));
  auto* mime = new QMimeData();
  mime->setData(QString::fromLatin1(kDropMimeType), data);
  QDrag drag(documents_.List().List());
  drag.setMimeData(mime);
  desktop_dragging_ = true;
  static_cast<void>(drag.exec(Qt::CopyAction, Qt::CopyAction));
  desktop_dragging_ = false;
  // The instance it was dropped on asks once its drop has ended, which may be after this.
  if (!drop_target_.empty()) {
    QTimer::singleShot(0, this, [this] { SendToDropTarget(); });
  } else if (!drag_token_.empty()) {
    token_expiry_.start();
  }
}

int ShellDocList::OnDropped(const std::vector<uint8_t>& data) {
  const auto zero = std::find(data.begin(), data.end(), uint8_t{0});
  if (zero == data.end() || drag_token_.empty()) return 0;
  const std::string token(data.begin(), zero);
  const std::string target(zero + 1, data.end());
  // Only another instance's socket beside this one's.
  const std::string folder = socket_path_.substr(0, socket_path_.find_last_of('/') + 1);
  const std::string prefix = folder + kInterOfficeSocketName + "-";
  if (token != drag_token_ || target == socket_path_ || target.rfind(prefix, 0) != 0 ||
      target.find('/', prefix.size()) != std::string::npos) {
    vaulder::WriteLogLine(
        "ShellDocList::OnDropped: a drop that is not this instance's was refused");
    return 0;
  }
  drag_token_.clear();
  token_expiry_.stop();
  drop_target_ = target;
  if (!desktop_dragging_) QTimer::singleShot(0, this, [this] { SendToDropTarget(); });
  return 1;
}

void ShellDocList::SendToDropTarget() {
  const std::string target = std::move(drop_target_);
  drop_target_.clear();
  if (target.empty() || !documents_.Interface().IsStarted()) return;
  BusyGuard guard(frame_.BusyFlag());
  if (!guard.Entered()) {
    vaulder::WriteLogLine("ShellDocList: the frame was busy; the dropped documents were not sent");
    return;
  }
  static_cast<void>(documents_.SendExportTo(target, kCopySelectedRows));
}

bool ShellDocList::ParseDrop(const QByteArray& data, std::string& source,
                             std::string& token) const {
  const qsizetype zero = data.indexOf('\0');
  if (zero <= 0 || zero + 1 >= data.size()) return false;
  source = data.left(zero).toStdString();
  token = data.mid(zero + 1).toStdString();
  return source != socket_path_ && !socket_path_.empty();
}

bool ShellDocList::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  if (watched != &frame_) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QString format = QString::fromLatin1(kDropMimeType);
  if (drop->mimeData() == nullptr || !drop->mimeData()->hasFormat(format)) return false;
  std::string source;
  std::string token;
  // This instance's own rows, and a drop the frame cannot take now, are refused.
  if (!ParseDrop(drop->mimeData()->data(format), source, token) ||
      frame_.OnAcceptInterOfficeExportQuery() != 1) {
    drop->ignore();
    return true;
  }
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) {
    // Asked once the desktop's drop has ended; the source then sends as Export to Office does.
    std::vector<uint8_t> request(token.begin(), token.end());
    request.push_back(0);
    request.insert(request.end(), socket_path_.begin(), socket_path_.end());
    QTimer::singleShot(0, this, [source, request] {
      if (!SendInterOfficeDropped(source, request)) {
        vaulder::WriteLogLine(
            "ShellDocList: the instance the documents came from did not send them");
      }
    });
  }
  return true;
}

void ShellDocList::EditDocument(uint64_t id) { documents_.EditDocument(id, false); }

void ShellDocList::ViewDocument(uint64_t id) { documents_.ViewDocument(id, false); }

void ShellDocList::EditDocumentProperties(uint64_t id, int32_t mode, bool read_only) {
  documents_.EditDocumentProperties(id, mode, std::string(), read_only);
}

void ShellDocList::EditDocumentShareList(uint64_t id, bool read_only) {
  const ShellDocOperations::CommandScope scope(documents_.Operations());
  static_cast<void>(documents_.Edits().Edits().EditDocumentShareList({id}, 0, read_only, nullptr));
}

}  // namespace vaulder_app
