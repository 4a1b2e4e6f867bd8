// A double of the document property pages and the move dialog: each page records what it was
// opened with and answers the result the test set; an `edit_*` hook, when set, plays the user
// on the page (changes the versions' metadata, the share list, the header) before it answers.
#ifndef APP_TESTING_RECORDING_DOC_EDIT_PAGES_H
#define APP_TESTING_RECORDING_DOC_EDIT_PAGES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/documents/edits/doc_edit_pages.h"
#include "engine/records/share_list.h"

namespace vaulder_app::testing {

class RecordingDocEditPages final : public DocEditPages {
 public:
  // What a page was opened with.
  struct Opened {
    std::string page;  // "versions", "sharing", "properties", "audit", "move"
    bool read_only = false;
    int32_t mode = 0;
    int32_t access_level = 0;
    bool may_roll_back = false;
    std::vector<uint64_t> object_ids;
    std::string folder_path;
    std::string start_text;
    std::vector<std::string> path;  // the move dialog's first choice
    bool folder_move = false;
  };

  int RunVersionsPage(VersionsPageParams& params) override {
    Opened opened;
    opened.page = "versions";
    opened.read_only = params.read_only;
    opened.may_roll_back = params.may_roll_back;
    opened.object_ids = {params.object_id};
    this->opened.push_back(opened);
    if (edit_versions) edit_versions(params);
    return result;
  }
  int RunSharingPage(SharingPageParams& params) override {
    Opened opened;
    opened.page = "sharing";
    opened.read_only = params.read_only;
    opened.mode = params.mode;
    opened.object_ids = params.object_ids;
    opened.folder_path = params.folder_path;
    this->opened.push_back(opened);
    if (edit_sharing) edit_sharing(params);
    return result;
  }
  int RunPropertiesPage(PropertiesPageParams& params) override {
    Opened opened;
    opened.page = "properties";
    opened.read_only = params.read_only;
    opened.mode = params.mode;
    opened.access_level = params.access_level;
    opened.start_text = params.start_text;
    this->opened.push_back(opened);
    if (edit_properties) edit_properties(params);
    return result;
  }
  int RunAuditPage(AuditPageParams&) override {
    Opened opened;
    opened.page = "audit";
    this->opened.push_back(opened);
    return kPageOk;
  }
  int RunMoveDialog(MoveDialogParams& params) override {
    Opened opened;
    opened.page = "move";
    opened.path = params.path;
    opened.folder_move = params.folder_move;
    this->opened.push_back(opened);
    if (!move_to.empty()) params.path = move_to;
    return result;
  }

  // The answer of every page (kPageOk, kPageCancel or kPageKilled).
  int result = kPageOk;
  std::function<void(VersionsPageParams&)> edit_versions;
  std::function<void(SharingPageParams&)> edit_sharing;
  std::function<void(PropertiesPageParams&)> edit_properties;
  // The move dialog's answer (empty: the first choice stays).
  std::vector<std::string> move_to;
  std::vector<Opened> opened;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_DOC_EDIT_PAGES_H
