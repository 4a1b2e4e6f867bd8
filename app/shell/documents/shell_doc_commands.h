// The lock workflow, delete/restore and the e-mail notification commands of the documents
// area in the program: it owns `DocLockWorkflow`, `DocDelete` and `DocEmailNotification` and
// serves their host (`DocCommandHost`) over the frame: the Shift key as a command starts, the
// inactivity lockout, the document prompts and the check-in options dialog over the frame,
// the resume file chooser, the user options' update through the central interface.
// `ShellDocuments` owns one and hands it its commands and the jobs 53 and 54. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOC_COMMANDS_H
#define APP_SHELL_DOCUMENTS_SHELL_DOC_COMMANDS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_command_host.h"

namespace vaulder_app {

struct Action;
class CDocInterface;
class CMainFrame;
class DocDelete;
class DocEmailNotification;
class DocLockWorkflow;
class DocResponses;
class DocumentActions;
class DocumentFileAccess;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class WorkFileChecker;

class ShellDocCommands final : public DocCommandHost {
 public:
  // None is owned; all outlive this object.
  ShellDocCommands(CMainFrame& frame, CDocInterface& docs, DocumentsCentral& central,
                   DocumentFilters& filters, DocumentList& list, DocumentActions& actions,
                   DocumentFileAccess& files, DocResponses& responses);
  ~ShellDocCommands() override;
  ShellDocCommands(const ShellDocCommands&) = delete;
  ShellDocCommands& operator=(const ShellDocCommands&) = delete;

  DocLockWorkflow& Lock() { return *lock_; }
  DocDelete& Delete() { return *delete_; }
  DocEmailNotification& Email() { return *email_; }
  // The follow-up of the automatic notification's first round (jobs 53 and 54).
  void RunEmailNotificationJob(int32_t type, Action& action);

  // The Shift key's state as a command starts (the keyboard's modifiers unless a test sets
  // it: the offscreen platform has no keyboard to ask).
  std::function<bool()> shift_state;
  // The e-mail notification wizard; unset, nothing is sent (0) and a line is logged.
  std::function<int(const EMAIL_NOTIFICATION_PARAMS&)> email_wizard;

  // DocCommandHost.
  bool IsShiftHeld() override;
  bool IsLockedOut() override;
  int ShowCheckInOptions(const CheckInOptionsRequest& request, CheckInOptions& answer) override;
  bool ChooseResumeFile(const std::string& title, const std::string& proposed,
                        std::string& chosen) override;
  void UpdateUserOptions(const COptions& options) override;
  int SendEmailNotification(const std::vector<uint64_t>& ids, bool only_flagged) override;
  int RunEmailNotificationWizard(const EMAIL_NOTIFICATION_PARAMS& params) override;

 private:
  CMainFrame& frame_;
  // The change check of work files: the checksum dialog over the frame.
  std::unique_ptr<WorkFileChecker> checker_;
  std::unique_ptr<DocLockWorkflow> lock_;
  std::unique_ptr<DocDelete> delete_;
  std::unique_ptr<DocEmailNotification> email_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOC_COMMANDS_H
