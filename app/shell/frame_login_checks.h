// FrameLoginChecks: the login-time checks as the main frame runs them. Each call makes one pass
// of LoginCheckRunner over the frame's engine, central interface and cached policy, with the
// dialogs of the prompt seam; the pass's deferred actions join the frame's, and a pass that
// finds nothing more sets the frame's login-work-complete flag. The frame guards re-entry.
#ifndef APP_SHELL_FRAME_LOGIN_CHECKS_H
#define APP_SHELL_FRAME_LOGIN_CHECKS_H

#include "app/shell/main_frame.h"

namespace vaulder_app {

class PromptSeam;

class FrameLoginChecks final : public LoginTimeChecks {
 public:
  // `prompts` (not owned) outlives the frame.
  explicit FrameLoginChecks(PromptSeam& prompts) : prompts_(prompts) {}
  bool DoLoginTimeChecks(CMainFrame& frame) override;

 private:
  PromptSeam& prompts_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_FRAME_LOGIN_CHECKS_H
