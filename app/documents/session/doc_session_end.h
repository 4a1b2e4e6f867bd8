// The documents' work across sessions: the question before a disconnect the user asked for
// (`CanDisconnect`), the end of a connection (`OnClientDisconnect`: the first-fill cache, then
// entries whose work is over dropped and the plain work files moved into the encrypted
// document state through "Vaulder - Store Work Files", their plain copies wiped when the
// session stops) and the resume after the next login (`SessionStateInit`: every recorded piece
// of work checked against the local database and the disk, the user told what was lost and
// asked what to resume).
//
// The work of other workflows is reached through hooks the shell sets (the new-work-file
// detection, the import, backup and copy-job continuations, the upload and download resumes,
// the working file name); an unset hook counts as "nothing to continue" and drops the work,
// logged. Questions go through vaulder_gui::MessageBoxes(). Runs on the GUI thread (the shell
// posts the store-all-states steps there).
#ifndef APP_DOCUMENTS_SESSION_DOC_SESSION_END_H
#define APP_DOCUMENTS_SESSION_DOC_SESSION_END_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDocState;
class QWidget;
class VaulderInterOfficeDocuments;

namespace vaulder_app {

class CDocInterface;
class DocumentFileAccess;
class DocumentsCentral;
class UsersKeysPort;

class DocSessionEnd {
 public:
  // None is owned; all outlive this object.
  DocSessionEnd(CDocInterface& docs, DocumentsCentral& central, DocumentFileAccess& files,
                UsersKeysPort& users, QWidget* parent)
      : docs_(docs), central_(central), files_(files), users_(users), parent_(parent) {}

  // The new-work-file detection in its disconnect form: true when the user chose to stop.
  std::function<bool()> detect_new_work_files;
  // Continues an import (resume on) or a backup run found by its file iterator's id; false
  // when it cannot go on (a backup whose job is gone): its iterator is then dropped, logged.
  std::function<bool(uint64_t iterator_id)> resume_import;
  std::function<bool(uint64_t iterator_id)> resume_backup;
  // Continues a copy job (resume on). The job is the step's from then on: it removes the job
  // itself when nothing is left to copy.
  std::function<void(uint64_t job_id)> resume_copy_job;
  // Resumes the uploads of these documents.
  std::function<bool(const std::vector<uint64_t>& ids)> resume_uploads;
  // Continues a download iterator with the number of its documents.
  std::function<void(uint64_t iterator_id, size_t count)> resume_download;
  // The document's current working file name (false when none can be made).
  std::function<bool(uint64_t id, std::string& path)> working_file_name;

  // True: go on disconnecting.
  bool CanDisconnect();
  // `connection_lost`: the connection ended without the client asking to close it.
  void OnClientDisconnect(bool connection_lost);
  // False when the session ended while asking. `refresh` gets the documents whose rows must
  // be redrawn.
  bool SessionStateInit(std::vector<uint64_t>& refresh);
  // SessionStateInit, then the refresh of those rows.
  bool ResumeSessionState();

 private:
  bool SessionGoesOn();
  // An OK box without an icon; false when the session ended meanwhile.
  bool Tell(const std::string& text);
  // Yes/No with the question icon: 1 Yes, 0 No, -1 the session ended.
  int Question(const std::string& text);
  bool IsOnlineReady();
  // The steps of SessionStateInit; each false when the session ended on the way.
  bool DropUnloadedCopyJobs(CDocState& state);
  bool SettleReadOnlyCopies(CDocState& state, std::vector<uint64_t>& refresh);
  bool SettleCheckedOutFiles(CDocState& state, std::vector<uint64_t>& refresh);
  bool ResumeUploads(CDocState& state, std::vector<uint64_t>& iterators,
                     std::vector<uint64_t>& jobs, std::vector<uint64_t>& refresh);
  bool ResumeImportsAndBackups(CDocState& state, const std::vector<uint64_t>& iterators);
  bool ResumeCopyJobs(CDocState& state, const std::vector<uint64_t>& jobs);
  bool ResumeDownloads(CDocState& state, std::vector<uint64_t>& refresh);
  // The folder of a recorded copy job and its loaded collection (null when not loaded).
  static std::string CopyJobFolder(CDocState& state, uint64_t job,
                                   VaulderInterOfficeDocuments** master = nullptr);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFileAccess& files_;
  UsersKeysPort& users_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_SESSION_DOC_SESSION_END_H
