// Paths the file streams work with.
//
// File-system paths are '/'-separated. The relative names of a compound file list are the
// document's logical names, '\'-joined on every platform (a list written on Windows reads the
// same here); they become file-system paths only here, element by element, after checking.
#ifndef ENGINE_STREAMS_STREAM_PATH_H
#define ENGINE_STREAMS_STREAM_PATH_H

#include <string>

namespace vaulder {

// The part of a path before its last '/', or "" when it has none.
std::string GetPathFolder(const std::string& path);

// A relative name ('\'-joined) as a relative file-system path. False with the reason for a
// name that could leave its base folder or is not a plain file name: an empty name, a leading
// '\', a drive prefix ("C:"), and any element that is empty, ".", "..", or contains '/', NUL
// or a control character.
[[nodiscard]] bool RelativeNameToPath(const std::string& name, std::string& path,
                                      const char*& reason);

// A relative file-system path as a relative name ('/' becomes '\').
std::string PathToRelativeName(const std::string& path);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_STREAM_PATH_H
