// The program's menu object: the menu bar of each frame window and every context menu. Items
// inside its popups are owner-drawn (measured and painted by ZRMenuStyle) from an item record
// each; images come from toolbar resources, and every item whose command has a button on the
// toolbar shows that button's image. Menu-bar entries stay ordinary text items.
//
// Typical use: construct, LoadMenuResourceById, LoadToolbarImages, then FillMenuBar for a
// frame, or pop up GetSubMenu(0) as a context menu. A triggered item's QAction carries its
// command id as data(); QMenu::triggered reaches every enclosing menu.
#ifndef GUI_COMPONENTS_MENUS_ZR_MENU_H
#define GUI_COMPONENTS_MENUS_ZR_MENU_H

#include <QMenu>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui_components/menus/menu_images.h"
#include "gui_components/menus/menu_resources.h"

class QMenuBar;

namespace vaulder_gui {

// One owner-drawn item.
struct ZRMenuData {
  // Null or text; a tab splits it: before the first tab the label, after the last the
  // accelerator text.
  QString text;
  int image_index = -1;   // the item's image in `images`; -1 none
  int image_source = -1;  // -1 none; 0 copied from an image list; else a toolbar resource id
  uint32_t flags = 0;     // MenuFlags last given for the item
  // The command id; for a popup entry its submenu (QMenu*); 0 for separators.
  uintptr_t id = 0;
  int used = 0;  // scratch mark of ConvertToOwnerDrawn
  // The item's own images: the image at 0, its faded variant at 1, its shadow variant at 2.
  MenuImageList images;
};

// GUI thread only.
class ZRMenu {
 public:
  ZRMenu();
  virtual ~ZRMenu();
  ZRMenu(const ZRMenu&) = delete;
  ZRMenu& operator=(const ZRMenu&) = delete;

  // The menu resource `name` (":/vaulder/menus/<name>.menu") as this menu's whole tree: every
  // popup a ZRMenu owned by its parent, the top level's entries ordinary text items, each
  // popup's accelerator column padded. False when the resource is missing or malformed.
  virtual bool LoadMenuResource(const QString& name);
  virtual bool LoadMenuResourceById(int id);
  // Frees the records, the popups this menu created and the menu itself.
  virtual bool DestroyMenu();
  // An empty popup menu, for menus built item by item (context menus); false when this object
  // already has a menu.
  bool CreatePopupMenu();

  // Gives every item whose command is on toolbar `id` that button's image, raising the icon
  // size to the toolbar's image size. False when the toolbar or its bitmap cannot be loaded.
  bool LoadToolbarImages(int id);

  // Appends an owner-drawn item: `id` 0 makes a separator; with kMenuPopup, `id` is the
  // submenu (a QMenu*, not owned unless this menu created it). An `image_source` of 0 or more
  // takes the image of the command's button on that toolbar.
  bool AppendItem(const QString& text, uint32_t flags, uintptr_t id, int image_source = -1);
  // Inserts before `position` (-1: at the end), or, without kMenuByPosition, before the item
  // of command `position` wherever it is in the tree.
  bool InsertItem(int position, const QString& text, uint32_t flags, uintptr_t id,
                  int image_source = -1);
  // Sets the text (when given) and the image (image `index` of `images`; none without images)
  // of every item of the command. False when the command is nowhere in the tree.
  bool ModifyItem(const QString* text, uint32_t id, const MenuImageList* images, int index);
  // As ModifyItem, the image taken from `bitmap` (of the icon size, the button face its
  // background); without a bitmap the item loses its image.
  bool ModifyItemWithBitmap(const QString* text, uint32_t id, const QImage* bitmap);
  // Image `index` of `images` drawn on the button face into a bitmap of `menu`'s icon size
  // (the frames turn file-type icons into item bitmaps with it); always 1.
  static int DrawImageListIconToBitmap(const MenuImageList& images, const ZRMenu& menu, int index,
                                       QImage& bitmap);
  // The record's text of command `id`, or with kMenuByPosition of position `id`.
  bool GetItemText(uint32_t id, QString& text, uint32_t flags) const;

  // Rebuilds the record list in menu order, making records for items added with plain
  // QMenu calls and dropping those of items gone.
  void ConvertToOwnerDrawn();
  // 0x20000 + the position of the first item whose text holds "&" and `c` (case-insensitive),
  // or 0 when none, when `menu` is not an owner-drawn popup, or without kMenuPopup in `flags`.
  static uint32_t FindMnemonicItem(QChar c, uint32_t flags, QMenu* menu);
  static bool IsOwnerDrawnMenu(const QMenu* menu);
  // The ZRMenu whose menu `menu` is; nullptr when none.
  static ZRMenu* FromMenu(const QMenu* menu);

  QMenu* Menu() const { return menu_; }
  // The popup at `position` of this level; nullptr when the item there is not a ZRMenu popup.
  ZRMenu* GetSubMenu(int position) const;
  // Adds the top level's entries to a frame's menu bar.
  void FillMenuBar(QMenuBar* bar) const;

  QSize IconSize() const { return {icon_width_, icon_height_}; }
  bool IsLoaded() const { return loaded_; }
  const std::vector<std::unique_ptr<ZRMenuData>>& Records() const { return records_; }
  // The record painted for `action`; nullptr for an item without one.
  static const ZRMenuData* RecordOf(const QAction* action);

 private:
  QAction* MakeAction(ZRMenuData* record);
  void ApplyToAction(QAction* action, const ZRMenuData& record) const;
  bool FindCommand(uint32_t id, ZRMenu*& menu, int& position);
  void FindAll(uint32_t id, std::vector<std::pair<ZRMenu*, int>>& found);
  void PadAcceleratorColumn();
  static void AttachRecord(QAction* action, ZRMenuData* record);

  QMenu* menu_ = nullptr;  // owned
  std::vector<std::unique_ptr<ZRMenuData>> records_;
  std::vector<QMenu*> submenus_;                       // popups appended or inserted here
  std::vector<std::unique_ptr<ZRMenu>> owned_popups_;  // the popups LoadMenuResource made
  int icon_width_ = 16;
  int icon_height_ = 15;
  bool loaded_ = false;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_MENUS_ZR_MENU_H
