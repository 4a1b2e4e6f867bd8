// The edits of one or several documents under their locks: versions (descriptions, read-receipt
// requests, roll-back), share lists, the properties pages (basic information, notes, tasks) and
// the audit page. Each follows the lock-edit-unlock sequence (doc_edit_lock.h): the first pass
// locks and queues the edit's own action (41, 42, 43, 45, 46) behind the lock, which brings it
// back here with its lock-before flags; the pages open through `DocEditPages` and their
// results become the modify requests (12, 13, 17, 18) of one group.
//
// Questions go through vaulder_gui::MessageBoxes() and the document prompts through
// `DocCommandHost`, so tests answer both. GUI thread only.
#ifndef APP_DOCUMENTS_EDITS_DOC_EDIT_WORKFLOW_H
#define APP_DOCUMENTS_EDITS_DOC_EDIT_WORKFLOW_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class vaulder_object_info;

namespace vaulder_app {

class CDocInterface;
class DocCommandHost;
class DocEditPages;
class DocPrivateData;
class DocumentActions;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class ObjectsPort;
class UsersKeysPort;

class DocEditWorkflow {
 public:
  // Removes the read-only copies of documents from disk (the clear-work-files workflow); false
  // when it did not.
  using ClearWorkFiles = std::function<bool(const std::vector<uint64_t>&)>;

  // None is owned; all outlive this object. `read_marks` marks share lists, notes and tasks
  // seen (it may be null: nothing is marked). `clear_work_files` must be given.
  DocEditWorkflow(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
                  DocumentList& list, DocumentActions& actions, ObjectsPort& objects,
                  UsersKeysPort& users, DocCommandHost& host, DocEditPages& pages,
                  DocPrivateData* read_marks, ClearWorkFiles clear_work_files, QWidget* parent);

  // ---- Versions ----------------------------------------------------------------------------
  // `locked_before` is null from the command; the queued action 42 passes its byte. True when
  // the page was shown and its result handled, or when the lock was queued.
  bool OnVersions();
  bool EditDocumentVersions(uint64_t id, bool read_only, const bool* locked_before);

  // ---- Share lists -------------------------------------------------------------------------
  void OnSharing();
  // Modes 0 to 3 (see SharingPageParams). `lock_before` is null unless action 43 brings it
  // back. True when anything was queued.
  bool EditDocumentShareList(const std::vector<uint64_t>& ids, int32_t mode, bool read_only,
                             const std::vector<bool>* lock_before);

  // ---- Properties, notes, tasks, audit -----------------------------------------------------
  // The Properties command (basic information) with an optional start text.
  void OnProperties(const std::string& start_text);
  // Notes (mode 2) and Tasks (mode 1) of the selected row.
  void OnNotes();
  void OnTasks();
  // Modes 0 basic information, 1 tasks, 2 notes. True when a lock or a request was queued.
  bool EditDocumentProperties(uint64_t id, int32_t mode, const std::string& start_text,
                              bool read_only, const bool* locked_before);
  void OnAudit(uint64_t id);

  // The queued user-interface action types of the properties modes (0 -> 41, 1 -> 46, 2 ->
  // 45) and back; any other value is a broken invariant.
  static int32_t ConvertPropertiesModeToActionType(int32_t mode);
  static int32_t ConvertActionTypeToPropertiesMode(int32_t type);
  // The access level of a permission word: Reader 0, Author 1, Manager 2. A word other than
  // the three (another member's share list can hold any) takes the largest level it holds,
  // logged.
  static int32_t AccessLevel(uint32_t permissions);

 private:
  bool Ask(const std::string& text);  // Yes/No, question icon: true for Yes
  void Inform(const std::string& text);
  uint64_t SelectedRow();
  // The three facts the share-list edit reads of each document; false when it no longer
  // exists (it has then left every filter).
  bool ShareListFacts(uint64_t id, bool& editable, bool& locked_here, bool& locked_elsewhere);
  bool ShowVersionsPage(uint64_t id, bool read_only, const bool* locked_before);
  bool ShowSharingPage(const std::vector<uint64_t>& ids, int32_t mode, bool read_only,
                       const std::vector<bool>* lock_before);
  bool ShowPropertiesPage(uint64_t id, int32_t mode, const std::string& start_text, bool read_only,
                          const bool* locked_before);
  // The unlock (11) of the documents this list edit locked, in `group`; true when queued.
  bool UnlockTaken(const std::vector<uint64_t>& ids, const std::vector<bool>* lock_before,
                   int32_t group);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  DocumentActions& actions_;
  ObjectsPort& objects_;
  UsersKeysPort& users_;
  DocCommandHost& host_;
  DocEditPages& pages_;
  DocPrivateData* read_marks_;
  ClearWorkFiles clear_work_files_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EDITS_DOC_EDIT_WORKFLOW_H
