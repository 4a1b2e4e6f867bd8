/*
 * Chooses a warning's text, checking the kind before the policy is asked.
 */
#include "gui_components/warnings/warning_options.h"

#include "gui_components/warnings/warning_kinds.h"

namespace vaulder_gui {

std::string GetWarningText(const WarningOfficePolicy* policy, int kind) {
  const WarningKindInfo& info = WarningKindOf(kind, "COfficeOptions::GetWarningText");
  if (policy != nullptr) {
    // A present but empty text also counts, so no default is loaded.
    if (std::optional<std::string> text = policy->CustomWarningText(kind)) return *text;
  }
  return LoadRTF(info.text_resource);
}

}  // namespace vaulder_gui
