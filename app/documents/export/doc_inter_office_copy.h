// The inter-office copy: documents of this office written into a copy folder for another
// running client (`DoInterOfficeCopySend`), and a copy folder from another office recreated
// here (`DoInterOfficeCopyReceive`, then the copy job's steps `CopyNextFile`).
//
// The copy folder holds "documents.dat" (app/records/inter_office_documents.h) and one plain
// file per version at "AA/BB/NNNNNNNN" below it (the record's "AA\BB\NNNNNNNN"). The sender
// writes every complete version of each chosen document; the receiver creates each document
// with its first version and adds the further ones as new versions, one step at a time: each
// step queues its create or its version and upload, and the next step starts when that upload
// has finished (the upload-finished handler), when the job's own action 52 is reached, or when
// the next session resumes the job. The job's place is kept in the document state, so a copy
// survives a disconnect; each version file is securely deleted after its upload, and the copy
// folder when the job ends or the wizard is cancelled.
//
// What the sender wrote is another office's: members of its share lists, notes and tasks who
// are not enabled users of this office with a usable key are left out, and a version file is
// opened only as a regular file of the copy folder, never through a link. A record that cannot
// be processed is passed over with a status message; the job goes on with the next one.
//
// GUI thread only.
#ifndef APP_DOCUMENTS_EXPORT_DOC_INTER_OFFICE_COPY_H
#define APP_DOCUMENTS_EXPORT_DOC_INTER_OFFICE_COPY_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class VaulderInterOfficeDocument;
class VaulderInterOfficeDocuments;
class vaulder_object_info;

namespace vaulder_app {

class CDocInterface;
class ObjectsPort;
class UsersKeysPort;
class DocumentActions;
class DocumentFileAccess;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class FileHandle;
class WorkingFiles;
struct CreateWizDlgParams;
struct VersionWriteList;

// The copy's source kinds.
enum InterOfficeCopySource : int32_t {
  kCopySelectedRows = 0,
  kCopySelectedFolder = 1,
  kCopyAllDocuments = 2,
};

class DocInterOfficeCopy {
 public:
  // None is owned; all outlive this object.
  DocInterOfficeCopy(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
                     DocumentList& list, DocumentActions& actions, DocumentFileAccess& files,
                     ObjectsPort& objects, UsersKeysPort& users, WorkingFiles& working,
                     QWidget* parent)
      : docs_(docs),
        central_(central),
        filters_(filters),
        list_(list),
        actions_(actions),
        files_(files),
        objects_(objects),
        users_(users),
        working_(working),
        parent_(parent) {}

  // The create wizard in its inter-office mode: 12325 Finish, -2 closed by the registry, else
  // cancelled. Unset: cancelled.
  std::function<int(CreateWizDlgParams&)> run_wizard;
  // The filter tree's folders for the wizard, each a path of names.
  std::function<std::vector<std::vector<std::string>>()> folder_nodes;
  // The sender's download prompt (several documents, the size to download): 1 or 1302
  // download, 2 cancelled, -2 closed. Unset: the documents area's prompt dialog.
  std::function<int(bool several, uint64_t size)> download_prompt;
  // Downloads the documents a copy needs first; its result. Unset: nothing is downloaded.
  std::function<bool(const std::vector<uint64_t>& ids)> download;

  // Writes the documents of `source` (InterOfficeCopySource) into `folder` (made owner-only
  // where missing). `complete` is set when the folder holds the whole copy. True when the copy
  // turned into a download of missing content or was cancelled while the files were written;
  // the folder is handed over only when the result is false and `complete` is set.
  bool DoInterOfficeCopySend(int32_t source, const std::string& folder, bool& complete);
  // Recreates the copy in `folder` (one of this session's copy folders) after the wizard.
  void DoInterOfficeCopyReceive(const std::string& folder);
  // One step of the copy job `job_id`; `resume` (the session start) redoes the stored step
  // when the server did not take it. True when a step was queued.
  bool CopyNextFile(uint64_t job_id, bool resume);

 private:
  bool IsOnline();
  bool IsOnlineOrOffline();
  void Tell(const std::string& text);
  // Every file below `folder`, securely deleted without asking.
  void WipeFolder(const std::string& folder);
  // Queues action 52 for the job after a record that could not be processed, the job moved
  // on to the next record.
  bool SkipRecord(uint64_t job_id, int32_t document_index, int32_t group);
  // The steps of DoInterOfficeCopySend: the chosen documents (false when the user cancelled),
  // each document's record, and the copy folder written (its result).
  bool SendSourceIds(int32_t source, std::vector<int64_t>& ids);
  void AddCopyRecord(vaulder_object_info& info, uint64_t id, const std::string& user,
                     const std::string& folder, uint32_t& counter,
                     VaulderInterOfficeDocuments& collection, VersionWriteList& writes);
  bool WriteCopyFolder(const std::string& folder, const VersionWriteList& writes,
                       VaulderInterOfficeDocuments& collection, bool& complete);
  // The steps of CopyNextFile once the step is known; each true when it was queued.
  struct CopyStep;
  bool QueueCreateStep(const CopyStep& step);
  bool QueueAddVersionStep(const CopyStep& step);
  bool StepQueued(const CopyStep& step);
  // The version file opened as a regular file of the copy folder; the failure told.
  FileHandle OpenVersion(const std::string& path, int64_t& size);
  // The record's folder path in this office below the wizard's folder.
  static std::vector<std::string> TargetFolders(const std::vector<std::string>& chosen,
                                                const VaulderInterOfficeDocument& record);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  DocumentActions& actions_;
  DocumentFileAccess& files_;
  ObjectsPort& objects_;
  UsersKeysPort& users_;
  WorkingFiles& working_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EXPORT_DOC_INTER_OFFICE_COPY_H
