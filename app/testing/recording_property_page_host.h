// What the document property pages ask of the document area, recorded for tests and the
// gallery (`RecordingPageHost`), and object information built from a test's description
// (`MakePageInfo`): header, metadata with notes and tasks, share list, versions.
#ifndef APP_TESTING_RECORDING_PROPERTY_PAGE_HOST_H
#define APP_TESTING_RECORDING_PROPERTY_PAGE_HOST_H

#include <QString>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/properties/properties_page.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/records/object_info.h"

namespace vaulder_app::testing {

// Answers the property pages' questions from public fields that a test sets, and appends the
// actions they ask for to public lists that the test reads. Most actions are only noted, but
// writing a version creates a small real file, and a launch set to fail calls back at once. The
// free functions below supply the other half of such a test: `MakePageInfo` builds the object a
// page shows from `PageVersion` descriptions, and `MakeNote` builds notes to pass to it. The ids
// given there should match the ones put into `work_entries` and `edited`, since the host looks
// objects up by id alone.
class RecordingPageHost final : public PropertyPageHost {
 public:
  std::string GetCurrentUserName() override { return user; }
  // A name without an entry gives an empty string. Looking it up with `find` keeps the map as the
  // test set it, where `operator[]` would add an entry.
  std::string GetUserFullName(const std::string& name) override {
    const auto found = full_names.find(name);
    return found == full_names.end() ? std::string() : found->second;
  }
  std::vector<std::string> GetStatusTexts() override { return status_texts; }
  bool HasWorkEntry(uint64_t id) override { return work_entries.count(id) != 0; }
  bool IsBeingEdited(uint64_t id) override { return edited.count(id) != 0; }
  // Returns the member itself, so a page that holds on to the reference sees later changes a test
  // makes to `policy`.
  const COfficeOptions& GetOfficeOptions() override { return policy; }
  const COptions& GetUserOptions() override { return options; }
  void ShowViewWarning(QWidget*) override { ++view_warnings; }
  std::string CreateTempFileName(const std::string& name) override {
    // Added before the name is built, so numbering starts at 1: the first request for "a.txt"
    // gives "/tmp/1-a.txt" and a second one "/tmp/2-a.txt". The count keeps equal names apart. No
    // file is created here.
    temp_names.push_back(name);
    return temp_folder + "/" + std::to_string(temp_names.size()) + "-" + name;
  }
  WriteResult WriteVersionToDisk(uint64_t id, uint32_t version_id, const std::string& path,
                                 QWidget*) override {
    // Noted whatever the outcome, so a test can also see attempts that `write_result` turns down.
    writes.push_back({id, version_id, path});
    if (write_result == WriteResult::kWritten) {
      // The content names the version, for example "version 3", so two written versions can be
      // told apart. The temporary stream closes at the end of this statement, so the file is
      // flushed before the caller goes on.
      std::ofstream(path) << "version " << version_id;
    }
    return write_result;
  }
  // A launch that does not work fails at once with the reason "the test's desktop failed".
  void LaunchNativeApp(const std::string& file, bool open_with, QWidget*,
                       std::function<void(const QString& why)> failed) override {
    launches.emplace_back(file, open_with);
    // The callback runs before this method returns, so the page must be ready for it while still
    // inside its own call. It has to hold a function whenever `launch_works` is false.
    if (!launch_works) failed(QStringLiteral("the test's desktop failed"));
  }
  void ExportDocument(uint64_t id, uint32_t version_id, QWidget*) override {
    exports.emplace_back(id, version_id);
  }
  void ArchiveDocuments(const std::vector<std::pair<uint64_t, uint32_t>>& versions,
                        QWidget*) override {
    // One entry per call, so one archive of two versions differs from two archives of one version
    // each.
    archives.push_back(versions);
  }
  void ShowDifferences(const std::string& older, const std::string& newer,
                       const std::string& result, QWidget*) override {
    // The order inside an entry is older, newer, result.
    differences.push_back({older, newer, result});
  }
  int CanOpenFile(const std::string& file, const std::string&, QWidget*) override {
    open_checks.push_back(file);
    return can_open;
  }
  // The names are only collected, in one flat list across calls. Files written by
  // `WriteVersionToDisk` stay on disk.
  void SecureDeleteFiles(const std::vector<std::string>& files) override {
    deleted.insert(deleted.end(), files.begin(), files.end());
  }

  struct Write {
    uint64_t id;
    uint32_t version_id;
    std::string path;
  };
  std::string user = "u";
  std::map<std::string, std::string> full_names = {{"u", "You Ser"}, {"other", "Oth Er"}};
  std::vector<std::string> status_texts = {"Draft", "Final", "Review"};
  // Empty sets mean that no object has a work entry and that none is being edited.
  std::set<uint64_t> work_entries;
  std::set<uint64_t> edited;
  COfficeOptions policy;
  COptions options;
  std::string temp_folder = "/tmp";
  WriteResult write_result = WriteResult::kWritten;
  bool launch_works = true;
  int can_open = 1;
  int view_warnings = 0;
  std::vector<std::string> temp_names;
  std::vector<Write> writes;
  std::vector<std::pair<std::string, bool>> launches;
  std::vector<std::pair<uint64_t, uint32_t>> exports;
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> archives;
  std::vector<std::vector<std::string>> differences;
  std::vector<std::string> open_checks;
  std::vector<std::string> deleted;
};

// One version as a test describes it.
struct PageVersion {
  uint32_t id = 1;
  std::string creator = "u";
  int64_t create_time = 1700000000;
  // Goes into the version record and the total, while `file_size` goes into the version's
  // metadata. They are separate so that a delta can be described as smaller than the file it
  // stands for.
  uint64_t size = 1000;
  int64_t file_size = 1000;
  bool delta = false;
  bool complete = true;
  // Copied independently of `complete`, so a partial upload needs both, for example 0.4 and false.
  double upload = 1.0;
  std::string description;
  int32_t receipt = 0;
};

// A document's object information with every part the pages read: creation, modification,
// permissions, share list, header, metadata (notes and tasks given), versions with their
// metadata and the version summary.
inline std::unique_ptr<vaulder_object_info> MakePageInfo(
    uint64_t id, const std::string& name, std::vector<std::unique_ptr<CNote>> notes = {},
    std::vector<std::unique_ptr<CTask>> tasks = {}, const std::vector<PageVersion>& versions = {},
    uint32_t permissions = 0xFFF) {
  auto info = std::make_unique<vaulder_object_info>();
  // Type 1, timestamp 5, and a mask with the low 18 bits set.
  info->begin(0x3FFFF, 1, id, 5);
  info->get_create_username() = "creator";
  info->get_create_time() = 1700000000;
  info->get_modify_username() = "u";
  // Set 3600 later than the creation time, so a page that mixes up the two shows a different
  // value.
  info->get_modify_time() = 1700003600;
  info->get_current_user_permissions() = permissions;
  auto header = std::make_unique<VaulderDocument>();
  header->SetDocumentName(name);
  header->SetPathFolders({"Users", "u's documents"});
  header->SetStatus("Draft");
  header->SetDescription("A description");
  auto metadata = std::make_unique<VaulderDocumentMetadata>();
  // The pointer has to be taken before `header` is moved into `info` below, since `get()` would
  // return null afterwards. Moving the `unique_ptr` leaves the document at the same address, so
  // the pointer stays good.
  metadata->SetHeader(header.get());
  for (auto& note : notes) metadata->AddNote(std::move(note));
  for (auto& task : tasks) metadata->AddTask(std::move(task));
  info->get_header_object() = std::move(header);
  info->get_metadata_object() = std::move(metadata);
  uint64_t total = 0;
  for (const PageVersion& v : versions) {
    auto* version = new vaulder_object_version_info();
    version->version_id = v.id;
    version->create_username = v.creator;
    version->create_time = v.create_time;
    version->upload_time = v.create_time + 60;
    version->kind = v.delta ? 1 : 0;
    // A delta is taken to build on the id just before it: version 3 gets parent 2. Describe deltas
    // with consecutive ids, starting above 1.
    version->delta_parent_version_id = v.delta ? v.id - 1 : 0;
    version->size = v.size;
    version->complete = v.complete;
    version->upload_value = v.upload;
    auto metadata_object = std::make_unique<VaulderDocumentVersionMetadata>();
    metadata_object->SetDescription(v.description);
    metadata_object->ReadReceiptRequested = v.receipt;
    metadata_object->FileSize = v.file_size;
    version->metadata_object = std::move(metadata_object);
    info->get_versions().Add(version);
    total += v.size;
  }
  info->get_versions_size() = total;
  // Takes the last entry of the list, not the highest id, so versions should be passed oldest
  // first. Ids 1, 2 and 5 give 5, and no versions give 0.
  info->get_last_synchronized_version_id() = versions.empty() ? 0 : versions.back().id;
  return info;
}

// The text follows from the subject: "Plan" gets "Plan text". All notes carry the same time, so a
// test cannot rely on time to order them.
inline std::unique_ptr<CNote> MakeNote(const std::string& subject, const std::string& creator,
                                       int32_t parent = -1, int32_t category = 0) {
  auto note = std::make_unique<CNote>();
  note->Subject = subject;
  note->Text = subject + " text";
  note->Creator = creator;
  note->ParentIndex = parent;
  note->Category = category;
  note->TimeWritten = 1700000000;
  return note;
}

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_PROPERTY_PAGE_HOST_H
