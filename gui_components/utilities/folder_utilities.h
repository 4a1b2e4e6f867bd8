// Folder checks that may ask the user, and listing the files below a folder.
#ifndef GUI_COMPONENTS_UTILITIES_FOLDER_UTILITIES_H
#define GUI_COMPONENTS_UTILITIES_FOLDER_UTILITIES_H

#include <string>
#include <vector>

namespace vaulder_gui {

class MessageBoxSeam;

// Creates a folder with its missing parents; true when it exists afterwards.
using DirectoryCreator = bool (*)(const std::string& path);

// A usable folder (see vaulder::ConfirmDirectory) answers true. Otherwise, without `prompt`, false;
// with it the box "The directory "<path>" does not exist.  Create it?" (Yes, No): Yes creates
// it through `create` (true, or the box "The directory "<path>" could not be created." and
// false), No answers false.
bool ConfirmDirectory(const std::string& path, bool prompt, MessageBoxSeam& boxes,
                      DirectoryCreator create);
// The same with the installed message boxes and the engine's EnsureDirectory.
bool ConfirmDirectory(const std::string& path, bool prompt);

// Appends the full path of every file in `folder` (a '/' added when missing), and with
// `recurse` of every file in its subfolders; folders themselves are not listed. A symbolic
// link to a folder is neither listed nor entered, so a link to an ancestor cannot make the
// walk endless.
void GetDirectoryFiles(const std::string& folder, bool recurse, std::vector<std::string>& out);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_FOLDER_UTILITIES_H
