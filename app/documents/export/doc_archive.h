// "&Archive...": the chosen documents' versions written as clear files into a fresh temporary
// folder and handed to the archive wizard, which asks for the secret phrase and builds the
// self-extracting archive; when the wizard closes the files are securely deleted. The checks
// before the write are those of the several-document export. The files lie flat under the
// documents' names; two documents of one name take the "(n)" rule. GUI thread only.
#ifndef APP_DOCUMENTS_EXPORT_DOC_ARCHIVE_H
#define APP_DOCUMENTS_EXPORT_DOC_ARCHIVE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/documents/workflows/doc_workflow.h"

namespace vaulder_app {

// What the archive wizard is handed; the caller's for the wizard's lifetime.
struct ArchiveWizardParams {
  std::vector<std::string> files;  // one per document, in list order
  std::string temp_folder;         // the folder holding them, ending in '/'
  std::string user_name;           // empty: the wizard asks the document area
  QWidget* parent = nullptr;
};

class DocArchive {
 public:
  struct Host {
    // Runs the archive wizard modally: its result, -2 when the popup registry closed it.
    std::function<int32_t(const ArchiveWizardParams& params)> run_wizard;
    // A new, empty folder below the session's temporary folder, ending in '/' ("" when none
    // could be made).
    std::function<std::string()> make_temp_folder;
    // Securely deletes every file below the folder, then the folder.
    std::function<void(const std::string& folder)> delete_all_temp_files;
  };

  DocArchive(DocWorkflowParts parts, Host host) : p_(std::move(parts)), host_(std::move(host)) {}

  // The command: the selected folder's documents (asking about its sub-folders) or the rows.
  bool OnArchive();
  // True when follow-up work was queued (a download, read marks or receipts). A named
  // `version_id` takes exactly one document; `quiet` (the versions page) offers no download
  // and sends no read mark.
  bool ArchiveDocuments(std::vector<uint64_t> ids, uint32_t version_id, QWidget* parent,
                        bool quiet);

 private:
  DocWorkflowParts p_;
  Host host_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EXPORT_DOC_ARCHIVE_H
