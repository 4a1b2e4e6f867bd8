/*
 * Converts between relative names and paths by string work alone, without asking the file system.
 * The way in checks each element before it is appended; the way back only swaps separators and
 * checks nothing.
 */
#include "engine/streams/stream_path.h"

namespace vaulder {

namespace {

bool IsDrivePrefix(const std::string& element) {
  const unsigned char first = element.empty() ? 0 : static_cast<unsigned char>(element[0]);
  return element.size() >= 2 && element[1] == ':' &&
         ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
}

bool IsPlainElement(const std::string& element) {
  if (element.empty() || element == "." || element == "..") return false;
  for (const char c : element) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 names, pass; as signed chars they
    // would count as below 0x20.
    if (byte == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::string GetPathFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool RelativeNameToPath(const std::string& name, std::string& path, const char*& reason) {
  // On failure `path` can hold the elements accepted so far: "a\..\b" returns false with "a" in
  // it, so use it only after true.
  path.clear();
  if (name.empty()) {
    reason = "empty file name";
    return false;
  }
  size_t start = 0;
  for (bool first = true;; first = false) {
    const size_t separator = name.find('\\', start);
    const std::string element =
        name.substr(start, separator == std::string::npos ? std::string::npos : separator - start);
    if (first && IsDrivePrefix(element)) {
      reason = "file name with a drive prefix";
      return false;
    }
    if (!IsPlainElement(element)) {
      reason = "file name with an invalid element";
      return false;
    }
    if (!first) path += '/';
    path += element;
    // A name ending in a separator does not stop here: it goes round once more with an empty
    // element, which is refused.
    if (separator == std::string::npos) return true;
    start = separator + 1;
  }
}

std::string PathToRelativeName(const std::string& path) {
  std::string name = path;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

}  // namespace vaulder
