// The document area as the archive wizard sees it, for tests and gallery pages: a fixed user
// name, the engine port a test hands in, and the files it was asked to delete securely
// (removed at once).
#ifndef APP_TESTING_RECORDING_ARCHIVE_DOCUMENTS_H
#define APP_TESTING_RECORDING_ARCHIVE_DOCUMENTS_H

#include <filesystem>
#include <string>
#include <vector>

#include "app/backup/archive_wizard.h"

namespace vaulder_app::testing {

class RecordingArchiveDocuments final : public ArchiveDocumentInterface {
 public:
  explicit RecordingArchiveDocuments(EnginePort* port, std::string user_name = "user01")
      : port_(port), user_name_(std::move(user_name)) {}

  std::string GetUserName() override { return user_name_; }
  EnginePort* GetEnginePort() override { return port_; }
  void SecureDeleteFile(const std::string& path) override {
    deleted.push_back(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  const vaulder_gui::WarningOfficePolicy* GetOfficePolicy() override { return nullptr; }

  std::vector<std::string> deleted;

 private:
  EnginePort* port_;
  std::string user_name_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_ARCHIVE_DOCUMENTS_H
