/*
 * Connects the frame's document commands to the check-out, delete and e-mail workflows.
 * ShellDocCommands creates the three workflows and passes itself to them, so that they can come
 * back to it for the Shift key, dialogs, file choice and option updates. The ShellDocuments
 * handlers at the end are the entry points: each opens a command scope on the operations and then
 * calls the matching workflow.
 */
#include "app/shell/documents/shell_doc_commands.h"

#include <QGuiApplication>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_delete.h"
#include "app/documents/doc_email_notification.h"
#include "app/documents/doc_seams.h"
#include "app/documents/lock/check_in_options_dialog.h"
#include "app/documents/lock/doc_lock_workflow.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/main_frame.h"
#include "engine/base/log.h"
#include "gui_components/utilities/file_dialogs.h"

namespace vaulder_app {

// The lock workflow dereferences checker_, so checker_ must be declared ahead of lock_ in the
// class, as members are initialized in declaration order. The workflows receive *this while it is
// still being built, so their constructors may keep the reference but must not call back through
// it.
ShellDocCommands::ShellDocCommands(CMainFrame& frame, CDocInterface& docs,
                                   DocumentsCentral& central, DocumentFilters& filters,
                                   DocumentList& list, DocumentActions& actions,
                                   DocumentFileAccess& files, DocResponses& responses)
    : frame_(frame),
      checker_(std::make_unique<ChecksumDialogChecker>(&frame, &frame.Engine())),
      lock_(std::make_unique<DocLockWorkflow>(docs, central, filters, list, actions, files,
                                              responses, *checker_, frame.Engine(), frame.Engine(),
                                              *this, &frame)),
      delete_(std::make_unique<DocDelete>(docs, central, filters, list, actions, files,
                                          frame.Engine(), *this, &frame)),
      email_(std::make_unique<DocEmailNotification>(
          docs, central, filters, list, actions, frame.Engine(), frame.Engine(), *this, &frame)) {}

// Defined here, where the workflow types are complete, because the unique_ptr members need
// complete types to delete them.
ShellDocCommands::~ShellDocCommands() = default;

// Any type other than kActionEmailNotificationOn switches the notification off. The lock_before
// state is passed by address from the action itself, so the action must live through the call.
void ShellDocCommands::RunEmailNotificationJob(int32_t type, Action& action) {
  static_cast<void>(email_->AutomaticEmailNotification(
      action.object_ids, type == kActionEmailNotificationOn, &action.lock_before));
}

bool ShellDocCommands::IsShiftHeld() {
  // A shift_state function, when set, overrides the keyboard. Otherwise the keyboard is asked for
  // its present state, not for the state at the last event Qt handled.
  if (shift_state) return shift_state();
  return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

bool ShellDocCommands::IsLockedOut() { return frame_.IsLockedOut(); }

int ShellDocCommands::ShowCheckInOptions(const CheckInOptionsRequest& request,
                                         CheckInOptions& answer) {
  CheckInOptionsDialog dialog(&frame_, request);
  const int result = dialog.RunModal();
  // Only result 1 fills in the answer; on any other result the caller's options stay as they were.
  if (result == 1) answer = dialog.Answer();
  return result;
}

bool ShellDocCommands::ChooseResumeFile(const std::string& title, const std::string& proposed,
                                        std::string& chosen) {
  QString file = QString::fromStdString(proposed);
  // The chooser's own title is the file dialog seam's; the document is named in the message
  // shown before it.
  static_cast<void>(title);
  // The file variable goes in holding the proposed name and comes back holding the choice. When
  // the dialog is cancelled, chosen is not touched.
  if (!vaulder_gui::GetOpenPathFilename(file, QString(), QStringLiteral("*"), &frame_)) {
    return false;
  }
  chosen = file.toStdString();
  return true;
}

void ShellDocCommands::UpdateUserOptions(const COptions& options) {
  CCentralInterface* central = frame_.Central();
  // Without a central interface the update is dropped and the caller is not told.
  if (central == nullptr) return;
  // The caller's options are const, so a copy is marked as changed and its ownership passes to the
  // central interface.
  auto copy = std::make_unique<COptions>(options);
  copy->Changed = true;
  central->UpdateUserOptions(std::move(copy), 0);
}

int ShellDocCommands::SendEmailNotification(const std::vector<uint64_t>& ids, bool only_flagged) {
  // The two middle arguments are fixed here; only the ids and the flagged-only choice come from
  // the caller.
  return email_->SendEmailNotification(ids, false, true, only_flagged);
}

int ShellDocCommands::RunEmailNotificationWizard(const EMAIL_NOTIFICATION_PARAMS& params) {
  // The wizard is a replaceable function. While none is set, a log line is written and 0 is
  // returned, with nothing sent.
  if (email_wizard) return email_wizard(params);
  vaulder::WriteLogLine("ShellDocCommands: no e-mail notification wizard; nothing sent");
  return 0;
}

}  // namespace vaulder_app

// ---- The commands of ShellDocuments that these run -----------------------------------------
// Each runs as a command of the frame: the operations' busy test lets it through
// (ShellDocOperations::CommandScope).

namespace vaulder_app {

// In this and the following handlers the scope has to be a named local: it then lasts until the
// workflow call returns, while an unnamed temporary would end before that call starts.
void ShellDocuments::OnSendEmailNotification() {
  const ShellDocOperations::CommandScope scope(*ops_);
  lock_commands_->Email().OnSendEmailNotification();
}

void ShellDocuments::OnAutomaticEmailNotificationOn() {
  const ShellDocOperations::CommandScope scope(*ops_);
  lock_commands_->Email().OnAutomaticEmailNotificationOn();
}

void ShellDocuments::OnAutomaticEmailNotificationOff() {
  const ShellDocOperations::CommandScope scope(*ops_);
  lock_commands_->Email().OnAutomaticEmailNotificationOff();
}

void ShellDocuments::OnCheckOut() {
  const ShellDocOperations::CommandScope scope(*ops_);
  // The workflow returns a result, but a menu-style handler returns void and has nobody to pass it
  // to, so it is dropped explicitly. The other lock handlers do the same.
  static_cast<void>(lock_commands_->Lock().OnCheckOut(0));
}

void ShellDocuments::OnCheckIn() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(lock_commands_->Lock().OnCheckIn(0));
}

void ShellDocuments::OnCheckInAll() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(lock_commands_->Lock().OnCheckInAll(0));
}

void ShellDocuments::OnUndoCheckOut() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(lock_commands_->Lock().OnUndoCheckOut(0));
}

void ShellDocuments::OnUndoCheckOutAll() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(lock_commands_->Lock().OnUndoCheckOutAll(0));
}

void ShellDocuments::OnOverrideCheckOut() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(lock_commands_->Lock().OnOverrideCheckOut(0));
}

// Shift arrives as an argument from the caller here, and the keyboard is not queried through
// IsShiftHeld.
void ShellDocuments::OnDelete(bool shift) {
  const ShellDocOperations::CommandScope scope(*ops_);
  lock_commands_->Delete().OnDelete(shift);
}

void ShellDocuments::OnEmptyDeletedFilter() {
  const ShellDocOperations::CommandScope scope(*ops_);
  lock_commands_->Delete().OnEmptyDeletedFilter();
}

// Goes through the same delete workflow object as OnDelete and OnEmptyDeletedFilter, so the three
// share whatever state it keeps.
void ShellDocuments::OnRestoreDeletedDocument() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(lock_commands_->Delete().OnRestoreDeletedDocument());
}

}  // namespace vaulder_app
