#include "engine/base/confirm_directory.h"

#include <dirent.h>

namespace vaulder {

bool ConfirmDirectory(const std::string& path) {
  if (path.empty() || path.find_first_of(",*?\"<>|") != std::string::npos) return false;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Listing the folder is the test: an existing folder the user may not read is as unusable
  // as a missing one.
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

}  // namespace vaulder
