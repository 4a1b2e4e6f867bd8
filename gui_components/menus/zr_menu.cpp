/*
 * Builds menu trees from QMenu and QAction objects and keeps a record beside each item, from which
 * its text, state and image are set. An action leads to its record through a dynamic property, and
 * a shared map leads from a QMenu to its wrapper, which lets searches by command id descend into
 * submenus. Loading a resource replaces the tree, after which toolbar images can be given to the
 * commands in it. Records are meant to stand in the order of the menu's actions; a rebuild
 * restores that after plain QMenu calls have changed the menu.
 */
#include "gui_components/menus/zr_menu.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <unordered_map>

#include "gui_components/menus/zr_menu_style.h"

namespace vaulder_gui {
namespace {

// Holds the record's address as an integer. It does not keep the record alive, so it has to be
// cleared wherever a record is freed while its action lives on.
constexpr char kRecordProperty[] = "vaulderMenuRecord";

// Every ZRMenu by its menu, and the popups that are owner-drawn (appended or inserted through
// a ZRMenu). GUI thread only, as the menus themselves.
std::unordered_map<const QMenu*, ZRMenu*>& MenuObjects() {
  static std::unordered_map<const QMenu*, ZRMenu*> objects;
  return objects;
}
std::vector<const QMenu*>& OwnerDrawnPopups() {
  static std::vector<const QMenu*> popups;
  return popups;
}
// Erases each occurrence, so a popup listed twice goes in one call; a menu not in the list changes
// nothing.
void RemoveOwnerDrawn(const QMenu* menu) {
  auto& popups = OwnerDrawnPopups();
  popups.erase(std::remove(popups.begin(), popups.end(), menu), popups.end());
}

// A popup whose typed characters run the first item holding them as mnemonic. Its items'
// style options name their action, so that the style finds the item's record.
class ZRPopupMenu final : public QMenu {
 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    // Has to follow the base call, which sets styleObject to the menu widget itself.
    if (action != nullptr) option->styleObject = const_cast<QAction*>(action);
  }

  // Looks up a single printable character as a mnemonic; Ctrl and Meta combinations go to QMenu,
  // while Shift and Alt do not prevent the lookup. A result of 0x20002 means the action at
  // position 2. A match on a disabled item swallows the key without running anything.
  void keyPressEvent(QKeyEvent* event) override {
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 && text[0].isPrint()) {
      const uint32_t found = ZRMenu::FindMnemonicItem(text[0], kMenuPopup, this);
      if (found >= 0x20000) {
        QAction* action = actions().value(static_cast<int>(found - 0x20000));
        if (action != nullptr && action->isEnabled()) {
          setActiveAction(action);
          // Hands QMenu a made-up Return key for the active item, so that a command runs and a
          // submenu opens just as if the user had pressed Return.
          QKeyEvent run(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QMenu::keyPressEvent(&run);
        }
        event->accept();
        return;
      }
    }
    QMenu::keyPressEvent(event);
  }
};

// Reads the state back from the action. Any disabled action yields kMenuGrayed, so an item first
// given kMenuDisabled carries kMenuGrayed once its flags are rebuilt from here.
uint32_t StateFlags(const QAction* action) {
  uint32_t flags = 0;
  if (!action->isEnabled()) flags |= kMenuGrayed;
  if (action->isChecked()) flags |= kMenuChecked;
  return flags;
}

// The part before the first tab, or the whole text without one: "Open\tCtrl+O" gives "Open".
QString LabelOf(const QString& text) {
  const qsizetype tab = text.indexOf(QLatin1Char('\t'));
  return tab < 0 ? text : text.left(tab);
}

}  // namespace

ZRMenu::ZRMenu() = default;

// During destruction the virtual call reaches this class's DestroyMenu, not an override in a
// derived class.
ZRMenu::~ZRMenu() { DestroyMenu(); }

bool ZRMenu::CreatePopupMenu() {
  if (menu_ != nullptr) return false;
  menu_ = new ZRPopupMenu;
  // The style is one shared instance; QWidget::setStyle does not take ownership of it.
  menu_->setStyle(&ZRMenuStyle::Instance());
  MenuObjects()[menu_] = this;
  return true;
}

// The order matters: first the actions drop their record pointers, then the popups leave the
// shared list while their pointers are still valid, and only then are the child menus and records
// freed. Without a menu it returns false, so the destructor may run it after an explicit call.
bool ZRMenu::DestroyMenu() {
  // A popup this menu does not own outlives the records its entry points at.
  if (menu_ != nullptr) {
    for (QAction* action : menu_->actions()) action->setProperty(kRecordProperty, {});
  }
  RemoveOwnerDrawn(menu_);
  for (auto it = submenus_.rbegin(); it != submenus_.rend(); ++it) RemoveOwnerDrawn(*it);
  submenus_.clear();
  // Each child wrapper's destructor destroys its own menu in turn, so the whole owned tree goes
  // here.
  owned_popups_.clear();
  records_.clear();
  loaded_ = false;
  if (menu_ == nullptr) return false;
  MenuObjects().erase(menu_);
  // Deletes the command and separator actions too, since MakeAction made them children of this
  // menu. A popup's entry belongs to the popup and goes with that.
  delete menu_;
  menu_ = nullptr;
  return true;
}

// Null is never registered as a key, so a null menu gives nullptr. FindAll and GetSubMenu rely on
// this when they pass the menu of an action that has none.
ZRMenu* ZRMenu::FromMenu(const QMenu* menu) {
  const auto it = MenuObjects().find(menu);
  return it == MenuObjects().end() ? nullptr : it->second;
}

bool ZRMenu::IsOwnerDrawnMenu(const QMenu* menu) {
  const auto& popups = OwnerDrawnPopups();
  return menu != nullptr && std::find(popups.begin(), popups.end(), menu) != popups.end();
}

void ZRMenu::AttachRecord(QAction* action, ZRMenuData* record) {
  action->setProperty(kRecordProperty, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
}

// An action without the property gives an invalid QVariant, which converts to 0 and so to nullptr.
const ZRMenuData* ZRMenu::RecordOf(const QAction* action) {
  if (action == nullptr) return nullptr;
  return reinterpret_cast<const ZRMenuData*>(action->property(kRecordProperty).value<quintptr>());
}

void ZRMenu::ApplyToAction(QAction* action, const ZRMenuData& record) const {
  action->setText(record.text);
  action->setEnabled(!(record.flags & (kMenuGrayed | kMenuDisabled)));
  // The checked flag decides both calls: an unchecked item is not even checkable, so clicking it
  // cannot tick it.
  action->setCheckable((record.flags & kMenuChecked) != 0);
  action->setChecked((record.flags & kMenuChecked) != 0);
  // An index outside the list yields an empty icon, which also removes one set earlier.
  const bool has_image =
      record.image_index >= 0 && record.image_index < static_cast<int>(record.images.size());
  action->setIcon(has_image ? QIcon(QPixmap::fromImage(record.images[record.image_index]))
                            : QIcon());
}

// For a popup this returns the submenu's own menuAction, so `id` must be a live QMenu pointer and
// the text becomes the submenu's title. Only plain commands get data(), which FindAll compares and
// a tracker returns.
QAction* ZRMenu::MakeAction(ZRMenuData* record) {
  QAction* action = nullptr;
  if (record->flags & kMenuPopup) {
    action = reinterpret_cast<QMenu*>(record->id)->menuAction();
  } else {
    action = new QAction(menu_);
    if (record->flags & kMenuSeparator) {
      action->setSeparator(true);
    } else {
      action->setData(static_cast<uint32_t>(record->id));
    }
  }
  ApplyToAction(action, *record);
  AttachRecord(action, record);
  return action;
}

bool ZRMenu::AppendItem(const QString& text, uint32_t flags, uintptr_t id, int image_source) {
  return InsertItem(-1, text, flags | kMenuByPosition, id, image_source);
}

bool ZRMenu::InsertItem(int position, const QString& text, uint32_t flags, uintptr_t id,
                        int image_source) {
  // Here `position` is a command id. The first item with it gives the level and index, and the
  // call repeats there by position, possibly on a submenu's wrapper.
  if (!(flags & kMenuByPosition)) {
    ZRMenu* holder = nullptr;
    int at = 0;
    if (!FindCommand(static_cast<uint32_t>(position), holder, at)) return false;
    return holder->InsertItem(at, text, flags | kMenuByPosition, id, image_source);
  }
  if (menu_ == nullptr) return false;
  if (id == 0) {
    // Discards the other flags given, kMenuPopup included, so an item with id 0 cannot be taken
    // for a submenu further down.
    flags = (flags & kMenuByPosition) | kMenuSeparator | kMenuOwnerDraw;
  } else {
    flags |= kMenuOwnerDraw;
  }
  if ((flags & kMenuPopup) && id != 0) {
    auto* popup = reinterpret_cast<QMenu*>(id);
    OwnerDrawnPopups().push_back(popup);
    submenus_.push_back(popup);
  }
  auto record = std::make_unique<ZRMenuData>();
  record->text = text;
  record->flags = flags;
  record->id = id;
  // The image is found by way of the command: its place among the toolbar's buttons gives an image
  // number, and that picks the cell of the strip. If any step fails, the item is still inserted,
  // only without an image.
  if (image_source >= 0 && !(flags & (kMenuPopup | kMenuSeparator))) {
    ZRMenuToolBar toolbar;
    if (toolbar.LoadToolbarResource(image_source, menu_->devicePixelRatioF())) {
      const auto& commands = toolbar.Commands();
      const auto button = std::find(commands.begin(), commands.end(), id);
      const MenuImageList strip = SplitImageStrip(
          toolbar.Strip(), IconSize(), SystemColours::FromPalette(menu_->palette()).button_face);
      if (button != commands.end()) {
        const int number = toolbar.ImageNumber(static_cast<size_t>(button - commands.begin()));
        if (number < static_cast<int>(strip.size())) {
          record->images =
              MakeItemImages(strip[number], SystemColours::FromPalette(menu_->palette()));
          record->image_index = 0;
          record->image_source = image_source;
        }
      }
    }
  }
  const QList<QAction*> actions = menu_->actions();
  // Out-of-range positions mean the end: with 3 actions, both -1 and 7 become 3, value(3) is null,
  // and QWidget::insertAction appends when given null.
  if (position < 0 || position > actions.size()) position = static_cast<int>(actions.size());
  QAction* action = MakeAction(record.get());
  menu_->insertAction(actions.value(position, nullptr), action);
  // Actions added by plain QMenu calls have no record, so the list can be shorter than the menu;
  // the clamp keeps the iterator within it.
  const size_t at = std::min(records_.size(), static_cast<size_t>(position));
  // Moving the unique_ptr leaves the record at the same address, so the pointer already attached
  // to the action stays valid.
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
  return true;
}

// Takes the first match in menu order, descending into a submenu where its entry stands. On
// failure the two outputs are left as they were.
bool ZRMenu::FindCommand(uint32_t id, ZRMenu*& menu, int& position) {
  std::vector<std::pair<ZRMenu*, int>> found;
  FindAll(id, found);
  if (found.empty()) return false;
  menu = found.front().first;
  position = found.front().second;
  return true;
}

// Each position found counts within the level that holds the item, so it is only useful together
// with the ZRMenu beside it. Popup entries and separators never match, and a submenu that is not a
// ZRMenu is passed over.
void ZRMenu::FindAll(uint32_t id, std::vector<std::pair<ZRMenu*, int>>& found) {
  if (menu_ == nullptr) return;
  const QList<QAction*> actions = menu_->actions();
  for (int position = 0; position < actions.size(); ++position) {
    QAction* action = actions[position];
    if (ZRMenu* submenu = FromMenu(action->menu())) {
      submenu->FindAll(id, found);
    } else if (!action->isSeparator() && action->menu() == nullptr &&
               action->data().toUInt() == id) {
      found.emplace_back(this, position);
    }
  }
}

bool ZRMenu::ModifyItem(const QString* text, uint32_t id, const MenuImageList* images, int index) {
  std::vector<std::pair<ZRMenu*, int>> found;
  FindAll(id, found);
  for (const auto& [menu, position] : found) {
    QAction* action = menu->menu_->actions()[position];
    auto* record = const_cast<ZRMenuData*>(RecordOf(action));
    if (record == nullptr) {
      // The action was added by a plain QMenu call. The rebuild makes its record without touching
      // the order of actions, so the positions already found stay valid.
      menu->ConvertToOwnerDrawn();
      record = const_cast<ZRMenuData*>(RecordOf(action));
    }
    if (text != nullptr) record->text = *text;
    if (images != nullptr && index >= 0 && index < static_cast<int>(images->size())) {
      record->image_index = 0;
      record->image_source = 0;
      record->images =
          MakeItemImages((*images)[index], SystemColours::FromPalette(menu->menu_->palette()));
      // The images were cut to this object's icon size, so the level that shows them takes over
      // that size.
      menu->icon_width_ = icon_width_;
      menu->icon_height_ = icon_height_;
    } else {
      record->image_index = -1;
      record->image_source = -1;
      record->images.clear();
    }
    record->flags = (record->flags & ~uint32_t{kMenuByPosition}) | kMenuOwnerDraw;
    record->id = id;
    ApplyToAction(action, *record);
  }
  return !found.empty();
}

bool ZRMenu::ModifyItemWithBitmap(const QString* text, uint32_t id, const QImage* bitmap) {
  // The check on menu_ guards the palette lookup below; without a menu ModifyItem finds no item
  // and returns false.
  if (bitmap == nullptr || menu_ == nullptr) return ModifyItem(text, id, nullptr, 0);
  const MenuImageList list = SplitImageStrip(
      *bitmap, IconSize(), SystemColours::FromPalette(menu_->palette()).button_face);
  return ModifyItem(text, id, &list, 0);
}

int ZRMenu::DrawImageListIconToBitmap(const MenuImageList& images, const ZRMenu& menu, int index,
                                      QImage& bitmap) {
  const QColor face =
      SystemColours::FromPalette(menu.menu_ != nullptr ? menu.menu_->palette() : QPalette())
          .button_face;
  const QImage image = index >= 0 && index < static_cast<int>(images.size())
                           ? images[static_cast<size_t>(index)]
                           : QImage();
  // The namespace qualifier is needed: the member of the same name would otherwise hide the free
  // function.
  bitmap = vaulder_gui::DrawImageListIconToBitmap(image, menu.IconSize(), face);
  return 1;
}

bool ZRMenu::GetItemText(uint32_t id, QString& text, uint32_t flags) const {
  if (!(flags & kMenuByPosition)) {
    ZRMenu* holder = nullptr;
    int at = 0;
    // FindCommand is not const because it hands out a mutable ZRMenu; the search itself alters
    // nothing.
    if (!const_cast<ZRMenu*>(this)->FindCommand(id, holder, at)) return false;
    return holder->GetItemText(static_cast<uint32_t>(at), text, kMenuByPosition);
  }
  if (menu_ == nullptr) return false;
  const ZRMenuData* record = RecordOf(menu_->actions().value(static_cast<int>(id), nullptr));
  if (record == nullptr) return false;
  text = record->text;
  return true;
}

// Walks the actions in order, keeping the record of each where it is one of ours and making a new
// one otherwise. With records A, B, C and actions now C, new, A, the list becomes C, N, A and B is
// freed. New records start without an image.
void ZRMenu::ConvertToOwnerDrawn() {
  if (menu_ == nullptr) return;
  for (auto& record : records_) record->used = 0;
  auto ours = [this](const ZRMenuData* record) {
    return std::any_of(records_.begin(), records_.end(),
                       [record](const auto& own) { return own.get() == record; });
  };
  std::vector<ZRMenuData*> order;
  std::vector<std::unique_ptr<ZRMenuData>> made;
  for (QAction* action : menu_->actions()) {
    auto* record = const_cast<ZRMenuData*>(RecordOf(action));
    // The test for ownership comes first, as another menu's record is only compared by address,
    // never read. A record already taken by an earlier action is not shared; the second action
    // gets a new one.
    if (record != nullptr && (!ours(record) || record->used)) record = nullptr;
    const uint32_t state = StateFlags(action);
    if (record == nullptr) {
      made.push_back(std::make_unique<ZRMenuData>());
      record = made.back().get();
      record->text = action->text();
      if (action->menu() != nullptr) {
        record->flags = (state & 0xEF) | kMenuByPosition | kMenuOwnerDraw | kMenuPopup;
        record->id = reinterpret_cast<uintptr_t>(action->menu());
      } else if (action->isSeparator()) {
        record->text.clear();
        record->flags = state | kMenuSeparator | kMenuByPosition | kMenuOwnerDraw;
      } else {
        record->flags = state | kMenuByPosition | kMenuOwnerDraw;
        record->id = action->data().toUInt();
      }
      AttachRecord(action, record);
    } else if (!action->text().isEmpty() && !action->isSeparator()) {
      // Picks up changes made directly on the action, such as setText or setEnabled. The image and
      // id stay as recorded.
      record->text = action->text();
      if (action->menu() == nullptr) {
        record->flags = state | kMenuByPosition | kMenuOwnerDraw | (record->flags & kMenuSeparator);
      }
    }
    record->used = 1;
    order.push_back(record);
  }
  // Items removed from the menu lose their records; a removed action that still exists must
  // not keep pointing at one.
  for (QAction* action : menu_->findChildren<QAction*>()) {
    const ZRMenuData* record = RecordOf(action);
    if (record != nullptr && ours(record) && !record->used)
      action->setProperty(kRecordProperty, {});
  }
  std::vector<std::unique_ptr<ZRMenuData>> rebuilt;
  for (ZRMenuData* record : order) {
    // A moved-from entry holds null and cannot match again. Each record in `order` came from one
    // of the two lists, so the search in `made` must succeed when this one fails.
    auto own = std::find_if(records_.begin(), records_.end(),
                            [record](const auto& r) { return r.get() == record; });
    if (own != records_.end()) {
      rebuilt.push_back(std::move(*own));
    } else {
      auto fresh = std::find_if(made.begin(), made.end(),
                                [record](const auto& r) { return r.get() == record; });
      rebuilt.push_back(std::move(*fresh));
    }
  }
  // Frees the records that were not moved, those of items gone, which is why their actions had to
  // be detached first.
  records_ = std::move(rebuilt);
}

uint32_t ZRMenu::FindMnemonicItem(QChar c, uint32_t flags, QMenu* menu) {
  ZRMenu* zr = FromMenu(menu);
  if (zr == nullptr || !(flags & kMenuPopup)) return 0;
  // Only a difference in count triggers the rebuild, which gives plainly added actions a record to
  // search.
  if (static_cast<size_t>(menu->actions().size()) != zr->records_.size()) zr->ConvertToOwnerDrawn();
  const QString key = (QStringLiteral("&") + c).toLower();
  const QList<QAction*> actions = menu->actions();
  for (int position = 0; position < actions.size(); ++position) {
    const ZRMenuData* record = RecordOf(actions[position]);
    if (record != nullptr && record->text.toLower().contains(key)) {
      // The offset keeps a match at position 0 apart from the 0 that means none: for "&Open" in
      // first place, 'O' gives the key "&o" and the result 0x20000.
      return 0x20000 + static_cast<uint32_t>(position);
    }
  }
  return 0;
}

bool ZRMenu::LoadMenuResourceById(int id) { return LoadMenuResource(QString::number(id)); }

bool ZRMenu::LoadMenuResource(const QString& name) {
  // Reads the template before anything is destroyed, so a failed load leaves the present menu
  // intact.
  const auto items = LoadMenuTemplate(name);
  if (!items) return false;
  DestroyMenu();
  // The top level holds the menu-bar entries: a plain menu, never shown as a popup itself.
  menu_ = new QMenu;
  MenuObjects()[menu_] = this;
  struct Level {
    ZRMenu* menu;
    bool ends;
  };
  // The levels still open, innermost last. The raw pointers stay valid when a popup moves into
  // owned_popups_, because only its unique_ptr moves.
  std::vector<Level> stack{{this, false}};
  for (const MenuTemplateItem& item : *items) {
    if (stack.empty()) break;
    const bool ends = (item.flags & kMenuEnd) != 0;
    const uint32_t flags = item.flags & ~uint32_t{kMenuEnd};
    if (flags & kMenuPopup) {
      // Marks the parent before the popup is pushed, but the parent closes only once the popup's
      // items are through. If File holds Open and Exit (end), and Help (end) holds About (end),
      // Exit closes File alone, while About closes Help and then the top level.
      if (ends) stack.back().ends = true;
      auto popup = std::make_unique<ZRMenu>();
      popup->CreatePopupMenu();
      ZRMenu* parent = stack.back().menu;
      parent->AppendItem(item.text, flags, reinterpret_cast<uintptr_t>(popup->menu_), -1);
      stack.push_back({popup.get(), false});
      parent->owned_popups_.push_back(std::move(popup));
    } else {
      stack.back().menu->AppendItem(item.text, flags, item.id, -1);
      if (ends) stack.back().ends = true;
      while (!stack.empty() && stack.back().ends) {
        // Padding waits for the level's last item, since the widest label is not known earlier.
        stack.back().menu->PadAcceleratorColumn();
        stack.pop_back();
      }
    }
  }
  // The top level's entries are ordinary text items.
  for (auto& record : records_) {
    // Takes off the owner-draw flag that AppendItem added.
    record->flags = (record->flags & kMenuPopup) ? kMenuByPosition | kMenuPopup : kMenuByPosition;
  }
  loaded_ = true;
  return true;
}

// Pads the labels before a tab with spaces up to the widest label plus one space. If a space is 4
// pixels, "Open" 30 and "Save as" 50, the target is 54: "Open" gets six spaces and "Save as" one.
// Labels without a tab count towards the width but are not padded.
void ZRMenu::PadAcceleratorColumn() {
  if (menu_ == nullptr) return;
  const QFontMetrics metrics(QApplication::font("QMenu"));
  int target = 0;
  for (const auto& record : records_) {
    target = std::max(target, metrics.horizontalAdvance(LabelOf(record->text) + QLatin1Char(' ')));
  }
  const QList<QAction*> actions = menu_->actions();
  for (int i = 0; i < static_cast<int>(records_.size()); ++i) {
    ZRMenuData& record = *records_[static_cast<size_t>(i)];
    const qsizetype tab = record.text.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    QString label = record.text.left(tab);
    while (metrics.horizontalAdvance(label) < target) label += QLatin1Char(' ');
    record.text = label + record.text.mid(tab);
    // The action needs the padded text as well, because ConvertToOwnerDrawn copies the action's
    // text back into the record.
    if (i < actions.size()) actions[i]->setText(record.text);
  }
}

bool ZRMenu::LoadToolbarImages(int id) {
  if (menu_ == nullptr) return false;
  ZRMenuToolBar toolbar;
  if (!toolbar.LoadToolbarResource(id, menu_->devicePixelRatioF())) return false;
  // Grows the icon size before the strip is split, as IconSize() is the size of the cells cut from
  // it. A smaller toolbar loaded later does not shrink it.
  icon_width_ = std::max(icon_width_, toolbar.ImageWidth());
  icon_height_ = std::max(icon_height_, toolbar.ImageHeight());
  const MenuImageList images = SplitImageStrip(
      toolbar.Strip(), IconSize(), SystemColours::FromPalette(menu_->palette()).button_face);
  if (images.empty()) return false;
  const auto& commands = toolbar.Commands();
  for (size_t i = 0; i < commands.size(); ++i) {
    ZRMenu* holder = nullptr;
    int at = 0;
    // Skips entries with command 0 and buttons whose command is nowhere in this tree.
    if (commands[i] == 0 || !FindCommand(commands[i], holder, at)) continue;
    const int own_number = toolbar.ImageNumber(i);
    const int number = own_number > 0 ? own_number : static_cast<int>(i);
    ModifyItem(nullptr, commands[i], &images, number);
  }
  return true;
}

// A position out of range, negative ones included, gives nullptr.
ZRMenu* ZRMenu::GetSubMenu(int position) const {
  if (menu_ == nullptr) return nullptr;
  QAction* action = menu_->actions().value(position, nullptr);
  return action == nullptr ? nullptr : FromMenu(action->menu());
}

void ZRMenu::FillMenuBar(QMenuBar* bar) const {
  // The bar shows the same QAction objects, not copies. A QAction leaves its widgets when deleted,
  // so entries disappear from the bar once their popups are destroyed.
  if (menu_ != nullptr) bar->addActions(menu_->actions());
}

}  // namespace vaulder_gui
