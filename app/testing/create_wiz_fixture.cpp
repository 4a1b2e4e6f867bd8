/*
 * Builds one in-memory office and hands out wizard records that point into it. The constructor
 * fills the session, users, groups and folders once; each Params call then ties that shared state
 * to the caller's choices and file list. Records from the same fixture therefore see the same
 * users, groups and services.
 */
#include "app/testing/create_wiz_fixture.h"

#include <filesystem>

#include "app/shell/documents/create_wiz_services.h"
#include "app/testing/recording_prompt_seam.h"
#include "engine/records/share_group.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"

namespace vaulder_app::testing {

// Members initialize in declaration order, so the engine, users central and prompt seam exist
// before the services that are built over them.
CreateWizFixture::CreateWizFixture(const std::string& root)
    : central_(),
      users_central_(users_engine_, "user01"),
      prompts_(std::make_unique<RecordingPromptSeam>()),
      services_(std::make_unique<ShellCreateWizServices>(users_central_, *prompts_)) {
  central_.user = "user01";
  central_.root = root;
  // The root is set first because the temp folder lies under it; a failure to create it throws.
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
    // The group is filled before the move, which leaves the local pointer null.
    groups_.get_groups().push_back(std::move(group));
  }
  folders_ = {{"Projects", "2026"},
              {"Projects", "Archive"},
              {"Clients", "Orrinvale"},
              {"Users", "user01's documents"}};
}

// Defined here, where the types held by unique_ptr are complete; the header only forward-declares
// two of them.
CreateWizFixture::~CreateWizFixture() = default;

// The record keeps raw pointers, so the fixture, `choices` and `files` must outlive it.
CreateWizDlgParams CreateWizFixture::Params(int32_t mode, CreateWizParams& choices,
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
  params.services = services_.get();
  if (mode == kCreateWizImportDirectory) params.root_path = "/home/ann/Reports";
  return params;
}

}  // namespace vaulder_app::testing
