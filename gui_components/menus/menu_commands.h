// The command ids of the program's menus and toolbars that have a button image; a menu item and
// a toolbar button of the same id run the same command, and the item shows the button's image.
// They are the main frame's command ids, so a button never runs another command than its item.
#ifndef GUI_COMPONENTS_MENUS_MENU_COMMANDS_H
#define GUI_COMPONENTS_MENUS_MENU_COMMANDS_H

#include <cstdint>

namespace vaulder_gui {

enum MenuCommand : uint16_t {
  kCommandConnect = 32773,
  kCommandDisconnect = 32774,
  kCommandBack = 32872,
  kCommandForward = 32779,  // the filter history's
  kCommandNewDocument = 32797,
  kCommandImportDocument = 32794,
  kCommandCheckOut = 32790,
  kCommandCheckIn = 32791,
  kCommandLockInformation = 32828,
  kCommandProperties = 32795,
  kCommandNewMessage = 32819,
  kCommandReply = 32820,
  kCommandForwardMessage = 32821,
  kCommandDelete = 32789,  // Delete and Shift+Delete in the active list
  kCommandDeleteDocument = 32852,
  kCommandDeleteMessage = 32827,
  kCommandSearch = 32900,  // the documents' or the messages' search
  kCommandSearchDocuments = 32899,
  kCommandSearchMessages = 32898,
  kCommandUsers = 32793,   // User Manager
  kCommandChat = 32780,    // a new chat
  kCommandBackup = 32868,  // a new backup job
  kCommandOptions = 32798,
  kCommandHelp = 32902,  // the user's guide
  // The edit commands of the rich-text context menu, with the ids the desktop's edit menus
  // have always used.
  kCommandEditCopy = 0xE122,
  kCommandEditCut = 0xE123,
  kCommandEditPaste = 0xE125,
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_MENUS_MENU_COMMANDS_H
