// The document property pages as the program opens them: `DocEditPages` over the landed pages
// (basic information, notes, tasks, versions, sharing, audit), each modal over the frame, with
// this object as their `PropertyPageHost` over the document interface, the documents area's
// operations and the session folders. The sharing and audit pages reach the users area through
// `ShellSharingServices` and `ShellAuditHost`; the move's destination is chosen in
// `MoveDocumentsDialog`. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOC_PAGES_H
#define APP_SHELL_DOCUMENTS_SHELL_DOC_PAGES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/edits/doc_edit_pages.h"
#include "app/documents/properties/properties_page.h"

namespace vaulder_app {

class CDocInterface;
class CMainFrame;
class ShellDocOperations;

// Splits a folder path as the workflows join it ("Users\u's documents").
std::vector<std::string> SplitFolderPath(const std::string& path);

class ShellDocPages final : public DocEditPages, public PropertyPageHost {
 public:
  // None is owned; all outlive this object.
  ShellDocPages(CMainFrame& frame, CDocInterface& docs, ShellDocOperations& ops)
      : frame_(frame), docs_(docs), ops_(ops) {}

  // DocEditPages.
  int RunVersionsPage(VersionsPageParams& params) override;
  int RunSharingPage(SharingPageParams& params) override;
  int RunPropertiesPage(PropertiesPageParams& params) override;
  int RunAuditPage(AuditPageParams& params) override;
  int RunMoveDialog(MoveDialogParams& params) override;

  // PropertyPageHost.
  std::string GetCurrentUserName() override;
  std::string GetUserFullName(const std::string& user) override;
  std::vector<std::string> GetStatusTexts() override;
  bool HasWorkEntry(uint64_t id) override;
  bool IsBeingEdited(uint64_t id) override;
  const COfficeOptions& GetOfficeOptions() override;
  const COptions& GetUserOptions() override;
  void ShowViewWarning(QWidget* parent) override;
  std::string CreateTempFileName(const std::string& name) override;
  WriteResult WriteVersionToDisk(uint64_t id, uint32_t version_id, const std::string& path,
                                 QWidget* parent) override;
  void LaunchNativeApp(const std::string& file, bool open_with, QWidget* parent,
                       std::function<void(const QString& why)> failed) override;
  void ExportDocument(uint64_t id, uint32_t version_id, QWidget* parent) override;
  void ArchiveDocuments(const std::vector<std::pair<uint64_t, uint32_t>>& versions,
                        QWidget* parent) override;
  void ShowDifferences(const std::string& older, const std::string& newer,
                       const std::string& result, QWidget* parent) override;
  int CanOpenFile(const std::string& file, const std::string& text, QWidget* parent) override;
  void SecureDeleteFiles(const std::vector<std::string>& files) override;

 private:
  CMainFrame& frame_;
  CDocInterface& docs_;
  ShellDocOperations& ops_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOC_PAGES_H
