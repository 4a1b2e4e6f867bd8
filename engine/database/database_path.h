// Where a local database lies: the folder R/U/O/ under the data directory R, for user U and
// office O. The names come from the connection profile and the server, so they become path
// elements only when each is one plain folder name.
#ifndef ENGINE_DATABASE_DATABASE_PATH_H
#define ENGINE_DATABASE_DATABASE_PATH_H

#include <string>

namespace vaulder {

// True for a name that is one plain path element: not empty, not "." or "..", and without
// '/', NUL or a control character (bytes below 0x20 and 0x7F).
bool is_plain_folder_name(const std::string& name);

// The data directory without one trailing separator.
std::string database_root(const std::string& root);

// "<root>/<user>/<office>" for a root already passed through database_root and names that
// are plain folder names.
std::string database_folder(const std::string& root, const std::string& user_name,
                            const std::string& office_name);

}  // namespace vaulder

#endif  // ENGINE_DATABASE_DATABASE_PATH_H
