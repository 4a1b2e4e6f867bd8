// What only the shell can answer for the document commands: the Shift key as a command starts
// (tests set it: the offscreen platform has no keyboard to ask), the inactivity lockout, the
// document prompts (run here so that tests answer them), the check-in options dialog, the
// resume file chooser, the user options' update and the e-mail notification wizard. GUI thread
// only.
#ifndef APP_DOCUMENTS_DOC_COMMAND_HOST_H
#define APP_DOCUMENTS_DOC_COMMAND_HOST_H

#include <cstdint>
#include <string>
#include <vector>

class COptions;

namespace vaulder_app {

class CDocPromptDialog;
struct EMAIL_NOTIFICATION_PARAMS;

// What the check-in options dialog is shown with.
struct CheckInOptionsRequest {
  bool plural = false;
  bool only_with_shift = false;  // "Show these options only when the Shift key is held down"
  bool shared = false;           // some document has two or more active shares
  bool some_automatic_on = false;
  bool some_automatic_off = false;
};

// The check-in options (defaults: no dialog shown).
struct CheckInOptions {
  enum Email : int32_t { kEmailEachOwn = 0, kEmailAll = 1, kEmailNone = 2 };
  std::string description;
  bool keep_locked = false;
  bool secure_delete = false;
  bool spare_option = false;
  bool read_receipt = false;
  int32_t email = kEmailEachOwn;
  bool only_with_shift = false;  // the box's state after OK
};

class DocCommandHost {
 public:
  virtual ~DocCommandHost() = default;
  // The Shift key is held as the command starts (tests set it: the offscreen platform has no
  // keyboard to ask).
  virtual bool IsShiftHeld() = 0;
  // The inactivity lockout is in force.
  virtual bool IsLockedOut() = 0;
  // Runs a document prompt modally: the pressed button's id, -2 when the registry closed it.
  // The program runs the dialog itself; tests answer from a script.
  virtual int RunPrompt(CDocPromptDialog& dialog);
  // The check-in options dialog: 1 after OK (then `answer` holds the choices).
  virtual int ShowCheckInOptions(const CheckInOptionsRequest& request, CheckInOptions& answer) = 0;
  // The resume file chooser (owned by the main window, filter "*"); false when none was chosen.
  virtual bool ChooseResumeFile(const std::string& title, const std::string& proposed,
                                std::string& chosen) = 0;
  // Sends a changed copy of the user options.
  virtual void UpdateUserOptions(const COptions& options) = 0;
  // The e-mail notification of the documents checked in (automatic): 1 sent, 0 nothing sent or
  // cancelled, -2 its dialog closed by the registry.
  virtual int SendEmailNotification(const std::vector<uint64_t>& ids, bool only_flagged) = 0;
  // The e-mail notification wizard over `params`: 1 sent, 0 cancelled or nothing sent, -2
  // closed by the registry.
  virtual int RunEmailNotificationWizard(const EMAIL_NOTIFICATION_PARAMS& params) = 0;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_COMMAND_HOST_H
