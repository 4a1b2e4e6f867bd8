// The command ids of the program's menus and toolbars; a menu item and a toolbar button of the
// same id run the same command, and the item shows the button's image.
#ifndef GUI_COMPONENTS_MENUS_MENU_COMMANDS_H
#define GUI_COMPONENTS_MENUS_MENU_COMMANDS_H

#include <cstdint>

namespace vaulder_gui {

enum MenuCommand : uint16_t {
  kCommandConnect = 32771,
  kCommandDisconnect = 32772,
  kCommandNewDocument = 32780,
  kCommandImportDocument = 32781,
  kCommandCheckOut = 32782,
  kCommandCheckIn = 32783,
  kCommandLock = 32784,
  kCommandProperties = 32785,
  kCommandNewMessage = 32790,
  kCommandReply = 32791,
  kCommandForward = 32792,
  kCommandDelete = 32793,
  kCommandUsers = 32800,
  kCommandChat = 32801,
  kCommandBackup = 32802,
  kCommandOptions = 32803,
  kCommandHelp = 32804,
  // The edit commands of the rich-text context menu, with the ids the desktop's edit menus
  // have always used.
  kCommandEditCopy = 0xE122,
  kCommandEditCut = 0xE123,
  kCommandEditPaste = 0xE125,
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_MENUS_MENU_COMMANDS_H
