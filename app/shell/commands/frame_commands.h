// The main frame's command handlers: every command id of its menus, toolbar, accelerators and
// list context menus is routed here. Each handler takes the frame's busy guard, repeats the
// enable rule of its command (a command can arrive by accelerator, from a context menu or from
// code while its item shows an older state) and then calls one operation of its area; a
// command whose rule fails does nothing and shows nothing.
//
// GUI thread only.
#ifndef APP_SHELL_COMMANDS_FRAME_COMMANDS_H
#define APP_SHELL_COMMANDS_FRAME_COMMANDS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/commands/busy_guard.h"
#include "app/shell/commands/command_targets.h"
#include "app/shell/trees/host_tree_view.h"

namespace vaulder_app {

struct FrameCommandTargets {
  CommandFrame* frame = nullptr;
  SessionCommands* session = nullptr;
  DocumentCommands* documents = nullptr;
  MessageCommands* messages = nullptr;
  BackupCommands* backup = nullptr;
  UserListCommands* users = nullptr;
  ChatCommands* chat = nullptr;
};

class FrameCommands {
 public:
  explicit FrameCommands(const FrameCommandTargets& targets);
  void SetTargets(const FrameCommandTargets& targets) { t_ = targets; }

  // The tests of the areas, for the enabling of the same commands.
  CommandAreaTests AreaTests() const;

  // Runs command `id`; `shift` is whether Shift was held (the deletes pass it on). False for
  // an id this router does not know.
  bool OnCommand(uint32_t id, bool shift = false);

  // The New submenu's document types: the item text of a type id (false when none) and the
  // extension and template registered for a description (false when not in the maps).
  using NewTypeText = std::function<bool(uint32_t id, std::string& description)>;
  using NewTypeFiles = std::function<bool(const std::string& description, std::string& extension,
                                          std::string& template_path)>;
  void SetNewDocumentTypes(NewTypeText text, NewTypeFiles files);

  // Files dropped on the frame (local paths). Dropping a mix imports the files; one folder
  // imports that folder.
  void OnDropFiles(const std::vector<std::string>& paths);

  // Back and Forward in the filter history.
  void OnBack();
  void OnForward();

  // The user list asks the frame to write to or chat with the users selected there.
  void OnComposeNewMessage();
  void OnNewChat();

 private:
  bool DocumentGate(int32_t number);
  bool MessageGate();
  bool BackupGate();
  void RunDocumentCommand(uint32_t id, int32_t number);
  // The documents' commands by kind; each true when it ran `id`.
  bool RunDocumentFileCommand(uint32_t id, DocumentCommands& d);
  bool RunSelectedRowCommand(uint32_t id, DocumentCommands& d);
  bool RunDocumentStateCommand(uint32_t id, DocumentCommands& d);
  void RunMessageCommand(uint32_t id);
  void RunBackupCommand(uint32_t id);
  void OnNewDocumentOfType(uint32_t id);
  void OnNewChatWithUsers();
  void OnDownload(bool all);
  void OnDelete(bool shift);
  void OnSelectAll();
  void OnSearch();
  void OnSearchMessages();
  std::vector<std::string> SelectedUserNamesWhenActive();
  SessionFacts Facts();

  FrameCommandTargets t_;
  NewTypeText new_type_text_;
  NewTypeFiles new_type_files_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_FRAME_COMMANDS_H
