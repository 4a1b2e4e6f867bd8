// Local files into documents: the Import Directory command, the folder import (a folder tree
// walked into a file iterator kept in the document state), the import of files already moved
// into the working folder (the in-office copy and the detected work files), and the per-file
// step every import shares. An import never runs in one go: each step queues the create action
// of one file, and the next step runs when that document's first version has finished
// uploading, so an import survives a disconnect and resumes at the next login.
//
// The per-file step is a loop, not a recursion: files it passes over (not found, held by
// another program, a name no document can have, already created when resuming) are taken one
// after the other in the same order, however many there are.
//
// Linux file names may hold what a document name cannot: a '\' (document folder paths are
// joined by it, so it would split the name) anywhere in the file's names below the imported
// folder, or in the file's own name one of the eight characters the create wizard refuses
// (/ : * ? " < > |). Such a file is passed over like one that cannot be opened, with
// "Import error: invalid file name: %s" in the status bar.
//
// GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_DOC_IMPORT_H
#define APP_DOCUMENTS_CREATE_DOC_IMPORT_H

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CreateWizParams;
class VaulderFileIterator;

namespace vaulder_app {

class CDocInterface;
class ObjectsPort;
class UsersKeysPort;
class DocImportHost;
class DocumentActions;
class DocumentFileAccess;
class DocumentsCentral;

// The in-office copy's renaming rule for a file name that is taken: "Plan.doc" gives
// "Copy of Plan.doc", "Copy of Plan.doc" gives "Copy (2) of Plan.doc", "Copy (n) of Plan.doc"
// gives "Copy (n+1) of Plan.doc" (n below 1 gives 2), and any other name starting with
// "Copy (" is a plain name ("Copy (x) of Plan.doc" gives "Copy of Copy (x) of Plan.doc").
std::string NextCopyName(const std::string& name);

// Whether a file whose document name is `name` in the folders `folders` can become a document:
// no '\' in any of them, none of the wizard's eight refused characters in the name.
bool IsImportableName(const std::string& name, const std::vector<std::string>& folders);

// How an import file is opened: read only, not following a link at its last element, and
// not waiting for a writer when a pipe took the file's place since it was listed.
inline constexpr int kImportFileFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// Opens the regular file `path` for sequential reading (kImportFileFlags); its size in `size`.
// -1 with errno set (EINVAL for anything but a regular file).
int OpenImportFile(const std::string& path, int64_t& size);
// The same for `fd`, the result of an open with kImportFileFlags (-1 with errno passes
// through): kept, made blocking and read ahead when it is a regular file, else closed.
int TakeImportFile(int fd, int64_t& size);

class DocImport {
 public:
  // None is owned; all outlive this object.
  DocImport(CDocInterface& docs, DocumentsCentral& central, DocumentActions& actions,
            DocumentFileAccess& files, ObjectsPort& objects, UsersKeysPort& users,
            DocImportHost& host);

  // The Import Directory command: the folder chooser, then ImportDirectory; false when the
  // chooser was cancelled or nothing was started.
  bool OnImportDirectory();
  // Imports the local folder `path` (a trailing '/' is dropped) after the create wizard; true
  // when an import was started. `title` (may be empty) replaces the wizard's title. A folder
  // inside the session's temporary folder is an in-office copy: its files move into the
  // working folder first, renamed where a document or another file of the copy has the name.
  bool ImportDirectory(const std::string& path, const std::string& title);
  // Imports files already in the working folder; true when a create action was queued.
  bool ImportWorkFiles(int32_t group_id, const std::vector<std::string>& work_files,
                       std::unique_ptr<CreateWizParams> parameters);
  // The per-file step: queues the creation of the iterator's next file; true when it queued
  // one. `resume` (the session start) re-runs the stored position, passing over silently a
  // file whose document was already created.
  bool ImportNextFile(uint64_t iterator_id, int32_t group_id, bool resume);
  // The session start's continuation of an import the last session left: the step at its
  // stored position with the resume flag, in no action group. Always true: the step itself ends
  // an import that has nothing left, so the import is never dropped here.
  bool ResumeImport(uint64_t iterator_id);

  // The default document folder of a new document made from the local file `file_path`, by
  // the user option "Document folder defaults to".
  void GetDefaultPathFolders(const std::string& file_path, std::vector<std::string>& folders);

 private:
  bool IsSessionUsable();
  bool IsOnlineOrOffline();
  // The files of the copy moved into the working folder, in order; false after the message
  // when a file operation failed (the files moved so far are securely deleted).
  bool MoveCopyIntoWorkFolder(const std::string& root, bool recursive,
                              const std::vector<std::string>& folders,
                              std::vector<std::string>& work_files);
  void AbandonCopy(const std::string& message, const char* log, int error,
                   const std::vector<std::string>& moved);
  // Registers the iterator and runs the first step; false when nothing was queued.
  bool StartImport(std::unique_ptr<VaulderFileIterator> iterator,
                   std::unique_ptr<CreateWizParams> parameters, int32_t group_id);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentActions& actions_;
  DocumentFileAccess& files_;
  ObjectsPort& objects_;
  UsersKeysPort& users_;
  DocImportHost& host_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_DOC_IMPORT_H
