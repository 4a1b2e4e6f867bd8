// The document property pages and the move dialog as the edit workflows open them: each page
// runs modally over a parameter record the workflow fills, edits what the record lends it in
// place (the summary's header and metadata, the combined share list) and hands back its
// result and what it changed. The program's pages implement `DocEditPages`; tests answer
// through a recording double (app/testing/recording_doc_edit_pages.h).
//
// Every page returns `kPageOk` for OK, `kPageCancel` for Cancel and `kPageKilled` when the
// popup registry closed it at the end of the session. The records lend, never give: the
// summaries, lists and the user list stay the workflow's and outlive the page. GUI thread only.
#ifndef APP_DOCUMENTS_EDITS_DOC_EDIT_PAGES_H
#define APP_DOCUMENTS_EDITS_DOC_EDIT_PAGES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class vaulder_object_info;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

class CDocInterface;

constexpr int kPageOk = 1;
constexpr int kPageCancel = 2;
constexpr int kPageKilled = -2;

// The versions page (`CDocVersionsDlg`) of one document.
struct VersionsPageParams {
  CDocInterface* docs = nullptr;
  uint64_t object_id = 0;
  // Parts kPartsVersionsPage: the user's permissions, the header, the versions with their metadata
  // and the version state. The page edits the versions' metadata objects in place.
  vaulder_object_info* info = nullptr;
  bool read_only = false;
  bool may_roll_back = false;
  // Written by the page: the versions whose metadata it changed, and the version to roll
  // back to (0: none).
  std::vector<uint32_t> changed_versions;
  uint32_t roll_back_to = 0;
};

// The sharing page (`CDocSecurityDlg`) of one or several documents.
struct SharingPageParams {
  CDocInterface* docs = nullptr;
  // 0 one selected document, 1 several, 2 one folder, 3 a folder with its sub-folders.
  int32_t mode = 0;
  bool read_only = false;
  std::vector<uint64_t> object_ids;
  // The combined share list (lowest word per user, with the or-better and partial marks),
  // edited in place.
  vaulder_object_share_list* share_list = nullptr;
  // The folder shown ("Users\u's documents"); empty for none.
  std::string folder_path;
  vaulder_user_info* users = nullptr;
  vaulder_share_groups* share_groups = nullptr;
  // Written by the page: signatures of other members' keys made on the page.
  std::vector<std::unique_ptr<vaulder_user_key_signature>> key_signatures;
};

// The properties pages of one document (`DocDialogParams`): basic information, tasks, notes.
struct PropertiesPageParams {
  static constexpr int32_t kBasicInformation = 0;
  static constexpr int32_t kTasks = 1;
  static constexpr int32_t kNotes = 2;
  // Reader 0, Author 1, Manager 2.
  static constexpr int32_t kReader = 0;
  static constexpr int32_t kAuthor = 1;
  static constexpr int32_t kManager = 2;

  CDocInterface* docs = nullptr;
  int32_t mode = kBasicInformation;
  // Parts kPartsBasicInformation or kPartsNotesTasks (tasks, notes); the page edits the header and
  // the metadata in place.
  vaulder_object_info* info = nullptr;
  vaulder_user_info* users = nullptr;
  int32_t access_level = kReader;
  bool read_only = false;
  // A text handed to the page (the name typed in the list's rename), empty when none.
  std::string start_text;
  // The filter tree's folders, each as its path of names.
  std::vector<std::vector<std::string>> folders;
};

// The audit page (`CObjectAuditDlg`): only shows.
struct AuditPageParams {
  // Parts kPartsAudit: the audits with their signatures, the versions, the share list.
  vaulder_object_info* info = nullptr;
  vaulder_user_info* users = nullptr;
};

// The destination chooser of a move (`MoveDocumentsDialog`).
struct MoveDialogParams {
  std::vector<std::vector<std::string>> folders;
  bool folder_move = false;
  // In: the folder chosen first (may be empty); out: the chosen destination.
  std::vector<std::string> path;
};

class DocEditPages {
 public:
  virtual ~DocEditPages() = default;
  virtual int RunVersionsPage(VersionsPageParams& params) = 0;
  virtual int RunSharingPage(SharingPageParams& params) = 0;
  // The page of `params.mode`.
  virtual int RunPropertiesPage(PropertiesPageParams& params) = 0;
  virtual int RunAuditPage(AuditPageParams& params) = 0;
  virtual int RunMoveDialog(MoveDialogParams& params) = 0;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EDITS_DOC_EDIT_PAGES_H
