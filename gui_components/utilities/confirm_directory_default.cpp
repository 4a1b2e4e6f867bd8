// The prompting folder check with the engine's folder creation; kept apart so that code that
// passes its own creator does not need the engine's.
#include "gui_components/utilities/folder_utilities.h"
#include "gui_components/utilities/message_box.h"

// The engine's folder creation (engine/base), declared here until its header reaches this
// branch.
namespace vaulder {
bool EnsureDirectory(const std::string& path);
}  // namespace vaulder

namespace vaulder_gui {

bool ConfirmDirectory(const std::string& path, bool prompt) {
  return ConfirmDirectory(path, prompt, MessageBoxes(),
                          [](const std::string& p) { return vaulder::EnsureDirectory(p); });
}

}  // namespace vaulder_gui
