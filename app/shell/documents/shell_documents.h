// The documents area in the program: the one `CDocInterface` and what joins it to the frame.
// It serves the area's seams over the frame (`DocumentsCentral`: the central interface, the
// engine port, the session folders, the status bar and the log pane), the filter tree
// (`HostTreeDocumentFilters`) and the documents pane of the list host (`CDocView`: the search
// form above the document list, whose search it runs); it is the central interface's documents
// area (`MakeArea`), the frame's document command target
// (`DocumentCommands`) and the document part of the result dispatch (`Results`). Each document
// command is enabled by the document interface's rules alone. The list is worked through
// `ShellDocList`, the property pages open through `ShellDocPages`; rows and folders dragged out
// of the program reach another running instance through `InterOfficeDrag`. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOCUMENTS_H
#define APP_SHELL_DOCUMENTS_SHELL_DOCUMENTS_H

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/documents/list/doc_search_criteria.h"
#include "app/documents/list/doc_view.h"
#include "app/shell/central/central_result_seams.h"
#include "app/shell/central/central_seams.h"
#include "app/shell/commands/command_targets.h"
#include "app/shell/documents/documents_area.h"
#include "app/shell/inter_office/inter_office_drag.h"
#include "app/shell/inter_office/inter_office_socket.h"

namespace vaulder_app {

class CMainFrame;
class DocCopy;
class DocEditPages;
class NewWorkFiles;
class PromptSeam;
class ShellDocCommands;
class ShellDocImport;
class ShellDocEdits;
class ShellDocList;
class ShellDocOperations;
class ShellDocPages;

// The start record of the documents area from the session's record (the synchronisation
// summary: the objects it changed and the timestamps when it began); empty for another record.
DocStartRecord DocumentStartRecord(SessionInfo& session);

class ShellDocuments final : public DocumentCommands {
 public:
  // The frame's host view and engine port must exist (the frame is constructed); the frame
  // outlives this object's use, and this object outlives the frame's central interface.
  // `desktop` (outliving this object) carries the drags that leave the program.
  ShellDocuments(CMainFrame& frame, DesktopDrag& desktop);
  ~ShellDocuments() override;
  ShellDocuments(const ShellDocuments&) = delete;
  ShellDocuments& operator=(const ShellDocuments&) = delete;

  CDocInterface& Interface() { return *docs_; }
  CDocListView& List() { return list_; }
  // The documents pane (owned by the host's list pane).
  CDocView& View() { return view_; }
  // The search form's Search: filter 103 holds what the search finds; with the status message
  // and the log lines of what it left unsearched.
  void SearchClick(const DocSearchCriteria& criteria);
  // The search form's Reset: filter 103 emptied and the current filter shown again.
  void ClearSearchResults();
  // Downloads, read marks, flags, receipts and the request answers.
  ShellDocOperations& Operations() { return *ops_; }
  // Check out and in, undo and override, delete and restore, e-mail notifications.
  ShellDocCommands& LockCommands() { return *lock_commands_; }
  // Import Directory, the imports' steps and the backup file step.
  ShellDocImport& ImportCommands() { return *import_; }
  // Copy within the office.
  DocCopy& Copy() { return *copy_; }
  // Versions, share lists, properties, move, and the work across sessions.
  ShellDocEdits& Edits() { return *edits_; }
  // The property pages and the move dialog over the frame.
  ShellDocPages& Pages() { return *pages_; }
  // The list's actions, menu 40 and the drags.
  ShellDocList& ListActions() { return *list_actions_; }
  // Rows and folders dragged to another running instance, and such drags dropped here.
  InterOfficeDrag& Drag() { return *drag_; }
  // Before a disconnect the user asked for (online only), and the resume after the login.
  bool CanDisconnect();
  bool ResumeSessionState();
  // The central interface's documents area; it refers to this object.
  std::unique_ptr<DocumentArea> MakeArea();
  // The document part of the result dispatch.
  DocumentResults& Results();
  // New documents and folders through the create wizard over the frame, its share page
  // served by the users area with key signing through `prompts` (which outlives this object).
  void UseCreateWizard(PromptSeam& prompts);
  // This instance's socket (from which the other running instances are found, and which its
  // drags name); the other instances' sockets are beside it.
  void SetInterOfficeSocket(const std::string& path);
  // The socket's "dropped" request (InterOfficeDrag::OnDropped).
  int OnInterOfficeDropped(const std::vector<uint8_t>& data);
  // Export to Office: the target chosen among the other instances (unset: "Vaulder - Export to
  // Office" over the frame; empty: cancelled).
  std::function<std::string(const std::vector<InterOfficeInstance>&)> choose_export_target;
  // The inter-office copy of `mode` (0 the selected rows, 1 the selected folder, 2 everything)
  // sent to the instance at `target`; true when it took it.
  bool SendExportTo(const std::string& target, int32_t mode);

  // DocumentCommands.
  bool IsCommandEnabled(int32_t number) override;
  uint64_t GetSelectedRowId() override;
  bool IsFolderTarget() override;
  int32_t GetDefaultCommand() override;
  void CreateDocWizard(const std::string& name, const std::string& template_path) override;
  void OnNewFolder() override;
  void OnImport() override;
  void OnImportDirectory() override;
  void OnWorkWithLatestVersion() override;
  void DetectNewWorkFiles() override;
  void OnClearWorkFiles() override;
  void OnClearAllWorkFiles() override;
  void EditDocument(uint64_t id, bool choose_application) override;
  void OnProperties() override;
  void EditDocumentVersions(uint64_t id) override;
  void OnSharing() override;
  void OnAudit(uint64_t id) override;
  void EditDocumentProperties(uint64_t id, int32_t mode, const std::string& start_text,
                              bool read_only) override;
  void ViewDocument(uint64_t id, bool choose_application) override;
  void MarkAsReadAll() override;
  void OnMarkAsRead() override;
  void OnExportFolder() override;
  void OnExport() override;
  void DoExportToOffice(bool everything) override;
  void OnArchive() override;
  void OnDownload() override;
  void OnDownloadAll() override;
  void OnRemoveLocalCopy() override;
  void OnSendEmailNotification() override;
  void OnAutomaticEmailNotificationOn() override;
  void OnAutomaticEmailNotificationOff() override;
  void OnCheckOut() override;
  void OnCheckIn() override;
  void OnUndoCheckOut() override;
  void OnOverrideCheckOut() override;
  void OnLockInformation() override;
  void OnCheckInAll() override;
  void OnUndoCheckOutAll() override;
  void OnFlag() override;
  void OnDelete(bool shift) override;
  void OnEmptyDeletedFilter() override;
  void OnRestoreDeletedDocument() override;
  void SelectAllRows() override;
  void OnMove() override;
  void OnCopy() override;
  void CompareChanges(uint64_t id) override;
  void ExploreWorkFiles() override;
  void OnEmail() override;
  void ImportDirectory(const std::string& path) override;
  void OnJumpToFolder() override;
  void ImportFiles(const std::vector<std::string>& files) override;

 private:
  class Central;
  class Area;
  class ResultsImpl;

  // The search row's height for the current filter: the form's for Search Documents, else 0.
  void LayOutSearchRow();
  void LinkView();
  // The imports' hooks: the quiet detection before a disconnect, the resume after a login and
  // the e-mail notification of an import.
  void LinkImports();
  // A drag's rows or folder, sent to the instance it was dropped on: not while the frame is
  // busy, and a folder only while its filter is still the one shown.
  void SendDragged(const std::string& target, const InterOfficeDrag::Content& content);

  CMainFrame& frame_;
  std::unique_ptr<Central> central_;
  HostTreeDocumentFilters filters_;
  CDocView& view_;
  CDocListView& list_;
  QPointer<CDocView> pane_;  // null once the frame's host has deleted the pane
  std::unique_ptr<CDocInterface> docs_;
  std::unique_ptr<ShellDocOperations> ops_;
  std::unique_ptr<ShellDocCommands> lock_commands_;
  std::unique_ptr<ShellDocImport> import_;
  std::unique_ptr<ShellDocPages> pages_;
  std::unique_ptr<ShellDocEdits> edits_;
  std::unique_ptr<NewWorkFiles> new_files_;
  std::unique_ptr<ResultsImpl> results_;
  std::unique_ptr<DocCopy> copy_;
  std::unique_ptr<ShellDocList> list_actions_;
  std::unique_ptr<InterOfficeDrag> drag_;
  std::string socket_path_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOCUMENTS_H
