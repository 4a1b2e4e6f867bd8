// Menu and toolbar definitions, kept as Qt resources in the resource script's syntax:
//
//   menu     := "MENU" block
//   block    := ("BEGIN" | "{") item+ ("END" | "}")
//   item     := "POPUP" string option* block
//             | "MENUITEM" "SEPARATOR"
//             | "MENUITEM" string "," number ("," option)*
//   option   := "CHECKED" | "GRAYED" | "INACTIVE" | "MENUBARBREAK" | "MENUBREAK" | "HELP"
//   toolbar  := "TOOLBAR" number "," number tblock          (image width, image height)
//   tblock   := ("BEGIN" | "{") ("BUTTON" number | "SEPARATOR")* ("END" | "}")
//   string   := '"' text '"', where "" is a quotation mark, \t a tab and \\ a backslash
//   number   := decimal, or hexadecimal after "0x"; command ids are 1 to 65535
//
// Keywords are case-insensitive; "//" starts a comment that runs to the end of the line.
// A menu becomes the items of a standard menu template: each item's flags, command id (none
// for a popup) and text, the last item of every level carrying the end-of-level flag.
#ifndef GUI_COMPONENTS_MENUS_MENU_RESOURCES_H
#define GUI_COMPONENTS_MENUS_MENU_RESOURCES_H

#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vaulder_gui {

// Menu item flags, as the menu template and the item records carry them.
enum MenuFlags : uint32_t {
  kMenuGrayed = 0x1,
  kMenuDisabled = 0x2,
  kMenuChecked = 0x8,
  kMenuPopup = 0x10,
  kMenuBarBreak = 0x20,
  kMenuBreak = 0x40,
  kMenuEnd = 0x80,  // the last item of its level (templates only)
  kMenuOwnerDraw = 0x100,
  kMenuByPosition = 0x400,
  kMenuSeparator = 0x800,
  kMenuHelp = 0x4000,
};

struct MenuTemplateItem {
  uint16_t flags = 0;
  uint16_t id = 0;  // 0 for popups and separators
  QString text;
};

// The items of a menu definition in template order; nothing when the text does not follow
// the grammar (an empty block included: a level must end with an item).
std::optional<std::vector<MenuTemplateItem>> ParseMenuTemplate(const QString& text);
// The menu resource ":/vaulder/menus/<name>.menu", parsed.
std::optional<std::vector<MenuTemplateItem>> LoadMenuTemplate(const QString& name);

// A toolbar resource: the buttons' command ids in order (0 for a separator) and the size of
// their images; the bitmap resource of the same number holds the images side by side, one per
// button that is not a separator.
struct ToolbarTemplate {
  uint16_t image_width = 0;
  uint16_t image_height = 0;
  std::vector<uint16_t> commands;
};
std::optional<ToolbarTemplate> ParseToolbarTemplate(const QString& text);

// Reads a toolbar resource (":/vaulder/toolbars/<id>.toolbar") and its bitmap strip.
class ZRMenuToolBar {
 public:
  // The strip drawn for a device of pixel ratio `ratio` (LoadBitmapResource).
  [[nodiscard]] bool LoadToolbarResource(int id, qreal ratio = 1.0);

  int ImageWidth() const { return definition_.image_width; }
  int ImageHeight() const { return definition_.image_height; }
  const std::vector<uint16_t>& Commands() const { return definition_.commands; }
  // The image number of the button at `index`: the count of image buttons before it.
  int ImageNumber(size_t index) const;
  // Its images are ImageWidth() x ImageHeight() units of Strip().devicePixelRatio() pixels.
  const QImage& Strip() const { return strip_; }

 private:
  ToolbarTemplate definition_;
  QImage strip_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_MENUS_MENU_RESOURCES_H
