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

#include "app/documents/create_wiz_dlg.h"
#include "app/records/create_wiz_params.h"
#include "app/shell/create_wiz_services.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/recording_prompt_seam.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/share_group.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"

namespace vaulder_app::testing {

class CreateWizFixture {
 public:
  // `root` (ending in '/') holds the session's folders; its temp folder is made.
  explicit CreateWizFixture(const std::string& root)
      : central_(docs_engine_),
        users_central_(users_engine_, "user01"),
        services_(users_central_, prompts_) {
    central_.user = "user01";
    central_.root = root;
    std::filesystem::create_directories(central_.GetTempFolder());
    users_ = MakeUserList({
        {"user01", "Ann Owner", "Sales", "", KeyState::kUsable, 3},
        {"user02", "Ben Untrusted", "Sales", "", KeyState::kUsable, 1},
        {"user03", "Cat Trusted", "Admin", "", KeyState::kUsable, 3},
        {"user04", "Dan Indirect", "Admin", "Board", KeyState::kUsable, 2},
    });
    groups_.set_set(true);
    for (const char* name : {"Sales team", "Board"}) {
      auto group = std::make_unique<vaulder_share_group>();
      group->set_name(name);
      group->get_share_list().set_permissions("user03", vaulder_object_share_list::kAuthor);
      group->get_share_list().set_permissions("user04", vaulder_object_share_list::kReader);
      groups_.get_groups().push_back(std::move(group));
    }
    folders_ = {{"Projects", "2026"},
                {"Projects", "Archive"},
                {"Clients", "Orrinvale"},
                {"Users", "user01's documents"}};
  }

  // A record for `mode` over `choices` and `files` (both the caller's), the share list the
  // current user as Manager.
  CreateWizDlgParams Params(int32_t mode, CreateWizParams& choices,
                            std::vector<std::string>& files) {
    choices.share_list.set_manager("user01");
    CreateWizDlgParams params;
    params.mode = mode;
    params.params = &choices;
    params.file_names = &files;
    params.users = users_.get();
    params.share_groups = &groups_;
    params.frame = &central_;
    params.folder_nodes = folders_;
    params.services = &services_;
    if (mode == kCreateWizImportDirectory && params.root_path.empty()) {
      params.root_path = "/home/ann/Reports";
    }
    return params;
  }

  RecordingDocumentsCentral& central() { return central_; }
  RecordingPromptSeam& prompts() { return prompts_; }
  FakeUsersCentral& users_central() { return users_central_; }
  vaulder_user_info& users() { return *users_; }
  vaulder_share_groups& groups() { return groups_; }
  const std::vector<std::vector<std::string>>& folders() const { return folders_; }

 private:
  ScopedMemoryProfile profile_;
  FakeDocumentsEngine docs_engine_;
  RecordingDocumentsCentral central_;
  FakeUsersEngine users_engine_;
  FakeUsersCentral users_central_;
  RecordingPromptSeam prompts_;
  ShellCreateWizServices services_;
  std::unique_ptr<vaulder_user_info> users_;
  vaulder_share_groups groups_;
  std::vector<std::vector<std::string>> folders_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_CREATE_WIZ_FIXTURE_H
