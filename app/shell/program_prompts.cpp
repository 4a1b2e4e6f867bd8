/*
 * Each entry point here opens one dialog over the main frame and returns its result as a prompt
 * code. SetFrame has to supply the frame first, since an entry point without one ends in NoFrame,
 * which does not return. For the length of one call the entry point builds an adapter over the
 * frame's session: FramePolicyServices for the policy and options sheets, a ShellUsersCentral with
 * UsersPrompts for the user directory dialogs, FrameEmailNotificationSession for the mail wizard.
 * The directory dialogs also need the frame's central interface, while the policy sheets open
 * without it and fail only when they ask for a signature or a share list.
 */
#include "app/shell/program_prompts.h"

#include <functional>
#include <memory>
#include <string>

#include "app/backup/email_notification_wizard.h"
#include "app/policy/office_options_dlg.h"
#include "app/policy/office_options_summary_dlg.h"
#include "app/policy/options_tab_dlg.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/account/edit_user_details_dlg.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_input_router.h"
#include "app/shell/main_frame.h"
#include "app/shell/users/shell_users_central.h"
#include "app/shell/users/users_prompts.h"
#include "app/users/fingerprint_dialog.h"
#include "app/users/share_list_dlg.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/objects/digital_signature.h"
#include "engine/secure/clear_buffer.h"
#include "gui_components/utilities/url_opening.h"
#include "gui_components/warnings/warning_dialog.h"

namespace vaulder_app {
namespace {

// A dialog asked for before the frame (or its central interface) exists: no command or login
// step can ask for one then.
[[noreturn]] void NoFrame(const char* dialog) {
  // Control must not come back from here: callers dereference the frame or the central interface
  // right after their check. The text names the entry point, so KeySigning gives
  // "ProgramPrompts::KeySigning".
  VAULDER_FATAL((std::string("ProgramPrompts::") + dialog).c_str());
}

// ---- Security policy and options ----

// The users area's view of the session for one dialog: the central interface the frame made
// at its first showing (none before: the dialog cannot open).
std::unique_ptr<ShellUsersCentral> UsersCentralOf(CMainFrame& frame) {
  CCentralInterface* central = frame.Central();
  // Null goes back to the caller instead of failing here, because the policy sheets can run
  // without a central interface.
  if (central == nullptr) return nullptr;
  // The result refers to the central interface, and its log callback keeps the raw pointer, so it
  // must not outlive that interface. Callers hold it for one dialog.
  return std::make_unique<ShellUsersCentral>(
      *central, frame.Engine(), [central](const std::string& line) { central->DebugLog(line); });
}

class FramePolicyServices final : public EnginePortPolicyServices {
 public:
  // The central view is taken once, at construction; a central interface made later is not picked
  // up. It is built from the parameter because central_ is declared, and so initialised, before
  // frame_.
  FramePolicyServices(CMainFrame& frame, platform::Sound& sound)
      : EnginePortPolicyServices(frame.Engine()),
        central_(UsersCentralOf(frame)),
        frame_(frame),
        sound_(sound) {}

  // The options sheet's Test plays through the program's player, as the chat and the tray do.
  platform::Sound& Sound() override { return sound_; }

  int ShowSignature(const std::string& note, vaulder_user& signer,
                    const vaulder_digital_signature& signature, bool check_passed,
                    QWidget* parent) override {
    if (central_ == nullptr) NoFrame("ShowSignature");
    return UsersDialogSeam().Signature(*central_, note, signer, signature, check_passed, parent);
  }

  int PickShareList(const std::string& caption, const std::string& prompt,
                    vaulder_object_share_list& share_list, vaulder_user_info& users,
                    const vaulder_share_groups& groups, int32_t minimum, QWidget* parent) override {
    if (central_ == nullptr) NoFrame("PickShareList");
    CShareListDlg dialog(parent, caption, prompt, share_list, users, groups, *central_, nullptr,
                         minimum, frame_.GetUserName());
    const int result = dialog.exec();
    // A killed dialog is told apart from a cancelled one, so the caller can see that the user did
    // not choose to leave. Any result other than Accepted or kPromptKilled counts as Cancel.
    return result == QDialog::Accepted ? kPromptOk
           : result == kPromptKilled   ? kPromptKilled
                                       : kPromptCancel;
  }

  void OpenHelp() override { OpenProgramHelp(0, nullptr); }

 private:
  std::unique_ptr<ShellUsersCentral> central_;  // none without a central interface
  CMainFrame& frame_;
  platform::Sound& sound_;
};

// Runs `run` with the users area's prompts over the frame; Cancel, logged, without a frame or
// before the frame's central interface exists.
int32_t WithUsersPrompts(CMainFrame* frame, const char* dialog,
                         const std::function<int32_t(UsersPrompts&)>& run) {
  // With the frame or its central interface missing, NoFrame ends the call: `run` is not called
  // and no prompt code is returned.
  if (frame == nullptr) NoFrame(dialog);
  const std::unique_ptr<ShellUsersCentral> central = UsersCentralOf(*frame);
  if (central == nullptr) NoFrame(dialog);
  // Declared after `central`, so it is destroyed first and its reference stays valid. The office
  // name is passed as a callback that asks the frame when it is called.
  UsersPrompts prompts(
      *central, [frame] { return frame->GetOfficeName(); }, frame);
  return run(prompts);
}

// ---- Mail ----

// The e-mail notification wizard's view of the frame's session.
class FrameEmailNotificationSession final : public EmailNotificationSession {
 public:
  explicit FrameEmailNotificationSession(CMainFrame& frame) : frame_(frame) {}
  bool AllowEmailNotification() override {
    // Without a cached policy, the answer is the default of a freshly constructed COfficeOptions.
    const COfficeOptions* policy = frame_.GetCachedOfficeOptions();
    return policy != nullptr ? policy->AllowEmailNotification
                             : COfficeOptions().AllowEmailNotification;
  }
  std::string UserName() override { return frame_.GetUserName(); }
  std::string FullName() override { return frame_.GetFullName(); }
  std::string EmailAddress() override { return frame_.GetEmailAddress(); }
  std::string OfficeName() override { return frame_.GetOfficeName(); }
  int32_t EmailTransport() override { return frame_.GetUserOptions().EmailTransport; }
  std::string SmtpServer() override { return frame_.GetUserOptions().SmtpServer; }

 private:
  CMainFrame& frame_;
};

}  // namespace

// The player is borrowed and must outlive this object; it is handed to the services of each policy
// and options sheet.
ProgramPrompts::ProgramPrompts(platform::Sound& sound) : sound_(sound) {}

// The frame is borrowed, not owned. After a null here, the next request for a dialog ends in
// NoFrame.
void ProgramPrompts::SetFrame(CMainFrame* frame) { frame_ = frame; }

CCentralInterface& ProgramPrompts::CentralFor(const char* dialog) {
  // The frame is tested first, so Central() is not called through a null pointer.
  if (frame_ == nullptr || frame_->Central() == nullptr) NoFrame(dialog);
  return *frame_->Central();
}

// ---- Security policy and options ----

int32_t ProgramPrompts::EditOfficeOptions(COfficeOptions& policy, OfficeOptionsMode mode) {
  if (frame_ == nullptr) NoFrame("EditOfficeOptions");
  FramePolicyServices services(*frame_, sound_);
  // The dialog takes a flag, not the mode: kFirstConfiguration gives true, any other mode false.
  return DoEditOfficeOptionsDlg(services, policy, mode == OfficeOptionsMode::kFirstConfiguration,
                                frame_);
}

int32_t ProgramPrompts::ViewOfficeOptions(COfficeOptions& policy, const ClearBuffer& signature) {
  if (frame_ == nullptr) NoFrame("ViewOfficeOptions");
  FramePolicyServices services(*frame_, sound_);
  // Owned here until the dialog returns, since the dialog receives only a raw pointer to it.
  const std::unique_ptr<vaulder_digital_signature> signer = ReadPolicySignature(signature);
  return DoViewOfficeOptionsDlg(policy, services, frame_, signer.get(), false);
}

int32_t ProgramPrompts::EditOptions(COptions& user_options, const COfficeOptions& policy) {
  if (frame_ == nullptr) NoFrame("EditOptions");
  FramePolicyServices services(*frame_, sound_);
  return DoOptionsDlg(user_options, policy, services, frame_);
}

// ---- The user's own account ----

int32_t ProgramPrompts::EditUserDetails(vaulder_user& user) {
  if (frame_ == nullptr) NoFrame("EditUserDetails");
  CEditUserDetailsDlg dialog(user, frame_);
  const int result = dialog.exec();
  return result == QDialog::Accepted ? kPromptOk
         : result == kPromptKilled   ? kPromptKilled
                                     : kPromptCancel;
}

// ---- Users, share groups and key signing ----

int32_t ProgramPrompts::KeySigning(vaulder_user_info& users, KeySignatureList& signatures) {
  // Capturing by reference is sound here and in the calls below: WithUsersPrompts runs the
  // callback before it returns, while the arguments still exist.
  return WithUsersPrompts(frame_, "KeySigning", [&](UsersPrompts& prompts) {
    return prompts.KeySigning(users, signatures);
  });
}

int32_t ProgramPrompts::UserManager(vaulder_user_info& users, bool reopened,
                                    const std::string& selection, int32_t& notification_mode) {
  return WithUsersPrompts(frame_, "UserManager", [&](UsersPrompts& prompts) {
    return prompts.UserManager(users, reopened, selection, notification_mode);
  });
}

int32_t ProgramPrompts::ShareGroups(vaulder_user_info& users, vaulder_share_groups& groups) {
  return WithUsersPrompts(frame_, "ShareGroups", [&](UsersPrompts& prompts) {
    return prompts.ShareGroups(users, groups);
  });
}

int32_t ProgramPrompts::KeySigningOnDemand(vaulder_user_info& users, int32_t mode,
                                           vaulder_object_share_list& share_list,
                                           KeySignatureList& signatures) {
  return WithUsersPrompts(frame_, "KeySigningOnDemand", [&](UsersPrompts& prompts) {
    // The integer mode becomes a flag: 0 gives false, and any other value, such as 2, gives true.
    return prompts.KeySigningOnDemand(users, mode != 0, share_list, signatures);
  });
}

// ---- Mail ----

int32_t ProgramPrompts::EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) {
  if (frame_ == nullptr) NoFrame("EmailNotification");
  // Lives on the stack for the wizard's run and reads the frame at each question, so it holds no
  // copy of the user's details.
  FrameEmailNotificationSession session(*frame_);
  return DoEmailNotificationWizard(frame_, session, params);
}

}  // namespace vaulder_app
