/*
 * Connects the message interface, CMsgInterface, to the shell around it. Three adapters give it
 * what it needs: one maps filter calls onto the host tree, one answers session and engine
 * questions from the main frame and its central, and one opens modal dialogs. ShellMessageArea
 * builds these, creates the messages pane, hands the pane to the host view and passes shell
 * commands, jobs and server responses on to the interface. The central can be absent, so calls
 * that need it test for null and fall back to a fixed answer. The pane belongs to the host view
 * and may die before or after the area, which is why teardown follows a strict order.
 */
#include "app/shell/messages/messages_area.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTreeView>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/email_notification_params.h"
#include "app/core/engine_port.h"
#include "app/documents/properties/properties_audit.h"
#include "app/messages/msg_dialogs.h"
#include "app/messages/msg_list_view.h"
#include "app/policy/office_policy_texts.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_session_info.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/commands/frame_menus.h"
#include "app/shell/documents/shell_property_pages.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/shell/users/shell_users_central.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/share_list_dlg.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_groups.h"
#include "gui_components/menus/zr_menu.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_kinds.h"
#include "security_tools/spell/spell_checker.h"

namespace vaulder_app {

namespace {

// The message list's context menu and the toolbar whose images its items take.
constexpr int kMessageMenu = 47;
constexpr int kMainToolbar = 9;

// The tree stores ids as signed 64-bit values while messages use unsigned ones. The range
// constructor converts element by element, keeping order and duplicates. An id with the top bit
// set turns negative here, so 0xFFFFFFFFFFFFFFFF becomes -1, and the cast back to unsigned
// restores it.
std::vector<int64_t> Signed(const std::vector<uint64_t>& ids) {
  return std::vector<int64_t>(ids.begin(), ids.end());
}

// Takes the text before the title, whereas Show wants the title first. Both are strings, so
// swapping them at a call would still compile.
QMessageBox::StandardButton Box(QWidget* owner, const std::string& text, const std::string& title,
                                QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  return vaulder_gui::MessageBoxes().Show(owner, QString::fromStdString(title),
                                          QString::fromStdString(text), icon, buttons);
}

}  // namespace

// ---- HostTreeMsgFilters ----------------------------------------------------------------------

bool HostTreeMsgFilters::IsFilterAvailable(uint32_t filter_id) {
  return tree_.IsFilterAvailable(true, filter_id);
}
void HostTreeMsgFilters::AddObjIDToFilter(uint32_t filter_id, uint64_t object_id) {
  tree_.AddObjIDtoFilter(filter_id, static_cast<int64_t>(object_id));
}
void HostTreeMsgFilters::AddObjIDsToFilter(uint32_t filter_id, const std::vector<uint64_t>& ids) {
  tree_.AddObjIDsToFilter(filter_id, Signed(ids), false);
}
// An empty keep list is passed to the tree as a null pointer, not as a pointer to an empty list.
// Otherwise the tree gets the address of the caller's vector, which has to stay alive for the
// call.
void HostTreeMsgFilters::RemoveObjIDFromAllFilters(uint64_t object_id,
                                                   const std::vector<uint32_t>& keep) {
  tree_.RemoveObjIDfromAllFilters(static_cast<int64_t>(object_id), false,
                                  keep.empty() ? nullptr : &keep);
}
std::vector<uint64_t> HostTreeMsgFilters::GetObjIDsInFilter(uint32_t filter_id) {
  std::vector<int64_t> ids;
  // A filter the user hid is not in the tree: it holds nothing.
  if (tree_.IsFilterAvailable(false, filter_id)) tree_.GetObjIDsInFilter(filter_id, ids, false);
  return std::vector<uint64_t>(ids.begin(), ids.end());
}
// The availability test runs first and short-circuits, so the tree is not asked about an object in
// a filter it does not show. Such a filter answers false, which agrees with the empty list from
// GetObjIDsInFilter.
bool HostTreeMsgFilters::IsObjIDInFilter(uint64_t object_id, uint32_t filter_id) {
  return tree_.IsFilterAvailable(false, filter_id) &&
         tree_.IsObjIDInFilter(static_cast<int64_t>(object_id), filter_id);
}
void HostTreeMsgFilters::SetUnreadMessagesBold(bool bold) { tree_.SetUnreadMessagesBold(bold); }
void HostTreeMsgFilters::UpdateObjectCounts() { tree_.UpdateObjectCounts(); }
void HostTreeMsgFilters::RemoveAllObjIDsFromFilter(uint32_t filter_id) {
  tree_.RemoveAllObjIDsfromFilter(filter_id);
}
void HostTreeMsgFilters::SelectFilter(uint32_t filter_id) { tree_.SetFilter(filter_id); }
bool HostTreeMsgFilters::HasFocus() { return tree_.HasFocus(); }

// ---- ShellMsgCentral -------------------------------------------------------------------------

ShellMsgCentral::ShellMsgCentral(CMainFrame& frame,
                                 std::function<bool(const std::string&)> create_archive)
    : frame_(frame), create_archive_(std::move(create_archive)) {
  // The test reads the member, since the parameter has been moved from by now.
  // CreateMessageArchive calls the function without checking it, and calling an empty
  // std::function throws, so a missing callback is stopped here at construction.
  if (!create_archive_) VAULDER_FATAL("ShellMsgCentral::ShellMsgCentral");
}
ShellMsgCentral::~ShellMsgCentral() = default;

// The session getters ask the frame at every call and keep no copy, so a change of user, office or
// connection shows at the next call.
std::string ShellMsgCentral::GetUserName() { return frame_.GetUserName(); }
std::string ShellMsgCentral::GetUserFullName() { return frame_.GetFullName(); }
std::string ShellMsgCentral::GetOfficeName() { return frame_.GetOfficeName(); }
int32_t ShellMsgCentral::GetConnectionState() { return frame_.GetConnectionState(); }
bool ShellMsgCentral::IsTransaction() { return frame_.IsWaitingForServer(); }
// With no central this answers true, unlike the other state queries here, which answer false. A
// shell whose central is gone therefore looks like one that is closing.
bool ShellMsgCentral::IsShutdownPending() {
  return frame_.Central() == nullptr || frame_.Central()->IsSessionEnding();
}
bool ShellMsgCentral::IsSessionEnding() { return IsShutdownPending(); }
bool ShellMsgCentral::IsMessagesActive() {
  return frame_.Central() != nullptr && frame_.Central()->IsAreaActive(kActiveMessages);
}
bool ShellMsgCentral::AreInterfacesStarted() {
  return frame_.Central() != nullptr && frame_.Central()->IsStarted();
}
void ShellMsgCentral::ShowMessagesFilter(uint32_t filter_id) {
  if (frame_.Central() != nullptr) frame_.Central()->SetActiveType(kActiveMessages, filter_id);
}
const COfficeOptions& ShellMsgCentral::GetOfficeOptions() { return frame_.GetOfficeOptions(); }
const COptions& ShellMsgCentral::GetUserOptions() { return frame_.GetUserOptions(); }
int32_t ShellMsgCentral::GetKeyExpiryMonths() { return frame_.GetOfficeOptions().KeyExpiryMonths; }
// Returns 0 when there is no central to hand out a number.
int32_t ShellMsgCentral::NewActionGroupId() {
  return frame_.Central() != nullptr ? frame_.Central()->NewActionGroupId() : 0;
}
// Ownership of the action passes in with the call. Without a central the right-hand side is not
// evaluated, so the action is not moved on: it is destroyed with the parameter and the caller gets
// false.
bool ShellMsgCentral::EnqueueAction(std::unique_ptr<Action> action, bool at_tail) {
  return frame_.Central() != nullptr && frame_.Central()->EnqueueAction(std::move(action), at_tail);
}
void ShellMsgCentral::PostPumpActions() {
  if (frame_.Central() != nullptr) frame_.Central()->PostPumpActions();
}
void ShellMsgCentral::SetStatusCountText(const std::string& text) {
  frame_.SetStatusCountText(text);
}

void ShellMsgCentral::SetStatusMessage(const std::string& text,
                                       const std::vector<std::string>& lines) {
  frame_.SetStatusMessage(text, lines);
}
void ShellMsgCentral::UpdateTrayIcon() { frame_.SessionDisplayChanged(); }
// Qt keeps override cursors on a stack, so each call here needs exactly one EndWaitCursor. Nested
// pairs work: after two begins and one end the wait cursor is still showing.
void ShellMsgCentral::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void ShellMsgCentral::EndWaitCursor() { QApplication::restoreOverrideCursor(); }
void ShellMsgCentral::DebugLog(const std::string& text) {
  if (frame_.Central() != nullptr) frame_.Central()->DebugLog(text);
}
std::string ShellMsgCentral::GetWelcomeMessageText() {
  // The namespace qualifier is required. Inside the class the bare name finds this member, which
  // takes no argument, and hides the free function of the same name.
  return vaulder_app::GetWelcomeMessageText(&frame_.GetOfficeOptions());
}
// The checker stays owned by this object, and later calls return the same pointer. Callers must
// neither delete it nor use it after this object is gone.
SpellChecker* ShellMsgCentral::GetSpellChecker() {
  // The dictionary is read at the first compose window, not at every start of the program.
  if (spell_checker_ == nullptr) {
    spell_checker_ = std::make_unique<SpellChecker>();
    spell_checker_->LoadDictionary();
  }
  return spell_checker_.get();
}

// An empty string means there was no central to ask, so callers have to test for it before
// building a path from the result.
std::string ShellMsgCentral::MakeUniqueTempSubdir() {
  return frame_.Central() != nullptr ? frame_.Central()->Folders().MakeUniqueTempSubdir()
                                     : std::string();
}
void ShellMsgCentral::SecureDeleteFile(const std::string& path) {
  if (frame_.Central() != nullptr) {
    static_cast<void>(frame_.Central()->Folders().SecureDeleteFile(path, false));
  }
}
bool ShellMsgCentral::CreateMessageArchive(const std::string& path) {
  return create_archive_(path);
}

// ---- ShellMsgDialogs -------------------------------------------------------------------------

QWidget* ShellMsgDialogs::Owner(QWidget* owner) { return owner != nullptr ? owner : &frame_; }

void ShellMsgDialogs::Inform(QWidget* owner, const std::string& text, const std::string& title) {
  // Owner() replaces a null owner with the main frame, so dialogs opened through this class have a
  // parent window even when the caller names none.
  Box(Owner(owner), text, title, QMessageBox::Information, QMessageBox::Ok);
}

void ShellMsgDialogs::Warn(QWidget* owner, const std::string& text, const std::string& title) {
  Box(Owner(owner), text, title, QMessageBox::Warning, QMessageBox::Ok);
}

bool ShellMsgDialogs::AskYesNo(QWidget* owner, const std::string& text, const std::string& title) {
  // Only an explicit Yes counts as consent. Whatever else the box returns is read as false.
  return Box(Owner(owner), text, title, QMessageBox::Question,
             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int ShellMsgDialogs::KeySigningOnDemand(
    QWidget* owner, vaulder_user_info& users, int32_t mode, vaulder_object_share_list& share_list,
    std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures) {
  CCentralInterface* central = frame_.Central();
  // Without a central no dialog is shown and 2 is returned in place of a dialog result.
  // ShareListPicker does the same, so callers of both must handle that value.
  if (central == nullptr) return 2;
  // A users adapter made for this one dialog. It is declared before the dialog and so destroyed
  // after it, and because exec() blocks until the dialog closes, both can live on the stack.
  ShellUsersCentral users_central(*central, frame_.Engine(),
                                  [central](const std::string& line) { central->DebugLog(line); });
  // The dialog takes a bool, so mode 1 turns it on and any other mode turns it off.
  CKeySigningOnDemandDialog dialog(users_central, users, mode == 1, share_list, signatures,
                                   Owner(owner));
  return dialog.exec();
}

int ShellMsgDialogs::ShareListPicker(QWidget* owner, const std::string& title,
                                     const std::string& prompt,
                                     vaulder_object_share_list& share_list,
                                     vaulder_user_info& users, vaulder_share_groups* groups) {
  CCentralInterface* central = frame_.Central();
  if (central == nullptr) return 2;
  ShellUsersCentral users_central(*central, frame_.Engine(),
                                  [central](const std::string& line) { central->DebugLog(line); });
  // Stands in when the caller passes no groups, since the dialog needs an object and not a
  // pointer. It has to be declared before the dialog so that it outlives exec().
  const vaulder_share_groups none;
  CShareListDlg dialog(Owner(owner), title, prompt, share_list, users,
                       groups != nullptr ? *groups : none, users_central, nullptr, -1,
                       frame_.GetUserName());
  return dialog.exec();
}

int ShellMsgDialogs::ArchiveChoice(QWidget* owner, bool has_selection) {
  CMsgArchiveChoiceDlg dialog(Owner(owner), has_selection);
  return dialog.exec();
}

void ShellMsgDialogs::ViewWarning(QWidget* owner) {
  static_cast<void>(frame_.Dialogs().ShowWarning(vaulder_gui::kWarningView, Owner(owner)));
}

bool ShellMsgDialogs::AskYesNoWarning(QWidget* owner, const std::string& text,
                                      const std::string& title) {
  return Box(Owner(owner), text, title, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

int ShellMsgDialogs::ConfirmMarkHidden(QWidget* owner) {
  // Works on a copy, so the frame's own options are not touched here. Changed is cleared first so
  // that, after the dialog, it reports what happened in the dialog and not an earlier edit.
  COptions options = frame_.GetUserOptions();
  options.Changed = false;
  MarkHiddenMsgConfirmDialog dialog(options, Owner(owner));
  const int answer = dialog.DoModal();
  // "Don't ask me this again": the options go to the server with the prompt off.
  CCentralInterface* central = frame_.Central();
  // A separate heap copy goes to the central, which takes ownership of it. If nothing changed or
  // there is no central, nothing is sent, and the user's answer is returned all the same.
  if (options.Changed && central != nullptr) {
    central->UpdateUserOptions(std::make_unique<COptions>(options), 0);
  }
  return answer;
}

int ShellMsgDialogs::FlagMessages(QWidget* owner, int32_t& flag, std::string& note, bool mixed,
                                  bool read_only) {
  MessageFlagDialog dialog(Owner(owner), flag, note, mixed, read_only);
  const int answer = dialog.RunModal();
  // flag and note are both input and output. They are overwritten only when the dialog ends with
  // kSetFlag; with any other answer the caller's values stay as they were, so callers must check
  // the result before acting on them.
  if (answer == CFlagDialog::kSetFlag) {
    flag = dialog.GetFlag();
    note = dialog.GetNote();
  }
  return answer;
}

void ShellMsgDialogs::ShowAudit(QWidget* owner, vaulder_object_info& info,
                                const vaulder_user_info& users) {
  CCentralInterface* central = frame_.Central();
  if (central == nullptr) return;
  ShellUsersCentral users_central(*central, frame_.Engine(),
                                  [central](const std::string& line) { central->DebugLog(line); });
  // The chain is built in order of dependence: the host uses the users adapter, and params holds
  // plain pointers to the host and to the caller's objects. The page is declared last, so it is
  // destroyed first, while everything it points to still exists.
  ShellAuditHost host(users_central);
  AuditDialogParams params;
  params.info = &info;
  params.host = &host;
  params.users = &users;
  params.parent = Owner(owner);
  CObjectAuditDlg page(params);
  static_cast<void>(page.exec());
}

ShellMsgDialogs::ShellMsgDialogs(CMainFrame& frame,
                                 std::function<int(const EMAIL_NOTIFICATION_PARAMS&)> wizard)
    : frame_(frame), email_wizard_(std::move(wizard)) {
  // Same rule as for the archive callback: EmailNotification calls the wizard unchecked, so an
  // empty one is refused at construction.
  if (!email_wizard_) VAULDER_FATAL("ShellMsgDialogs::ShellMsgDialogs");
}

void ShellMsgDialogs::EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) {
  static_cast<void>(email_wizard_(params));
}

// ---- ShellMessageArea ------------------------------------------------------------------------

ShellMessageArea::ShellMessageArea(
    CMainFrame& frame, std::function<bool(const std::string&)> create_archive,
    std::function<int(const EMAIL_NOTIFICATION_PARAMS&)> email_wizard)
    : frame_(frame),
      central_(frame, std::move(create_archive)),
      filters_(frame.HostView()->TreePane()),
      dialogs_(frame, std::move(email_wizard)),
      msg_(std::make_unique<CMsgInterface>(central_, frame.Engine(), frame.Engine(), frame.Engine(),
                                           filters_, dialogs_)) {
  // msg_ was built on central_, filters_ and dialogs_. Members are initialised in the order the
  // class declares them, not the order of the list above, so msg_ has to stay declared after those
  // three; it is then also destroyed before them. The frame's host view must exist by now, because
  // it is used without a null test.
  msg_->SetSettings(&frame.Settings());
  // The messages pane (search form, list and preview) in the host's list pane, which owns it
  // from here on.
  auto* view = new CMsgView(&frame.Settings());
  view->InitializeView();
  // The host gets the pane, the list inside it and a callback telling whether a label is being
  // edited. The callback holds the raw view pointer, so it may be called only while the pane
  // exists.
  frame.HostView()->ListPane().SetTypePane(kActiveMessages, view, view->List(),
                                           [view] { return view->IsLabelEditing(); });
  view_ = view;
  list_ = view->List();
  // The link goes both ways: the interface learns its list and pane first, and then the pane
  // receives the interface. The destructor has to undo both directions.
  msg_->SetListView(view->List());
  msg_->SetPane(view);
  view->Initialize(msg_.get());
  view->focus_filter_tree = [&frame] { frame.HostView()->TreePane().Tree().setFocus(); };
  // The handler captures this, and the list can outlive the area, so the destructor must reset it.
  // Otherwise a right click after teardown would call into a destroyed object.
  view->List()->on_context_menu = [this](const QPoint& global) { ShowContextMenu(global); };
  // Registered last, so the hub cannot send a command before the interface has its list and pane.
  // The hub is optional.
  if (frame_.Commands() != nullptr) frame_.Commands()->SetMessageCommands(this);
}

ShellMessageArea::~ShellMessageArea() {
  // Unregistering comes first, so that no command can reach the area while it is being taken
  // apart.
  if (frame_.Commands() != nullptr) frame_.Commands()->SetMessageCommands(nullptr);
  // A pane the host has deleted already is not reached again.
  if (view_ == nullptr) {
    // This has to happen before Stop(), which would otherwise run while the interface still holds
    // pointers into a deleted pane. If the pane is still alive, the pointers are kept until after
    // Stop(), so closing can still use it.
    msg_->SetPane(nullptr);
    msg_->SetListView(nullptr);
  }
  // The windows close (and are deleted later by Qt) before their interface goes.
  if (msg_->IsStarted()) msg_->Stop();
  // The pane may outlive the area in the host's list pane: it lets go of the interface.
  if (view_ != nullptr) {
    view_->Initialize(nullptr);
    view_->focus_filter_tree = nullptr;
    view_->List()->on_context_menu = nullptr;
  }
  // Clears the interface's side of the link before msg_ is destroyed. When the pane was already
  // gone this repeats the earlier reset and changes nothing.
  msg_->SetPane(nullptr);
  msg_->SetListView(nullptr);
}

void ShellMessageArea::Archive() { static_cast<void>(msg_->Archive()); }

void ShellMessageArea::LaunchArchive() { static_cast<void>(msg_->LaunchArchive()); }

void ShellMessageArea::RemoveLocalCopy() { VAULDER_FATAL("CMsgInterface::RemoveLocalCopy"); }

void ShellMessageArea::ShowContextMenu(const QPoint& global) {
  vaulder_gui::ZRMenu menu;
  if (!menu.LoadMenuResourceById(kMessageMenu)) {
    vaulder::WriteLogLine("CMsgListView::OnContextMenu: the message menu cannot be loaded");
    return;
  }
  // A missing toolbar leaves the items without images.
  static_cast<void>(menu.LoadToolbarImages(kMainToolbar));
  // The resource's first submenu is the popup that is shown; the outer menu just holds it. Since
  // menu is a local object, the popup and the chosen action are used only before this method
  // returns.
  vaulder_gui::ZRMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr || popup->Menu() == nullptr) return;
  if (FrameCommandHub* hub = frame_.Commands()) {
    // Refreshes the popup and then the submenus directly beneath it. Menus nested deeper are not
    // visited by this loop, so adding another level would need a recursive walk. Without a hub the
    // items keep the state they were loaded with.
    hub->Menus().UpdateMenu(popup->Menu());
    for (QAction* item : popup->Menu()->actions()) {
      if (item->menu() != nullptr) hub->Menus().UpdateMenu(item->menu());
    }
  }
  // The double-click option names the default while the user's options are known online.
  const bool online = msg_->IsOnline(true);
  FrameMenus::SetMessageContextMenuDefault(popup->Menu(), online,
                                           frame_.GetUserOptions().MessageDoubleClickAction);
  // If exec_menu is set it takes the place of Qt's blocking popup and must return the chosen
  // action, or null for none. Null is also what Qt returns when the menu is dismissed.
  QAction* chosen = exec_menu ? exec_menu(*popup->Menu(), global) : popup->Menu()->exec(global);
  if (chosen == nullptr) return;
  // An action without a usable number gives 0 here, which the next test rejects. The upper bound
  // protects the narrowing to 16 bits: 0x10001 would otherwise be sent as command 1.
  const uint32_t command = chosen->data().toUInt();
  if (command != 0 && command <= 0xFFFF && frame_.Central() != nullptr) {
    frame_.Central()->SendFrameCommand(static_cast<uint16_t>(command));
  }
}

void ShellMessageArea::Download() { static_cast<void>(msg_->Download()); }
void ShellMessageArea::DownloadAll() { static_cast<void>(msg_->DownloadAll()); }
void ShellMessageArea::Delete(bool shift) { static_cast<void>(msg_->Delete(shift)); }
void ShellMessageArea::RestoreDeleted() { static_cast<void>(msg_->RestoreDeleted()); }
void ShellMessageArea::EmptyDeletedFilter() { static_cast<void>(msg_->EmptyDeletedFilter(0)); }
void ShellMessageArea::MarkSelectedAsRead() { static_cast<void>(msg_->MarkSelectedAsRead(0)); }
void ShellMessageArea::MarkAllAsRead() { static_cast<void>(msg_->MarkAllAsRead(0)); }
void ShellMessageArea::Flag() { static_cast<void>(msg_->Flag(0)); }
void ShellMessageArea::ShowAudit(uint64_t id) { msg_->ShowAudit(id); }
void ShellMessageArea::SendEmailNotification() { msg_->SendEmailNotification(); }

bool ShellMessageArea::Start(SessionInfo& session) {
  MsgSessionStart start;
  // The cast yields null for any other kind of session. Then, or when there is no record, start
  // keeps its default values and the interface is still started. With a record, timestamps[0] is
  // the object time and timestamps[1] the private data time, so the record must hold both.
  if (auto* info = dynamic_cast<EngineSessionInfo*>(&session);
      info != nullptr && info->record != nullptr) {
    start.present = true;
    start.last_object_timestamp = static_cast<uint64_t>(info->record->timestamps[0]);
    start.last_private_data_timestamp = static_cast<uint64_t>(info->record->timestamps[1]);
    start.changed_ids.assign(info->record->ids.begin(), info->record->ids.end());
  }
  return msg_->Start(start);
}

void ShellMessageArea::Stop() { msg_->Stop(); }

void ShellMessageArea::SetFilter(uint32_t filter_id, bool refresh) {
  msg_->SetFilter(filter_id, refresh);
}

void ShellMessageArea::UpdateStatusText() { msg_->UpdateStatusText(); }

// The started test comes first, so before Start or after Stop every command is reported as
// disabled without asking the interface for its rules.
bool ShellMessageArea::IsCommandEnabled(int32_t command) {
  return msg_->IsStarted() && msg_->IsCommandEnabled(command);
}

bool ShellMessageArea::ApplyPrivateDataChanges(Action& action) {
  return msg_->ApplyPrivateDataChanges(action);
}

void ShellMessageArea::RunJob(int32_t type, Action& action) {
  // Jobs on a single message use the first id and ignore the rest: with ids 12 and 15, message 12
  // is opened. An empty list gives 0, which is harmless to the jobs below that do not read id.
  const uint64_t id = action.object_ids.empty() ? 0 : action.object_ids.front();
  switch (type) {
    case kActionComposeMessage:
      static_cast<void>(msg_->ComposeNewMessage(action.names));
      break;
    case kActionViewMessage:
      static_cast<void>(msg_->ViewMessage(id));
      break;
    case kActionForwardMessage:
      static_cast<void>(msg_->ForwardMessage(id));
      break;
    case kActionWelcomeMessage:
      static_cast<void>(msg_->CreateWelcomeMessage());
      break;
    case kActionKeyRecoveryCompletionMessages:
      msg_->SendKeyRecoveryCompletionMessage();
      break;
    case kActionKeyRecoveryMessages:
      msg_->SendKeyRecoveryMessages(action.reset_flag, action.target_user_name,
                                    action.temporary_password);
      break;
    case kActionDisclosureNotices:
      static_cast<void>(msg_->SendAccountRecoveryDisclosureCompleteMessage(
          action.names, action.target_user_name, action.names_b, action.recovery_value));
      break;
    // An unknown type is logged and dropped instead of being fatal. A new message job therefore
    // needs its own case here, or it will do nothing except leave a log line.
    default:
      vaulder::WriteLogLine("ShellMessageArea::RunJob: no message job " + std::to_string(type));
      break;
  }
}

// Returns true whether or not the interface is started, so the result does not tell the caller
// that anything was restored.
bool ShellMessageArea::RestoreComposeMessages() {
  if (msg_->IsStarted()) msg_->RestoreComposeMessages();
  return true;
}

void ShellMessageArea::DoLockout(bool locked) { msg_->DoLockout(locked); }

void ShellMessageArea::MsgUpdateMessages(const Ids& ids, bool select) {
  // Updates and server responses can arrive while the message area is not running. This handler
  // and the four after it drop them in that state, so nothing is queued for a later Start.
  if (msg_->IsStarted()) msg_->UpdateMessages(ids, select);
}
void ShellMessageArea::MsgCreateSuccess(Action& action) {
  if (msg_->IsStarted()) msg_->ServerResponseCreateSuccess(action);
}
void ShellMessageArea::MsgCreateFailure(Action& action) {
  if (msg_->IsStarted()) msg_->ServerResponseCreateFailure(action);
}
void ShellMessageArea::MsgNotificationObjectModified(uint64_t id, uint32_t change) {
  if (msg_->IsStarted()) msg_->ServerNotificationObjectModified(id, change);
}
void ShellMessageArea::MsgNotificationObjectsDeleted(const Ids& ids, const std::string& user) {
  if (msg_->IsStarted()) msg_->ServerNotificationObjectsDeleted(ids, user);
}
void ShellMessageArea::MsgStoreState() { msg_->StoreState(); }

bool ShellMessageArea::IsActive() { return central_.IsMessagesActive(); }
bool ShellMessageArea::IsOnline() { return msg_->IsOnline(false); }
std::vector<uint64_t> ShellMessageArea::GetSelectedIds() {
  // The pane belongs to the host, so the list can be missing. That reads as an empty selection
  // here and as row id 0 in GetSelectedRowId.
  return list_ != nullptr ? list_->SelectedIds() : std::vector<uint64_t>{};
}
uint64_t ShellMessageArea::GetSelectedRowId() {
  return list_ != nullptr ? static_cast<uint64_t>(list_->GetSelectedRowUserData()) : 0;
}
bool ShellMessageArea::IsCommandEnabledFor(const std::vector<uint64_t>& ids, int32_t number,
                                           bool all) {
  return msg_->IsCommandEnabled(ids, number, all);
}
void ShellMessageArea::ViewMessage(uint64_t id) { static_cast<void>(msg_->ViewMessage(id)); }
void ShellMessageArea::ComposeNewMessage(const std::vector<std::string>& names) {
  static_cast<void>(msg_->ComposeNewMessage(names));
}
void ShellMessageArea::ReplyMessage(uint64_t id, bool all_recipients) {
  static_cast<void>(msg_->ReplyMessage(id, all_recipients));
}
void ShellMessageArea::ForwardMessage(uint64_t id) { static_cast<void>(msg_->ForwardMessage(id)); }
void ShellMessageArea::SelectAll() { msg_->SelectAll(); }

}  // namespace vaulder_app
