// The chat area in the shell: the chat interface (CChatInterface) with its seams served by the
// main frame, the central interface, the users area's picker and key signing and the
// platform's sound. The central interface owns it as its chat area (session start and stop,
// the lockout of the chat windows), and the area registers its chat results and notifications
// and the store at the end of a connection with it; the command hub its New Chat.
// A chat log becomes a document through the documents area's creator the area is made with.
// GUI thread only, except the store at the end of a connection.
#ifndef APP_SHELL_MESSAGES_CHAT_AREA_H
#define APP_SHELL_MESSAGES_CHAT_AREA_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/chat_interface.h"
#include "app/shell/central/central_result_seams.h"
#include "app/shell/central/central_seams.h"
#include "app/shell/commands/command_targets.h"
#include "app/shell/messages/messages_area.h"

namespace platform {
class Sound;
}

namespace vaulder_app {

class CMainFrame;

class ShellChatCentral final : public ChatCentral {
 public:
  ShellChatCentral(CMainFrame& frame, platform::Sound& sound);
  ~ShellChatCentral() override;
  std::string GetUserName() override;
  std::string GetOfficeName() override;
  int32_t GetConnectionState() override;
  bool IsSessionEnding() override;
  bool IsLockedOut() override;
  bool IsBusy() override;
  const COfficeOptions& GetOfficeOptions() override;
  const COptions& GetUserOptions() override;
  int32_t GetKeyExpiryMonths() override;
  int32_t NewActionGroupId() override;
  bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) override;
  void PostPumpActions() override;
  void DebugLog(const std::string& text) override;
  SpellChecker* GetSpellChecker() override;
  platform::ProfileSettings* GetSettings() override;
  QWidget* MainWindow() override;
  // Any thread.
  int64_t Now() override;
  void Alert(QWidget* window) override;
  platform::Sound& GetSound() override { return sound_; }

 private:
  CMainFrame& frame_;
  platform::Sound& sound_;
  std::unique_ptr<SpellChecker> spell_checker_;
};

// The message boxes, the users area's picker and key signing on demand (as the message area
// opens them), the exit dialog.
class ShellChatDialogs final : public ChatDialogs {
 public:
  explicit ShellChatDialogs(CMainFrame& frame);
  void Inform(QWidget* owner, const std::string& text, const std::string& title) override;
  void Warn(QWidget* owner, const std::string& text, const std::string& title) override;
  bool AskYesNo(QWidget* owner, const std::string& text, const std::string& title) override;
  int KeySigningOnDemand(
      QWidget* owner, vaulder_user_info& users, int32_t mode, vaulder_object_share_list& share_list,
      std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures) override;
  int ShareListPicker(QWidget* owner, const std::string& title, const std::string& prompt,
                      vaulder_object_share_list& share_list, vaulder_user_info& users,
                      vaulder_share_groups& groups, const std::vector<std::string>& selectable,
                      int32_t minimum, const std::string& own_name) override;
  int ExitChat(QWidget* owner) override;

 private:
  QWidget* Owner(QWidget* owner);
  CMainFrame& frame_;
  ShellMsgDialogs shared_;
};

// The seam where a chat log becomes a document.
class ShellChatLogFiler final : public ChatLogFiler {
 public:
  // `create` is the documents area's creator; required.
  explicit ShellChatLogFiler(std::function<bool(const ChatStateInfo&)> create);
  bool CreateChatLogDoc(const ChatStateInfo& info) override { return create_(info); }

 private:
  std::function<bool(const ChatStateInfo&)> create_;
};

class ShellChatArea final : public ChatArea, public ChatCommands, public ChatResults {
 public:
  // `create_log` files an ended chat's log as a document (the documents area); required.
  ShellChatArea(CMainFrame& frame, platform::Sound& sound,
                std::function<bool(const ChatStateInfo&)> create_log);
  ~ShellChatArea() override;
  ShellChatArea(const ShellChatArea&) = delete;
  ShellChatArea& operator=(const ShellChatArea&) = delete;

  CChatInterface& Interface() { return *chat_; }

  // ---- ChatArea (the central interface) ----
  bool Start(SessionInfo& session) override;
  void Stop() override;
  void SetFilter(uint32_t, bool) override {}
  void UpdateStatusText() override {}
  // Also the command hub's test of number 93.
  bool IsCommandEnabled(int32_t number) override;
  void DoLockout(bool locked) override;

  // ---- ChatCommands ----
  void StartNewChat(const std::vector<std::string>& names) override;

  // ---- ChatResults (registered with the central interface) ----
  void ChatOpenChat(Action& action, int64_t trust_level) override;
  void ChatChatMessage(Action& action) override;
  void ChatNotificationUserStatus(const std::string& user, const std::string& presence) override;
  void ChatNotificationNewChat(uint64_t chat_id, const std::vector<std::string>& participants,
                               const std::string& creator, int64_t trust_level) override;
  void ChatNotificationChatMessage(uint64_t chat_id, vaulder_serialized_object* item,
                                   const std::string& sender) override;
  void ChatNotificationLeftChat(uint64_t chat_id, const std::string& user) override;
  void ChatStoreState() override;

 private:
  CMainFrame& frame_;
  ShellChatCentral central_;
  ShellChatDialogs dialogs_;
  ShellChatLogFiler filer_;
  std::unique_ptr<CChatInterface> chat_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_MESSAGES_CHAT_AREA_H
