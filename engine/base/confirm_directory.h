// Whether a folder path names a usable, existing folder.
#ifndef ENGINE_BASE_CONFIRM_DIRECTORY_H
#define ENGINE_BASE_CONFIRM_DIRECTORY_H

#include <string>

namespace vaulder {

// True when `path` is not empty, holds none of the characters , * ? " < > | (refused in folder
// names the user types), and, with trailing '/' removed while more than one character remains,
// names a folder whose entries can be listed. Asks nothing; the prompting form that offers to
// create a missing folder lives in the user interface.
bool ConfirmDirectory(const std::string& path);

}  // namespace vaulder

#endif  // ENGINE_BASE_CONFIRM_DIRECTORY_H
