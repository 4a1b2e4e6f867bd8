// The documents area's operations in the program: downloads and local copies, read marks,
// flags and receipts, and the answers to completed document requests and server notices. It
// serves their seams over the frame: the central interface's action queue and the frame's busy
// flag (`DocumentActions`), the session folders' file tests and secure deletion
// (`DocumentFileAccess`) and the message area's receipt sender (`DocumentReceipts`).
// `ShellDocuments` owns one and hands it its commands and results. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOC_OPERATIONS_H
#define APP_SHELL_DOCUMENTS_SHELL_DOC_OPERATIONS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_action_seams.h"

namespace vaulder_app {

class CDocInterface;
class CMainFrame;
class CMsgInterface;
class DocArchive;
class DocCompare;
class DocCreate;
class DocExport;
class DocViewEdit;
class DocWorkLatest;
class DocDownloads;
class DocPrivateData;
class DocResponses;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class WorkFileChecker;
class WorkingFiles;

class ShellDocOperations final : public DocumentActions,
                                 public DocumentFileAccess,
                                 public DocumentReceipts {
 public:
  // None is owned; all outlive this object.
  ShellDocOperations(CMainFrame& frame, CDocInterface& docs, DocumentsCentral& central,
                     DocumentFilters& filters, DocumentList& list);
  ~ShellDocOperations() override;
  ShellDocOperations(const ShellDocOperations&) = delete;
  ShellDocOperations& operator=(const ShellDocOperations&) = delete;

  DocDownloads& Downloads() { return *downloads_; }
  DocPrivateData& PrivateData() { return *private_data_; }
  DocResponses& Responses() { return *responses_; }
  WorkingFiles& Working() { return *working_; }
  DocCreate& Create() { return *create_; }
  DocExport& Export() { return *export_; }
  // Work with latest version and clearing, view and edit, compare and explore, archive.
  DocWorkLatest& WorkLatest() { return *work_latest_; }
  DocViewEdit& ViewEdit() { return *view_edit_; }
  DocCompare& Compare() { return *compare_; }
  DocArchive& Archive() { return *archive_; }

  // The message area's interface while one exists (the program sets it); receipts are
  // refused without one.
  std::function<CMsgInterface*()> messages;

  // The frame sets its busy flag around the command it runs; the operations that command calls
  // must not take it for another command. While a `CommandScope` lives, the frame counts as
  // busy only when something else set the flag.
  class CommandScope {
   public:
    explicit CommandScope(ShellDocOperations& ops) : ops_(ops) { ++ops_.commands_; }
    ~CommandScope() { --ops_.commands_; }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

   private:
    ShellDocOperations& ops_;
  };

  // "E&mail..." of `ids` (also the queued e-mail action); true when it waits for downloads.
  bool EmailDocuments(const std::vector<uint64_t>& ids);

  // The documents a command acts on (the selected folder's, asking `question` about its
  // sub-folders, or the selected rows); false when none or cancelled.
  bool Targets(const std::string& question, std::vector<uint64_t>& out);

  // DocumentActions.
  int32_t NewActionGroupId() override;
  bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) override;
  void RemoveGroup(int32_t group_id) override;
  void PostPumpActions() override;
  bool IsFrameBusy() override;
  // DocumentFileAccess.
  bool CanOpenFile(Mode mode, const std::string& path) override;
  void SecureDeleteFiles(const std::vector<std::string>& files, bool ask) override;
  // DocumentReceipts.
  bool SendReceipt(const std::vector<std::string>& recipients,
                   const std::vector<std::string>& subjects, const std::vector<std::string>& bodies,
                   int32_t key_signing, int32_t group_id) override;
  int32_t GetKeyExpiryMonths() override;

 private:
  class WipeQueue;

  CMainFrame& frame_;
  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  std::unique_ptr<WipeQueue> wipe_;
  std::unique_ptr<WorkFileChecker> checker_;
  std::unique_ptr<WorkingFiles> working_;
  std::unique_ptr<DocDownloads> downloads_;
  std::unique_ptr<DocPrivateData> private_data_;
  std::unique_ptr<DocResponses> responses_;
  std::unique_ptr<DocCreate> create_;
  std::unique_ptr<DocExport> export_;
  class ArchiveDocuments;
  std::unique_ptr<ArchiveDocuments> archive_documents_;
  std::unique_ptr<DocWorkLatest> work_latest_;
  std::unique_ptr<DocViewEdit> view_edit_;
  std::unique_ptr<DocCompare> compare_;
  std::unique_ptr<DocArchive> archive_;
  int commands_ = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOC_OPERATIONS_H
