// What the chat area reaches beyond itself, besides the engine port's session and users roles
// (app/core/engine_port.h): the central interface and the frame (`ChatCentral`), the dialogs
// of other areas and the message boxes (`ChatDialogs`) and the creation of a chat log document
// (`ChatLogFiler`). The shell implements them; tests stand in doubles. GUI thread only, unless
// a member says otherwise.
#ifndef APP_MESSAGES_CHAT_SEAMS_H
#define APP_MESSAGES_CHAT_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/internal_command.h"

class COfficeOptions;
class COptions;
class QWidget;
class SpellChecker;
struct ChatStateInfo;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace platform {
class ProfileSettings;
class Sound;
}  // namespace platform

namespace vaulder_app {

struct Action;

class ChatCentral {
 public:
  virtual ~ChatCentral() = default;
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  // 0 disconnected, 1 online, 2 offline, 3 connecting (the frame's connection state).
  virtual int32_t GetConnectionState() = 0;
  // The end-of-connection mark (the store-all-states work has run).
  virtual bool IsSessionEnding() = 0;
  // The frame is locked out.
  virtual bool IsLockedOut() = 0;
  // The frame's busy flag.
  virtual bool IsBusy() = 0;
  // The frame's copy of the office options when it holds one, else the central interface's.
  virtual const COfficeOptions& GetOfficeOptions() = 0;
  virtual const COptions& GetUserOptions() = 0;
  // The office policy's key expiry months (-1 for none).
  virtual int32_t GetKeyExpiryMonths() = 0;
  virtual int32_t NewActionGroupId() = 0;
  virtual bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) = 0;
  // Posts the run of the next queued action to the frame (throttled).
  virtual void PostPumpActions() = 0;
  virtual void DebugLog(const std::string& text) = 0;
  // The program's spell checker; may be none.
  virtual SpellChecker* GetSpellChecker() = 0;
  // Where the windows keep their placement and row ratios; may be none.
  virtual platform::ProfileSettings* GetSettings() = 0;
  // The owner of the area's dialogs (the main frame); may be none.
  virtual QWidget* MainWindow() = 0;
  // Seconds since 1970.
  virtual int64_t Now() = 0;
  // Draws the user's attention to `window` (the caption flashes).
  virtual void Alert(QWidget* window) = 0;
  virtual platform::Sound& GetSound() = 0;
};

// The answers of the exit dialog.
enum ChatExitAnswer : int {
  kChatExitSave = 1,       // "Exit and Save"
  kChatExitCancel = 2,     // Cancel, or killed by the popup registry
  kChatExitNoSave = 1325,  // "Exit Without Saving"
};

// Dialogs of other areas and the message boxes. `owner` may be null (the main frame).
class ChatDialogs {
 public:
  virtual ~ChatDialogs() = default;
  virtual void Inform(QWidget* owner, const std::string& text, const std::string& title) = 0;
  virtual void Warn(QWidget* owner, const std::string& text, const std::string& title) = 0;
  // Warning icon, Yes and No; true for Yes.
  virtual bool AskYesNo(QWidget* owner, const std::string& text, const std::string& title) = 0;
  // Key signing on demand over `share_list` (mode 0: no removal of untrusted users);
  // signatures made are appended. 1 OK, 2 Cancel, -2 closed by the registry.
  virtual int KeySigningOnDemand(
      QWidget* owner, vaulder_user_info& users, int32_t mode, vaulder_object_share_list& share_list,
      std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures) = 0;
  // The share list picker with only `selectable` users selectable and at least `minimum`
  // users to choose; 1 OK, 2 Cancel, -2 closed by the registry.
  virtual int ShareListPicker(QWidget* owner, const std::string& title, const std::string& prompt,
                              vaulder_object_share_list& share_list, vaulder_user_info& users,
                              vaulder_share_groups& groups,
                              const std::vector<std::string>& selectable, int32_t minimum,
                              const std::string& own_name) = 0;
  // ChatExitDialog over the chat window.
  virtual int ExitChat(QWidget* owner) = 0;
};

// The creation of a chat log document from a chat's record (its log as RTF): true once the
// creation is queued.
class ChatLogFiler {
 public:
  virtual ~ChatLogFiler() = default;
  virtual bool CreateChatLogDoc(const ChatStateInfo& info) = 0;
};

}  // namespace vaulder_app

#endif  // APP_MESSAGES_CHAT_SEAMS_H
