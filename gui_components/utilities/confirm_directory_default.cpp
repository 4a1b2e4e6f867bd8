// The prompting folder check with the engine's folder creation; kept apart so that code that
// passes its own creator does not need the engine's.
#include "engine/base/folder_utilities.h"
#include "gui_components/utilities/folder_utilities.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_gui {

bool ConfirmDirectory(const std::string& path, bool prompt) {
  return ConfirmDirectory(path, prompt, MessageBoxes(),
                          [](const std::string& p) { return vaulder::EnsureDirectory(p); });
}

}  // namespace vaulder_gui
