#include "app/shell/program_prompts.h"

#include <string>

#include "app/policy/office_options_dlg.h"
#include "app/policy/office_options_summary_dlg.h"
#include "app/policy/options_tab_dlg.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/main_frame.h"
#include "app/users/fingerprint_dialog.h"
#include "app/users/share_list_dlg.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "engine/base/log.h"
#include "engine/objects/digital_signature.h"
#include "engine/secure/clear_buffer.h"
#include "gui_components/warnings/warning_dialog.h"

namespace vaulder_app {
namespace {

int32_t NoFrame(const char* dialog) {
  vaulder::WriteLogLine(std::string("ProgramPrompts: ") + dialog + " has no frame to open over");
  return kPromptCancel;
}

// ---- Security policy and options ----

// The users area's dialogs see the session through the frame.
class FrameUsersCentral final : public UsersCentral {
 public:
  explicit FrameUsersCentral(CMainFrame& frame) : frame_(frame), engine_(frame.Engine()) {}
  const COfficeOptions& GetOfficeOptions() override {
    const COfficeOptions* policy = frame_.GetCachedOfficeOptions();
    return policy != nullptr ? *policy : default_policy_;
  }
  std::string GetUserName() override { return frame_.GetUserName(); }
  void DebugLog(const std::string&) override {}
  void ShowWarningDialog(int32_t kind, QWidget* parent) override {
    if (frame_.Central() == nullptr) return;
    vaulder_gui::CWarningDlg(*frame_.Central(), kind, parent).DoModal();
  }
  UsersEngine& Engine() override { return engine_; }

 private:
  CMainFrame& frame_;
  EnginePortUsersEngine engine_;
  COfficeOptions default_policy_;
};

class FramePolicyServices final : public EnginePortPolicyServices {
 public:
  explicit FramePolicyServices(CMainFrame& frame)
      : EnginePortPolicyServices(frame.Engine()), central_(frame), frame_(frame) {}

  int ShowSignature(const std::string& note, vaulder_user& signer,
                    const vaulder_digital_signature& signature, bool check_passed,
                    QWidget* parent) override {
    return UsersDialogSeam().Signature(central_, note, signer, signature, check_passed, parent);
  }

  int PickShareList(const std::string& caption, const std::string& prompt,
                    vaulder_object_share_list& share_list, vaulder_user_info& users,
                    const vaulder_share_groups& groups, int32_t minimum, QWidget* parent) override {
    CShareListDlg dialog(parent, caption, prompt, share_list, users, groups, central_, nullptr,
                         minimum, frame_.GetUserName());
    const int result = dialog.exec();
    return result == QDialog::Accepted ? kPromptOk
           : result == kPromptKilled   ? kPromptKilled
                                       : kPromptCancel;
  }

 private:
  FrameUsersCentral central_;
  CMainFrame& frame_;
};

}  // namespace

void ProgramPrompts::SetFrame(CMainFrame* frame) { frame_ = frame; }

// ---- Security policy and options ----

int32_t ProgramPrompts::EditOfficeOptions(COfficeOptions& policy, OfficeOptionsMode mode) {
  if (frame_ == nullptr) return NoFrame("EditOfficeOptions");
  FramePolicyServices services(*frame_);
  return DoEditOfficeOptionsDlg(services, policy, mode == OfficeOptionsMode::kFirstConfiguration,
                                frame_);
}

int32_t ProgramPrompts::ViewOfficeOptions(COfficeOptions& policy, const ClearBuffer& signature) {
  if (frame_ == nullptr) return NoFrame("ViewOfficeOptions");
  FramePolicyServices services(*frame_);
  const std::unique_ptr<vaulder_digital_signature> signer = ReadPolicySignature(signature);
  return DoViewOfficeOptionsDlg(policy, services, frame_, signer.get(), false);
}

int32_t ProgramPrompts::EditOptions(COptions& user_options, const COfficeOptions& policy) {
  if (frame_ == nullptr) return NoFrame("EditOptions");
  FramePolicyServices services(*frame_);
  return DoOptionsDlg(user_options, policy, services, frame_);
}

}  // namespace vaulder_app
