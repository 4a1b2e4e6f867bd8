// Results of a modal dialog or wizard, shared by the shell's prompt seam and the areas' own
// prompt dialogs: both hand back the same numbers, and a file that sees both sees one name for
// each.
#ifndef APP_CORE_PROMPT_RESULT_H
#define APP_CORE_PROMPT_RESULT_H

#include <cstdint>

namespace vaulder_app {

enum PromptResult : int32_t {
  kPromptKilled = -2,  // closed by the popup registry
  kPromptOk = 1,
  kPromptCancel = 2,
  kPromptFinish = 12325,  // a wizard's Finish
};

}  // namespace vaulder_app

#endif  // APP_CORE_PROMPT_RESULT_H
