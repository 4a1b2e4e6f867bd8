/*
 * Builds the main menu and the toolbar from resources, keeps their items enabled or greyed to
 * match the session, and passes chosen commands to one callback. Each action carries its command
 * id as data, and Trigger reads it back and calls run_ with the state of Shift. States are
 * computed from a fresh SessionFacts: for a popup when it opens, for the toolbar on a timer
 * started by StateChanged. Load comes before BuildToolBar, because button texts are taken from the
 * menu. The new-document entries, the context menus' default items and a few commands carried out
 * here complete it.
 */
#include "app/shell/commands/frame_menus.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QToolBar>
#include <QWidget>

#include "app/core/internal_command.h"
#include "app/shell/commands/frame_input_router.h"
#include "engine/base/log.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/menus/menu_images.h"
#include "gui_components/menus/menu_resources.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/shell_utilities.h"
#include "gui_components/utilities/url_opening.h"

namespace vaulder_app {
namespace {

constexpr int kMainMenu = 9;
constexpr int kMenuImages = vaulder_gui::kBitmapMainToolbar;
constexpr int kFrameToolbar = vaulder_gui::kBitmapFrameToolbar;

// Separators and popup entries without an id have no number as data and give 0, which the callers
// treat as no command.
uint32_t CommandOf(const QAction* action) {
  bool ok = false;
  const uint32_t id = action->data().toUInt(&ok);
  return ok ? id : 0;
}

// Asks the window system for the keys held at this moment, since the triggered signal carries no
// modifiers.
bool ShiftHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

// Makes the item of `id` the default of the popup that holds it; false when `menu` has none.
bool SetDefault(QMenu* menu, uint32_t id) {
  QAction* action = FrameMenus::FindAction(menu, id);
  if (action == nullptr) return false;
  // The item may sit in a nested popup, and the default has to be set on the popup that holds it.
  // An action can also belong to a toolbar or other widget, which the cast leaves out.
  for (QObject* holder : action->associatedObjects()) {
    if (auto* popup = qobject_cast<QMenu*>(holder)) popup->setDefaultAction(action);
  }
  return true;
}

}  // namespace

FrameMenus::FrameMenus(SessionFactsSource& facts, CommandAreaTests tests, CommandCallback run,
                       QObject* parent)
    : QObject(parent), facts_(facts), tests_(tests), run_(std::move(run)) {
  // With an interval of 0 the timer fires once control is back in the event loop, so many state
  // changes in one handler cost one toolbar update.
  toolbar_timer_.setSingleShot(true);
  toolbar_timer_.setInterval(0);
  connect(&toolbar_timer_, &QTimer::timeout, this, &FrameMenus::UpdateToolBar);
}

FrameMenus::~FrameMenus() = default;

bool FrameMenus::Load(const QString& templates_folder) {
  if (!menu_.LoadMenuResourceById(kMainMenu)) return false;
  menu_.LoadToolbarImages(kMenuImages);
  // Has to run ahead of the loop below, since Connect walks the popups as they stand at that
  // moment.
  BuildNewDocumentMenu(templates_folder);
  QMenu* bar = menu_.Menu();
  for (QAction* entry : bar->actions()) {
    if (entry->menu() != nullptr) Connect(entry->menu());
  }
  return true;
}

void FrameMenus::Connect(QMenu* menu) {
  // Connected on the top popup only: QMenu also emits triggered for items chosen in its submenus,
  // so connecting those too would run a command more than once.
  connect(menu, &QMenu::triggered, this, &FrameMenus::Trigger);
  // Every popup below, when it opens, gets its own items' states.
  std::function<void(QMenu*)> watch = [this, &watch](QMenu* popup) {
    // The lambda keeps this and the popup but not watch, which is a local captured by reference
    // and is gone when Connect returns.
    connect(popup, &QMenu::aboutToShow, this, [this, popup] { UpdateMenu(popup); });
    for (QAction* action : popup->actions()) {
      if (action->menu() != nullptr) watch(action->menu());
    }
  };
  watch(menu);
}

void FrameMenus::Trigger(QAction* action) {
  const uint32_t id = CommandOf(action);
  if (id != 0 && run_) run_(id, ShiftHeld());
}

void FrameMenus::FillMenuBar(QMenuBar* bar) { menu_.FillMenuBar(bar); }

// Adds one entry for each file type found among the templates, with ids counting up from
// kIdFirstNewType. The description serves as menu text and as key to both maps, which is how
// GetNewTypeText and GetNewTypeFiles later get from an id to a file.
void FrameMenus::BuildNewDocumentMenu(const QString& templates_folder) {
  // Paired with the restore at the end. The loop leaves only by break or continue; a return added
  // in between would leave the wait cursor on.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const QDir folder(templates_folder);
  const QFileInfoList files =
      folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  uint32_t next = kIdFirstNewType;
  const QColor face = menu_.Menu()->palette().color(QPalette::Button);
  for (const QFileInfo& file : files) {
    if (next > kIdLastNewType) break;
    const QString suffix = file.suffix();
    // Only the extensions of a dot and up to three letters.
    if (suffix.isEmpty() || suffix.size() > 3) continue;
    const QString extension = QStringLiteral(".") + suffix;
    QString description;
    if (!vaulder_gui::GetFileTypeDescription(suffix, description)) continue;
    // Two templates of one type share a description, so only the first by name, ignoring case,
    // gets an entry.
    if (description.isEmpty() || description == QLatin1String("Shortcut") ||
        description == QLatin1String("Briefcase") || extensions_.contains(description)) {
      continue;
    }
    extensions_.insert(description, extension);
    templates_.insert(description, file.absoluteFilePath());
    // When the insertion fails, next is not raised, so the following type takes the same id and no
    // gap arises.
    if (!menu_.InsertItem(kIdNewOther, description, vaulder_gui::kMenuOwnerDraw, next)) continue;
    const int icon = vaulder_gui::CSystemImageList::GetIconIndex(extension, true, false);
    const QIcon image = vaulder_gui::CSystemImageList::GetIcon(icon, true);
    if (!image.isNull()) {
      const QImage pixmap = image.pixmap(menu_.IconSize()).toImage();
      const QImage bitmap = vaulder_gui::DrawImageListIconToBitmap(pixmap, menu_.IconSize(), face);
      // Addresses the item by the id it was just given, so this must stay ahead of the increment.
      menu_.ModifyItemWithBitmap(nullptr, next, &bitmap);
    }
    ++next;
  }
  menu_.InsertItem(kIdNewOther, QString(), vaulder_gui::kMenuSeparator, 0);
  QGuiApplication::restoreOverrideCursor();
}

// Ids in the range that no template took are turned down by the text lookup. On false the
// description is left as it was.
bool FrameMenus::GetNewTypeText(uint32_t id, std::string& description) const {
  if (id < kIdFirstNewType || id > kIdLastNewType) return false;
  QString text;
  if (!menu_.GetItemText(id, text, 0)) return false;
  description = text.toStdString();
  return true;
}

bool FrameMenus::GetNewTypeFiles(const std::string& description, std::string& extension,
                                 std::string& template_path) const {
  const QString key = QString::fromStdString(description);
  const auto it = extensions_.constFind(key);
  if (it == extensions_.constEnd()) return false;
  extension = it->toStdString();
  // Both maps are filled together under the same key, so a hit in extensions_ means the template
  // is there as well.
  template_path = templates_.value(key).toStdString();
  return true;
}

// Returns false with the bar untouched when the strip cannot be loaded.
bool FrameMenus::BuildToolBar(QToolBar* bar) {
  vaulder_gui::ZRMenuToolBar strip;
  if (!strip.LoadToolbarResource(kFrameToolbar, bar->devicePixelRatioF())) return false;
  const QSize size(strip.ImageWidth(), strip.ImageHeight());
  const QColor face = bar->palette().color(QPalette::Button);
  const vaulder_gui::MenuImageList images = vaulder_gui::SplitImageStrip(strip.Strip(), size, face);
  bar->setIconSize(size);
  const auto& commands = strip.Commands();
  for (size_t i = 0; i < commands.size(); ++i) {
    // A zero in the command list marks a separator.
    if (commands[i] == 0) {
      bar->addSeparator();
      continue;
    }
    const int number = strip.ImageNumber(i);
    QString text;
    if (!menu_.GetItemText(commands[i], text, 0)) {
      text = commands[i] == kIdSearch ? QStringLiteral("Search") : QString();
    }
    text.remove(QLatin1Char('&'));
    // Cuts off the shortcut text after the tab: "&Open\tCtrl+O" ends as "Open". Without a tab
    // indexOf gives -1, and left(-1) returns the whole string.
    text = text.left(text.indexOf(QLatin1Char('\t'))).trimmed();
    QAction* action = bar->addAction(QIcon(QPixmap::fromImage(images.at(number))), text);
    action->setData(commands[i]);
    action->setToolTip(text);
    action->setStatusTip(text);
    connect(action, &QAction::triggered, this, [this, action] { Trigger(action); });
  }
  toolbar_ = bar;
  // Sets the buttons' states at once, without waiting for the first StateChanged.
  UpdateToolBar();
  return true;
}

void FrameMenus::AddAccelerators(QWidget* frame) {
  const struct {
    QKeySequence keys;
    uint32_t id;
  } accelerators[] = {
      {QKeySequence(Qt::Key_Delete), kIdDelete},
      {QKeySequence(Qt::SHIFT | Qt::Key_Delete), kIdDelete},
      {QKeySequence(Qt::CTRL | Qt::Key_A), kIdSelectAll},
  };
  for (const auto& accelerator : accelerators) {
    auto* action = new QAction(frame);
    action->setShortcut(accelerator.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(accelerator.id);
    // Shift is read from the key sequence and not from the keyboard, so Shift+Delete passes true
    // and plain Delete and Ctrl+A pass false.
    const bool shift = accelerator.keys[0].keyboardModifiers() & Qt::ShiftModifier;
    connect(action, &QAction::triggered, this, [this, action, shift] {
      if (run_) run_(CommandOf(action), shift);
    });
    frame->addAction(action);
  }
}

void FrameMenus::StateChanged() {
  // A timer already running covers this change too, as the facts are read only when it fires.
  if (!toolbar_timer_.isActive()) toolbar_timer_.start();
}

void FrameMenus::UpdateToolBar() {
  if (toolbar_ == nullptr) return;
  SessionFacts facts;
  facts_.ReadSessionFacts(facts);
  // One snapshot of the facts serves all buttons, so they cannot disagree with each other.
  const CommandStates states(facts, tests_);
  for (QAction* action : toolbar_->actions()) {
    const uint32_t id = CommandOf(action);
    if (id != 0 && IsUpdatedCommandId(id)) {
      action->setEnabled(IsCommandIdEnabled(id, facts, states));
    }
  }
}

void FrameMenus::UpdateMenu(QMenu* menu) {
  SessionFacts facts;
  facts_.ReadSessionFacts(facts);
  const CommandStates states(facts, tests_);
  for (QAction* action : menu->actions()) {
    const uint32_t id = CommandOf(action);
    // Entries that open a submenu are left alone; the submenu's items are updated when it opens
    // itself.
    if (action->menu() == nullptr && id != 0 && IsUpdatedCommandId(id)) {
      action->setEnabled(IsCommandIdEnabled(id, facts, states));
    }
  }
}

// Call this once for a menu, after its submenus are in place: a second call would connect it twice
// and run each command twice, and a submenu added later would not be watched.
void FrameMenus::AttachContextMenu(QMenu* menu) { Connect(menu); }

// Searches depth first and returns the first match. An entry that opens a submenu is never
// returned itself, only searched.
QAction* FrameMenus::FindAction(QMenu* menu, uint32_t id) {
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions()) {
    if (action->menu() != nullptr) {
      if (QAction* found = FindAction(action->menu(), id)) return found;
    } else if (CommandOf(action) == id && !action->isSeparator()) {
      return action;
    }
  }
  return nullptr;
}

void FrameMenus::SetDocumentContextMenuDefault(QMenu* menu, int32_t default_command) {
  if (default_command == kNumberEditDocument) SetDefault(menu, kIdEditDocument);
  if (default_command == kNumberViewDocument) SetDefault(menu, kIdViewDocument);
}

void FrameMenus::SetMessageContextMenuDefault(QMenu* menu, bool use_option, int32_t double_click) {
  uint32_t id = kIdViewMessage;
  if (use_option)
    id = double_click == 0 ? kIdViewMessage : double_click == 1 ? kIdReply : kIdReplyAll;
  SetDefault(menu, id);
}

void FrameMenus::SetUserContextMenuDefault(QMenu* menu, bool online, bool present_other_user) {
  // Offline the menu keeps whatever default it had.
  if (!online) return;
  if (!present_other_user) {
    SetDefault(menu, kIdComposeNewMessage);
    return;
  }
  // The user list's own menu names its chat item differently from the Chat menu.
  if (!SetDefault(menu, kIdNewChat)) SetDefault(menu, kIdNewChatWithUsers);
}

bool FrameMenus::IsStatusWindowShown() const { return status_window_shown_; }

void FrameMenus::ShowStatusWindow(bool show) {
  // The item's check follows the pane (a chosen checkable item has toggled its own mark
  // already; the pane's state decides).
  status_window_shown_ = show;
  if (QAction* item = FindAction(menu_.Menu(), kIdStatusWindow)) {
    // Made checkable first, because only a checkable item shows a mark. setChecked does not emit
    // triggered, so the command is not run again from here.
    item->setCheckable(true);
    item->setChecked(show);
  }
  // Called after the flag is set, so a callback that asks IsStatusWindowShown gets the new state.
  if (show_log_) show_log_(show);
}

// True means the command belongs here, even if nothing could be opened; false leaves it to the
// caller.
bool FrameMenus::OnFrameCommand(uint32_t id, QWidget* owner) {
  switch (id) {
    case kIdStatusWindow:
      OnStatusWindow();
      return true;
    case kIdErrorLog: {
      const std::string path = log_path_ ? log_path_() : std::string();
      if (path.empty()) return true;
      const QString file = QString::fromStdString(path);
      vaulder_gui::LaunchNativeApp(
          file, owner, false, {}, *this,
          [file, owner = QPointer<QWidget>(owner)](const QString& why) {
            vaulder_gui::MessageBoxes().Show(
                owner, QStringLiteral("Vaulder"),
                QStringLiteral("Unable to open the error log\n%1\n\nReason: %2.").arg(file, why),
                QMessageBox::Warning, QMessageBox::Ok);
          });
      return true;
    }
    case kIdUsersGuide:
      OpenProgramHelp(0, owner);
      return true;
    default:
      return false;
  }
}

}  // namespace vaulder_app
