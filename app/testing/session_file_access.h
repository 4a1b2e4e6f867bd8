#ifndef APP_TESTING_SESSION_FILE_ACCESS_H
#define APP_TESTING_SESSION_FILE_ACCESS_H

// The program's file access as tests and benchmarks assemble it without a frame: the session
// folders' open tests (files other programs hold) over a host that knows no session, and a
// plain removal in place of the secure delete. Free of GoogleTest, so benchmarks use it too.

#include <filesystem>
#include <string>
#include <vector>

#include "app/documents/doc_action_seams.h"
#include "app/shell/central/session_folders.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace vaulder_app::testing {

class NoSessionFolderHost final : public SessionFolderHost {
 public:
  std::string GetDataDirectory() override { return "/nonexistent"; }
  std::string GetUserName() override { return "u"; }
  std::string GetOfficeName() override { return "o"; }
  SecureDeleteQueue* GetSecureDeleteQueue() override { return nullptr; }
  SecureWipePRNG& GetWipeGenerator() override { return generator_; }
  void RemoveInUseTempFiles(std::vector<std::string>&) override {}
  bool AskToCloseFile(const std::string&, const std::string&) override { return false; }
  int ConfirmSecureDelete(const std::string&, const std::string&,
                          const std::vector<std::string>&) override {
    return 1;
  }
  void ShowMessage(const std::string&) override {}

 private:
  SecureWipePRNG generator_;
};

class SessionFolderFileAccess final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode mode, const std::string& path) override {
    switch (mode) {
      case kRead:
        return folders_.CanOpenFileRead(path);
      case kWrite:
        return folders_.CanOpenFileWrite(path);
      default:
        return folders_.CanOpenFileExclusive(path);
    }
  }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const std::string& file : files) std::filesystem::remove(file);
  }

 private:
  NoSessionFolderHost host_;
  OpenFileProbe probe_;
  SessionFolders folders_{host_, probe_};
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_SESSION_FILE_ACCESS_H
