// The create wizard's surroundings for its tests and gallery page: an office of users in two
// sections (user02 untrusted), two share groups, the documents area's view of the session
// (online, a temp folder), folders of the filter tree, the share page served by the shell's
// services over a recording prompt seam, and a record for each mode. Placements go to an
// in-memory profile. GUI thread only.
#ifndef APP_TESTING_CREATE_WIZ_FIXTURE_H
#define APP_TESTING_CREATE_WIZ_FIXTURE_H

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/create/create_wiz_dlg.h"
#include "app/records/create_wiz_params.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/share_groups.h"

// The prompt seam's double stays out of this header: its result names meet the document
// prompts' in the gallery's unity batches.
namespace vaulder_app {
class RecordingPromptSeam;
class ShellCreateWizServices;
}  // namespace vaulder_app

namespace vaulder_app::testing {

class CreateWizFixture {
 public:
  // `root` (ending in '/') holds the session's folders; its temp folder is made.
  explicit CreateWizFixture(const std::string& root);
  ~CreateWizFixture();
  CreateWizFixture(const CreateWizFixture&) = delete;
  CreateWizFixture& operator=(const CreateWizFixture&) = delete;

  // A record for `mode` over `choices` and `files` (both the caller's), the share list the
  // current user as Manager.
  CreateWizDlgParams Params(int32_t mode, CreateWizParams& choices,
                            std::vector<std::string>& files);

  RecordingDocumentsCentral& central() { return central_; }
  RecordingPromptSeam& prompts() { return *prompts_; }
  FakeUsersCentral& users_central() { return users_central_; }
  vaulder_user_info& users() { return *users_; }
  vaulder_share_groups& groups() { return groups_; }
  const std::vector<std::vector<std::string>>& folders() const { return folders_; }

 private:
  ScopedMemoryProfile profile_;
  RecordingDocumentsCentral central_;
  FakeUsersEngine users_engine_;
  FakeUsersCentral users_central_;
  std::unique_ptr<RecordingPromptSeam> prompts_;
  std::unique_ptr<ShellCreateWizServices> services_;
  std::unique_ptr<vaulder_user_info> users_;
  vaulder_share_groups groups_;
  std::vector<std::vector<std::string>> folders_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_CREATE_WIZ_FIXTURE_H
