// Doubles of the imports' seams: an engine whose stored documents are a map from document key
// (VaulderDocument::BuildUniqueID, joined) to id, with the user list and share groups it hands
// out; the shell's side of an import (chooser, warning, wizard, questions, messages,
// notification), recording and answering from what the test sets; and the session's file
// access over the real files (a file the test marks as held by another program does not open,
// secure deletion removes).
#ifndef APP_TESTING_RECORDING_DOC_IMPORT_H
#define APP_TESTING_RECORDING_DOC_IMPORT_H

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/documents/create/doc_import_seams.h"
#include "app/documents/doc_action_seams.h"
#include "app/records/create_wiz_params.h"
#include "app/testing/recording_engine_port.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_groups.h"
#include "engine/records/user_info.h"

namespace vaulder_app::testing {

// The recording engine port with the imports' answers: unique ids by document key, the user
// list and the share groups.
class FakeImportEngine final : public RecordingEnginePort {
 public:
  // The key of a document as the engine is asked for it.
  static std::string Key(const std::vector<std::string>& key) {
    std::string joined;
    for (const std::string& text : key) joined += text + '\x01';
    return joined;
  }

  bool make_object_unique_id(const std::vector<std::string>& key,
                             vaulder_object_unique_id&) override {
    ++made;
    last_key_ = Key(key);
    return makes;
  }
  // Answers for the key of the last unique id made.
  bool fetch_matching_object_unique_id(const vaulder_object_unique_id&,
                                       uint64_t& object_id) override {
    ++lookups;
    const auto found = stored.find(last_key_);
    object_id = found == stored.end() ? 0 : found->second;
    return finds;
  }
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override {
    if (!has_users) return false;
    out = std::make_unique<vaulder_user_info>();
    return true;
  }
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) override {
    if (!has_groups) return false;
    out = std::make_unique<vaulder_share_groups>();
    return true;
  }

  std::map<std::string, uint64_t> stored;
  bool makes = true;
  bool finds = true;
  bool has_users = true;
  bool has_groups = true;
  int made = 0;
  int lookups = 0;

 private:
  std::string last_key_;
};

class RecordingImportHost final : public DocImportHost {
 public:
  bool IsLockedOut() override { return locked_out; }
  bool BrowseForFolder(const std::string& title, std::string& folder) override {
    chooser_titles.push_back(title);
    folder = chosen_folder;
    return !chosen_folder.empty();
  }
  void ShowImportWarning() override { ++warnings; }
  int RunImportWizard(ImportWizardRequest& request) override {
    ++wizards;
    wizard_title = request.title;
    wizard_root = request.root_path;
    proposed_folders = request.parameters->folder_path;
    if (wizard) wizard(request);
    return wizard_answer;
  }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  int NotifyImport(const CreateWizParams&, const VaulderFileIterator&) override {
    ++notifications;
    return notify_answer;
  }
  void RemoveEmptyFolders(const std::string& root) override { emptied.push_back(root); }
  std::vector<std::string> SelectedFolderPath() override { return selected_folder; }

  bool locked_out = false;
  std::string chosen_folder;
  std::vector<std::string> chooser_titles;
  int warnings = 0;
  int wizards = 0;
  int wizard_answer = ImportWizardRequest::kFinish;
  // Plays the user's part in the wizard (may be empty: the proposed choices are kept).
  std::function<void(ImportWizardRequest&)> wizard;
  std::string wizard_title;
  std::string wizard_root;
  std::vector<std::string> proposed_folders;
  std::deque<bool> answers;
  std::vector<std::string> questions;
  std::vector<std::string> messages;
  int notifications = 0;
  int notify_answer = 1;
  std::vector<std::string> emptied;
  std::vector<std::string> selected_folder;
};

class RealFileAccess final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string& path) override {
    return held.count(path) == 0 && std::filesystem::exists(path);
  }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const std::string& file : files) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      deleted.push_back(file);
    }
  }
  std::set<std::string> held;  // as if another program were writing them
  std::vector<std::string> deleted;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_DOC_IMPORT_H
