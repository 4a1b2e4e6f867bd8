// The documents area's answers to completed requests and server notices about documents: they
// keep the document list state's work and upload entries and the working folder's files in
// step with what the server now holds. A lock turns an unchanged, current viewing copy into
// the writable work file (moved to the document's current working path), asks about a copy
// the user changed and drops an outdated one; an unlock makes the work file a read-only copy
// again; a deletion (the user's or another member's) removes the entries and wipes the files;
// another member overriding the user's lock is told to the user. Every handler ends by
// refreshing the affected rows.
//
// GUI thread only; the central interface's result dispatch calls them one at a time.
#ifndef APP_DOCUMENTS_DOC_RESPONSES_H
#define APP_DOCUMENTS_DOC_RESPONSES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vaulder_app {

struct Action;
class CDocInterface;
class DocumentFileAccess;
class DocumentsCentral;
class WorkFileChecker;
class WorkingFiles;

class DocResponses {
 public:
  // None is owned; all outlive this object. `checker` runs the change test of work files
  // (the checksum dialog in the program).
  DocResponses(CDocInterface& docs, DocumentsCentral& central, DocumentFileAccess& files,
               WorkingFiles& working, WorkFileChecker& checker, QWidget* parent)
      : docs_(docs),
        central_(central),
        files_(files),
        working_(working),
        checker_(checker),
        parent_(parent) {}

  // The file can be opened in `mode`; with a prompt, a file another program holds asks
  // whether to retry (Yes/No, and Cancel when `cancelled` is given). A missing file or folder
  // answers false without a question.
  bool CanOpenFile(int32_t mode, const std::string& path, const std::string* prompt,
                   bool* cancelled);

  void ServerResponseObjectsLocked(const std::vector<uint64_t>& ids, bool property_change);
  void ServerResponseObjectsUnlocked(const Action& action);
  void ServerResponseObjectsModified(const Action& action);
  void ServerResponseObjectsDeleted(const std::vector<uint64_t>& ids);
  void ServerResponseUploadAbort(uint64_t id);
  void ServerResponseUploadProgress(uint64_t id, uint32_t version_id, double progress);
  void ServerNotificationUploadProgress(uint64_t id, double progress);
  // The upload entry's job continues through `continue_job` (imports, backup runs, copy jobs
  // come with their own operations); may be empty.
  void ServerResponseUploadDequeue(const Action& action);
  void ServerNotificationLockOverridden(uint64_t id, const std::string& user);
  void ServerNotificationObjectsDeleted(const std::vector<uint64_t>& ids, const std::string& user);

  // The document's name; empty (and the id leaves every filter) when it no longer exists.
  std::string GetDocumentName(uint64_t id);

  // Writes fresh viewing copies of the documents (Work with Latest Version): after an undo
  // check-out for the documents it names, after a roll-back for the document whose copy was
  // replaced. May be empty.
  std::function<void(const std::vector<uint64_t>& ids)> work_with;

  // Runs after a finished upload with the upload entry's job ids.
  std::function<void(uint64_t file_iterator_id, uint64_t backup_job_id, uint64_t copy_job_id,
                     const Action& action)>
      continue_job;

 private:
  void Message(const std::string& text);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFileAccess& files_;
  WorkingFiles& working_;
  WorkFileChecker& checker_;
  QWidget* parent_;
};

// Appends `text` unless it is empty or the list holds it already (compared without regard to
// case, character by character).
void AddUniqueString(const std::string& text, std::vector<std::string>& list);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_RESPONSES_H
