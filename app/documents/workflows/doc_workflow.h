// What the work-file workflows (work with latest version, view and edit, compare, archive;
// export asks its questions through them too) share: the parts of the documents area they run on,
// bundled so that each workflow takes one argument, and the small steps they all take (the
// session's state, the message boxes, the version a write takes, the file attributes of work
// files). GUI thread only.
#ifndef APP_DOCUMENTS_WORKFLOWS_DOC_WORKFLOW_H
#define APP_DOCUMENTS_WORKFLOWS_DOC_WORKFLOW_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/object_info_parts.h"

class QWidget;
class VaulderDocument;
class vaulder_object_info;

namespace vaulder_app {

struct Action;
class CDocInterface;
class DocDownloads;
class DocPrivateData;
class DocResponses;
class DocumentActions;
class DocumentFileAccess;
class DocumentFilters;
class DocumentList;
class DocumentReceipts;
class DocumentsCentral;
class WorkFileChecker;
class WorkingFiles;

// None is owned; all outlive the workflows made over them.
struct DocWorkflowParts {
  CDocInterface& docs;
  DocumentsCentral& central;
  DocumentFilters& filters;
  DocumentList& list;
  WorkingFiles& working;
  DocDownloads& downloads;
  DocPrivateData& private_data;
  DocumentReceipts& receipts;
  DocumentActions& actions;
  // Secure deletion without a question, and the file tests.
  DocumentFileAccess& files;
  // The file test with the "open in a native application" retry question.
  DocResponses& responses;
  // The change test of work files (the checksum dialog in the program).
  WorkFileChecker& checker;
  QWidget* frame;
  // The warning of `kind` over `parent` (it only informs), and the lockout.
  std::function<void(int32_t kind, QWidget* parent)> show_warning;
  std::function<bool()> locked_out;
};

// The session is online and ready.
bool WorkflowOnline(DocWorkflowParts& parts);
// The session is offline and ready.
bool WorkflowOffline(DocWorkflowParts& parts);
// Online or offline, as above: the session is still open.
bool WorkflowSessionOpen(DocWorkflowParts& parts);
bool WorkflowLockedOut(DocWorkflowParts& parts);
void WorkflowWarning(DocWorkflowParts& parts, int32_t kind, QWidget* parent);

// Message boxes titled "Vaulder".
void ShowBox(QWidget* parent, const std::string& text, bool warning);
bool AskYesNo(QWidget* parent, const std::string& text);
bool AskOkCancel(QWidget* parent, const std::string& text);

// The document header of a summary read with part kHeader; null when it is none.
const VaulderDocument* DocumentHeaderOf(vaulder_object_info& info);
// The version a write takes: the smaller of the last complete and the last held locally.
uint32_t UsableVersion(vaulder_object_info& info);

// Asks (OK/Cancel when `ok_cancel`, else Yes/No); a refusal shows `cancelled` as the status.
bool Confirm(DocWorkflowParts& parts, bool ok_cancel, const std::string& text,
             const char* cancelled);

// The download-before-command prompt for `ids` (participle "viewed", command "View"...), then
// the download; `follow_up` (may be null) rides on it when the user chose "Download &&
// <command>" and the download was queued, else it stays with the caller. True when the
// download started.
bool OfferDownload(DocWorkflowParts& parts, const std::vector<uint64_t>& ids,
                   const char* participle, const char* command, uint64_t size,
                   std::unique_ptr<Action>& follow_up);

// The checks of a one-document command before its work: online, the question about a version
// being uploaded (`incomplete_question`) and the download of a newer version with `follow_up`;
// offline, the box when nothing is held and `offline_question` when the newest is not.
// Nothing: go on with the work; else the command's result.
std::optional<bool> CheckOneDocument(DocWorkflowParts& parts, vaulder_object_info& info,
                                     const char* participle, const char* command,
                                     const char* incomplete_question, const char* offline_question,
                                     std::unique_ptr<Action> follow_up);

// What the availability pass of a several-document command found: documents that no longer
// exist and those without a usable version left `ids`.
struct Availability {
  bool no_version = false;
  bool incomplete = false;
  bool editing = false;
  uint64_t total = 0;  // the size of the versions not held locally
};
// Last to first. `skip_incomplete_size`: a document with an upload under way adds nothing to
// the total (it is taken in its last downloaded version).
Availability CheckAvailability(CDocInterface& docs, std::vector<uint64_t>& ids, bool online,
                               bool skip_incomplete_size);

// The words a several-document command's availability questions take.
struct AvailabilityWords {
  const char* cannot;      // "You cannot %s these documents"
  const char* verb;        // "Do you wish to instead %s the most recent version..."
  const char* participle;  // "cannot be %s", "will not be %s"
  const char* ing;         // "The version you will be %s", "selected for %s"
  // The upload-under-way question breaks its first line after "new version" online and after
  // "being uploaded" offline; false: the other way round.
  bool online_break_after_version;
  const char* cancelled;  // the status when a question is refused
};
// What the availability pass found, asked about: online, the documents without a complete
// version (OK/Cancel) and an upload under way (Yes/No); offline, the documents with nothing
// held (OK/Cancel), the newest version not held and an upload under way (Yes/No). False when
// one was refused.
bool ConfirmAvailability(QWidget* parent, DocumentsCentral& central, const Availability& found,
                         bool online, const AvailabilityWords& words);
// The question (Yes/No) when some of the documents are on disk for editing: their work files
// are not what the command takes. False when refused.
bool ConfirmEditedCopies(QWidget* parent, DocumentsCentral& central, const Availability& found,
                         const AvailabilityWords& words);

// Mark-as-read of the documents and the receipts their written versions ask for; true when
// either queued a request.
bool MarkReadAndSendReceipts(DocWorkflowParts& parts, QWidget* parent,
                             const std::vector<uint64_t>& ids,
                             const std::vector<uint32_t>& versions);

// Work files: a directory entry at the path (links not followed), no write permission left,
// the owner's write permission set or cleared (logged when it fails), and never executable
// (a work file is a document's content, never a program the desktop may run).
bool PathExists(const std::string& path);
bool IsReadOnlyPath(const std::string& path);
void SetWorkFileReadOnly(const std::string& path, bool read_only);
void ClearExecuteBits(const std::string& path);
// Renames without replacing a file already at `to`.
bool MoveWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_DOC_WORKFLOW_H
