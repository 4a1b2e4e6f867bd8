// The backup job's file step: takes a running job's file iterator to the next file that can be
// backed up and queues its work, a new document when none stands for the file, else a new
// version of the document that does (the current version as the delta base), or, when a run
// cut off by the end of a session left the document's newest version incomplete, that
// version's upload again from the file (no new version may follow an incomplete one; a file
// whose size differs from the one that version records fails with code 3). The step never
// waits for the server: the finished upload of the file starts it again (`FileUploaded`), so a
// run goes through its files one at a time until the iterator is exhausted and the run's
// report is uploaded.
//
// A file is read only where the job says: one of the job's own files as named, one walked
// below one of its folders from that folder without following a link below it
// (OpenBackupFile), so that a subfolder swapped for a link since the listing reaches nothing
// outside the folder.
//
// Files that fail are recorded in the run report and passed over in a loop (codes of
// app/core/backup_state_port.h): 1 access denied, 2 the file or its folder missing, 3 any other
// open failure (a link on its way or anything but a regular file, a path that is not the job's,
// a job whose description cannot be read, a file another program is writing, a name no
// document can have: '\' in any of its names, or one of / : * ? " < > | in its own),
// 4 a document not locked by this user here, 5 a document whose versions are not all held
// locally, 7 a document whose share list does not give the user permission bit 0x40.
//
// GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_BACKUP_FILE_STEP_H
#define APP_DOCUMENTS_CREATE_BACKUP_FILE_STEP_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class ConstructorInputStream;
class VaulderFileIterator;

namespace vaulder_app {

struct Action;
class BackupStatePort;
struct BackupSources;
class CDocInterface;
class DocImport;
class ObjectsPort;
class UsersKeysPort;
class DocumentActions;
class DocumentFileAccess;
class DocumentsCentral;

class BackupFileStep {
 public:
  // None is owned; all outlive this object. `desktop_folder` is the user's desktop folder
  // (empty when unknown): backup files below it go to the job's "Desktop" folder.
  BackupFileStep(CDocInterface& docs, DocumentsCentral& central, DocumentActions& actions,
                 DocumentFileAccess& files, ObjectsPort& objects, UsersKeysPort& users,
                 BackupStatePort& backup, std::string desktop_folder = std::string())
      : docs_(docs),
        central_(central),
        actions_(actions),
        files_(files),
        objects_(objects),
        users_(users),
        backup_(backup),
        desktop_folder_(std::move(desktop_folder)) {}

  void BackupNextFile(uint64_t job_id);
  // The upload of a backed-up file has finished: the run report records it as version
  // `version_id`, the backup state is stored, the job's row refreshed and the next file taken.
  void FileUploaded(uint64_t job_id, const std::string& path, uint32_t version_id);

 private:
  // The steps of BackupNextFile: the run's next file (kStopped when the engine could not answer
  // and the run stays before it), then its upload queued.
  struct NextFile;
  enum class FileSearch { kFound, kNone, kStopped };
  FileSearch FindNextFile(uint64_t job_id, uint64_t iterator_id, VaulderFileIterator& run,
                          NextFile& next, bool& failures);
  void QueueBackupFile(uint64_t job_id, uint64_t iterator_id, const std::string& local,
                       NextFile& next);
  // The upload source over the open file `fd` (owned from the call on).
  std::unique_ptr<ConstructorInputStream> FileStream(uint64_t document, uint32_t version,
                                                     const std::string& path, int fd);
  // The file size the document's newest version records; -1 when it cannot be read.
  int64_t IncompleteVersionFileSize(uint64_t document);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentActions& actions_;
  DocumentFileAccess& files_;
  ObjectsPort& objects_;
  UsersKeysPort& users_;
  BackupStatePort& backup_;
  std::string desktop_folder_;
};

// Opens `path`, a file of a run of the job that backs up `sources`, for sequential reading as
// OpenImportFile does (its size in `size`). One of the job's own files opens as named. One
// walked below one of its folders (the longest that holds it) opens from that folder, opened
// as named, without following a link at any element below it (platform::OpenBelow): ELOOP for
// a link on the way. Any other path fails with EINVAL. -1 with errno set on failure.
int OpenBackupFile(const std::string& path, const BackupSources& sources, int64_t& size);

// The job a finished upload belongs to goes on, checked in this order: a backup run, an import
// (with the upload's group). False for a copy job, which the caller continues. Meant for
// DocResponses::continue_job.
bool ContinueDocumentJob(BackupFileStep& backup, DocImport& import, uint64_t file_iterator_id,
                         uint64_t backup_job_id, uint64_t copy_job_id, const Action& upload);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_BACKUP_FILE_STEP_H
