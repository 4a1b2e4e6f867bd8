// The compound file list as it arrives from another member's version: every name that is
// accepted as a path must stay below the base folder (no empty, "." or ".." element, no
// leading '/', no NUL or control character), and the sizes must not overflow.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/streams/compound_file_list.h"
#include "engine/streams/stream_path.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vaulder::compound_file_entry> entries;
  const char* reason = nullptr;
  if (!vaulder::ParseCompoundFileList(data, static_cast<uint32_t>(size), entries, reason)) {
    return 0;
  }
  uint64_t total = 0;
  for (const auto& entry : entries) {
    if (entry.size > UINT64_MAX - total) std::abort();
    total += entry.size;
    std::string path;
    if (!vaulder::RelativeNameToPath(entry.name, path, reason)) continue;
    if (path.empty() || path.front() == '/' || path.back() == '/') std::abort();
    size_t start = 0;
    for (;;) {
      const size_t slash = path.find('/', start);
      const std::string element = path.substr(start, slash - start);
      if (element.empty() || element == "." || element == "..") std::abort();
      for (const char c : element) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  return 0;
}
