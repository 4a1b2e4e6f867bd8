/*
 * Cuts a name at its last separator, filters the rest byte by byte, and then substitutes a fixed
 * name for unusable results.
 */
#include "archive_format/entry_file_name.h"

namespace vaulder::archive {

std::string entry_file_name(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  std::string result;
  result.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned value matters: where char is signed, the UTF-8 bytes of "é" would compare as
    // negative and be dropped.
    if (byte >= 0x20 && byte != 0x7f) result.push_back(c);
  }
  if (result.empty() || result == "." || result == "..") return "file";
  return result;
}

}  // namespace vaulder::archive
