/*
 * Tests names for use as path elements and joins them into a database's folder path;
 * database_folder checks nothing itself.
 */
#include "engine/database/database_path.h"

#include "engine/store/local_file_helpers.h"

namespace vaulder {

bool is_plain_folder_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and so count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string database_root(const std::string& root) { return RemoveTrailingBackslash(root); }

std::string database_folder(const std::string& root, const std::string& user_name,
                            const std::string& office_name) {
  return root + "/" + user_name + "/" + office_name;
}

}  // namespace vaulder
