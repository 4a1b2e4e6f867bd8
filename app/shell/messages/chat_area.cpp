/*
 * Connects the chat interface to the main frame in both directions. What a chat needs goes out
 * through small forwarding objects that ask the frame, its central interface or a dialog. What the
 * server sends comes in through ShellChatArea, which drops chat results and notifications unless
 * the interface is started. The forwarders hold references to the frame, so it must outlive them.
 * Its central interface can be null, and each use here checks for that and falls back to a
 * harmless answer.
 */
#include "app/shell/messages/chat_area.h"

#include <QApplication>
#include <ctime>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/messages/chat_exit_dialog.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/main_frame.h"
#include "app/shell/users/shell_users_central.h"
#include "app/users/share_list_dlg.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_groups.h"
#include "gui_components/utilities/message_box.h"
#include "platform/sound.h"
#include "security_tools/spell/spell_checker.h"

namespace vaulder_app {

// ---- ShellChatCentral ------------------------------------------------------------------------

ShellChatCentral::ShellChatCentral(CMainFrame& frame, platform::Sound& sound)
    : frame_(frame), sound_(sound) {}
// Defined here, where SpellChecker is a complete type, as the unique_ptr member needs to delete
// it.
ShellChatCentral::~ShellChatCentral() = default;

std::string ShellChatCentral::GetUserName() { return frame_.GetUserName(); }
std::string ShellChatCentral::GetOfficeName() { return frame_.GetOfficeName(); }
int32_t ShellChatCentral::GetConnectionState() { return frame_.GetConnectionState(); }
// Having no central interface counts as a session that is ending, so callers hold back instead of
// starting work.
bool ShellChatCentral::IsSessionEnding() {
  return frame_.Central() == nullptr || frame_.Central()->IsSessionEnding();
}
bool ShellChatCentral::IsLockedOut() { return frame_.IsLockedOut(); }
bool ShellChatCentral::IsBusy() { return frame_.IsBusy(); }
const COfficeOptions& ShellChatCentral::GetOfficeOptions() { return frame_.GetOfficeOptions(); }
const COptions& ShellChatCentral::GetUserOptions() { return frame_.GetUserOptions(); }
int32_t ShellChatCentral::GetKeyExpiryMonths() { return frame_.GetOfficeOptions().KeyExpiryMonths; }
int32_t ShellChatCentral::NewActionGroupId() {
  return frame_.Central() != nullptr ? frame_.Central()->NewActionGroupId() : 0;
}
// The action is taken by value: without a central interface the answer is false and the action is
// destroyed with the call, so the caller cannot queue it again.
bool ShellChatCentral::EnqueueAction(std::unique_ptr<Action> action, bool at_tail) {
  return frame_.Central() != nullptr && frame_.Central()->EnqueueAction(std::move(action), at_tail);
}
void ShellChatCentral::PostPumpActions() {
  if (frame_.Central() != nullptr) frame_.Central()->PostPumpActions();
}
void ShellChatCentral::DebugLog(const std::string& text) {
  if (frame_.Central() != nullptr) frame_.Central()->DebugLog(text);
}
// Created with its dictionary at the first request and then reused. This object keeps ownership,
// so the pointer is valid only as long as it lives and callers must not delete it.
SpellChecker* ShellChatCentral::GetSpellChecker() {
  if (spell_checker_ == nullptr) {
    spell_checker_ = std::make_unique<SpellChecker>();
    spell_checker_->LoadDictionary();
  }
  return spell_checker_.get();
}
platform::ProfileSettings* ShellChatCentral::GetSettings() { return &frame_.Settings(); }
QWidget* ShellChatCentral::MainWindow() { return &frame_; }
// Seconds since the epoch. It touches neither the frame nor a member, which is what allows calls
// from other threads.
int64_t ShellChatCentral::Now() { return static_cast<int64_t>(std::time(nullptr)); }
// A duration of 0 keeps the alert going until the window becomes active.
void ShellChatCentral::Alert(QWidget* window) { QApplication::alert(window, 0); }

// ---- ShellChatDialogs ------------------------------------------------------------------------

QWidget* ShellChatDialogs::Owner(QWidget* owner) { return owner != nullptr ? owner : &frame_; }

// Like the other dialogs here, it goes through Owner, which puts the main frame in place of a null
// owner, so a box always has a parent.
void ShellChatDialogs::Inform(QWidget* owner, const std::string& text, const std::string& title) {
  shared_.Inform(Owner(owner), text, title);
}

void ShellChatDialogs::Warn(QWidget* owner, const std::string& text, const std::string& title) {
  shared_.Warn(Owner(owner), text, title);
}

// Only Yes gives true; any other way of closing the box counts as no.
bool ShellChatDialogs::AskYesNo(QWidget* owner, const std::string& text, const std::string& title) {
  return vaulder_gui::MessageBoxes().Show(Owner(owner), QString::fromStdString(title),
                                          QString::fromStdString(text), QMessageBox::Warning,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int ShellChatDialogs::KeySigningOnDemand(
    QWidget* owner, vaulder_user_info& users, int32_t mode, vaulder_object_share_list& share_list,
    std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures) {
  return shared_.KeySigningOnDemand(Owner(owner), users, mode, share_list, signatures);
}

int ShellChatDialogs::ShareListPicker(QWidget* owner, const std::string& title,
                                      const std::string& prompt,
                                      vaulder_object_share_list& share_list,
                                      vaulder_user_info& users, vaulder_share_groups& groups,
                                      const std::vector<std::string>& selectable, int32_t minimum,
                                      const std::string& own_name) {
  CCentralInterface* central = frame_.Central();
  // Without a central interface nothing can serve the picker, so 2 is returned with no dialog
  // shown and the share list unchanged.
  if (central == nullptr) return 2;
  // Declared before the dialog so that it is destroyed after it, since the dialog works through
  // it. The pointer to selectable is likewise good for the whole of exec, which returns before
  // this method does.
  ShellUsersCentral users_central(*central, frame_.Engine(),
                                  [central](const std::string& line) { central->DebugLog(line); });
  CShareListDlg dialog(Owner(owner), title, prompt, share_list, users, groups, users_central,
                       &selectable, minimum, own_name);
  return dialog.exec();
}

int ShellChatDialogs::ExitChat(QWidget* owner) {
  ChatExitDialog dialog(Owner(owner));
  return dialog.Run();
}

// ---- ShellChatDialogs --------------------------------------------------------------------------

// The message area's dialogs serve the chat's boxes, picker and key signing; a chat never
// sends an e-mail notification.
ShellChatDialogs::ShellChatDialogs(CMainFrame& frame)
    : frame_(frame), shared_(frame, [](const EMAIL_NOTIFICATION_PARAMS&) -> int {
        VAULDER_FATAL("ShellChatDialogs::EmailNotification");
      }) {}

// ---- ShellChatLogFiler -----------------------------------------------------------------------

ShellChatLogFiler::ShellChatLogFiler(std::function<bool(const ChatStateInfo&)> create)
    : create_(std::move(create)) {
  // Checked at construction, because an empty function would otherwise fail only when the first
  // chat log is filed.
  if (!create_) VAULDER_FATAL("ShellChatLogFiler::ShellChatLogFiler");
}

// ---- ShellChatArea ---------------------------------------------------------------------------

ShellChatArea::ShellChatArea(CMainFrame& frame, platform::Sound& sound,
                             std::function<bool(const ChatStateInfo&)> create_log)
    : frame_(frame),
      central_(frame, sound),
      dialogs_(frame),
      filer_(std::move(create_log)),
      chat_(std::make_unique<CChatInterface>(central_, frame.Engine(), frame.Engine(), dialogs_,
                                             filer_)) {
  // Registered last, once chat_ exists, because the hub's calls go straight to it. chat_ is also
  // the last member, as it is built from the central, dialogs and filer members above it.
  if (frame_.Commands() != nullptr) frame_.Commands()->SetChatCommands(this);
}

// Unregisters first, so that the hub cannot call in once chat_ is null. The chat interface then
// goes while the members it was given are still alive.
ShellChatArea::~ShellChatArea() {
  if (frame_.Commands() != nullptr) frame_.Commands()->SetChatCommands(nullptr);
  chat_.reset();
}

bool ShellChatArea::Start(SessionInfo&) { return chat_->Start(); }
void ShellChatArea::Stop() { chat_->Stop(); }
// A stopped interface has every command disabled, without being asked.
bool ShellChatArea::IsCommandEnabled(int32_t number) {
  return chat_->IsStarted() && chat_->IsCommandEnabled(number);
}
void ShellChatArea::DoLockout(bool locked) { chat_->DoLockout(locked); }

void ShellChatArea::StartNewChat(const std::vector<std::string>& names) {
  // An empty list is passed on as null, not as a pointer to an empty vector. The pointer refers to
  // the caller's list, so it is good only for this call.
  if (chat_->IsStarted()) chat_->StartNewChat(names.empty() ? nullptr : &names);
}

// A result can arrive after the chat has stopped and is then dropped. The 64-bit trust level is
// narrowed to the 32 bits the interface takes.
void ShellChatArea::ChatOpenChat(Action& action, int64_t trust_level) {
  if (chat_->IsStarted()) chat_->ServerResponseOpenChat(action, static_cast<int32_t>(trust_level));
}
void ShellChatArea::ChatChatMessage(Action& action) {
  if (chat_->IsStarted()) chat_->ServerResponseChatMessage(action);
}
void ShellChatArea::ChatNotificationUserStatus(const std::string& user,
                                               const std::string& presence) {
  if (chat_->IsStarted()) chat_->ServerNotificationUserStatus(user, presence);
}
void ShellChatArea::ChatNotificationNewChat(uint64_t chat_id,
                                            const std::vector<std::string>& participants,
                                            const std::string& creator, int64_t trust_level) {
  if (chat_->IsStarted()) {
    // The interface takes the creator before the participants, the reverse of this method's own
    // order.
    chat_->ServerNotificationNewChat(chat_id, creator, participants,
                                     static_cast<int32_t>(trust_level));
  }
}
void ShellChatArea::ChatNotificationChatMessage(uint64_t chat_id, vaulder_serialized_object* item,
                                                const std::string& sender) {
  if (chat_->IsStarted()) chat_->ServerNotificationChatMessage(chat_id, item, sender);
}
void ShellChatArea::ChatNotificationLeftChat(uint64_t chat_id, const std::string& user) {
  if (chat_->IsStarted()) chat_->ServerNotificationLeftChat(chat_id, user);
}
// Has no started check, unlike the results above, so the state is stored even when the interface
// has already stopped. As this may run off the GUI thread, it must not touch the frame or its
// windows here.
void ShellChatArea::ChatStoreState() { chat_->StoreState(); }

}  // namespace vaulder_app
