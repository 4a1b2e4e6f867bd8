// The documents area's file access over real files for tests: a file is held by another program
// when the test names it in `held`; secure deletion removes the file at once and records it as
// asked about (the confirmation list) or silent.
#ifndef APP_TESTING_RECORDING_FILE_ACCESS_H
#define APP_TESTING_RECORDING_FILE_ACCESS_H

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/documents/doc_action_seams.h"

namespace vaulder_app::testing {

class RecordingFileAccess final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string& path) override { return held.count(path) == 0; }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool ask) override {
    for (const std::string& file : files) {
      (ask ? asked : silent).push_back(file);
      std::filesystem::remove(file);
    }
  }
  std::set<std::string> held;
  std::vector<std::string> asked;
  std::vector<std::string> silent;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_FILE_ACCESS_H
