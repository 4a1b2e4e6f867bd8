// The resume after a login: the recorded work checked against the local database and the
// disk, the user told what was lost and asked what to resume.
#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/session/doc_session_end.h"
#include "app/records/doc_state.h"
#include "app/records/file_iterator.h"
#include "app/records/inter_office_documents.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

namespace fs = std::filesystem;

// The link itself is examined, not its target, so a dangling symbolic link still counts as
// existing. The overload with an error code keeps a failed lookup from throwing in the middle of
// the resume.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The name shown for a work or upload file: the text after its last separator.
std::string ShownName(const std::string& path) {
  // Both separators count, so "C:\work/a.docx" gives "a.docx". A path without a separator is shown
  // whole.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "You have %d <noun>%s in progress. If you choose not to resume %s, %s will be cancelled.
// \n\nDo you wish to resume %s?"
std::string ResumeQuestion(size_t count, const std::string& noun, const char* them,
                           const std::string& these) {
  // With 2, "copy job", "then" and "job" the text asks about "2 copy jobs" and "these jobs"; with
  // 1 it says "1 copy job", "it" and "this job", and `them` is not used. A count of 0 would read
  // as singular, so callers leave before asking about an empty list.
  const bool many = count > 1;
  return "You have " + std::to_string(count) + " " + noun + (many ? "s" : "") +
         " in progress. If you choose not to resume " + (many ? them : "it") + ", " +
         (many ? "they" : "it") + " will be cancelled.\n\nDo you wish to resume " +
         (many ? "these " + these + "s" : "this " + these) + "?";
}

}  // namespace

bool DocSessionEnd::SessionGoesOn() {
  // Offline counts as a running session too; any other state means the session is over. Steps that
  // need the server test IsOnlineReady separately.
  const DocConnectionState state = central_.GetConnectionState();
  return state == kDocOnline || state == kDocOffline;
}

bool DocSessionEnd::Tell(const std::string& text) {
  // The box runs the event loop, so the connection can end while it is open. That is why the
  // session is tested after the box closes, and why a caller that gets false must return at once
  // without touching its `state` again.
  vaulder_gui::MessageBoxes().Show(parent_, QStringLiteral("Vaulder"), QString::fromStdString(text),
                                   QMessageBox::NoIcon, QMessageBox::Ok);
  return SessionGoesOn();
}

int DocSessionEnd::Question(const std::string& text) {
  const auto answer = vaulder_gui::MessageBoxes().Show(
      parent_, QStringLiteral("Vaulder"), QString::fromStdString(text), QMessageBox::Question,
      QMessageBox::Yes | QMessageBox::No);
  // The session test comes before the answer: a Yes given after the session ended must not start
  // work. Any answer other than Yes counts as No, which for imports, backups, copy jobs and
  // downloads drops the recorded work.
  if (!SessionGoesOn()) return -1;
  return answer == QMessageBox::Yes ? 1 : 0;
}

bool DocSessionEnd::IsOnlineReady() { return docs_.IsSessionReady(true); }

bool DocSessionEnd::ResumeSessionState() {
  std::vector<uint64_t> refresh;
  // When this returns, the guard inside SessionStateInit has already resumed the stores, so the
  // rows are redrawn after the state has settled. If the session ended on the way, the collected
  // ids are discarded.
  const bool resumed = SessionStateInit(refresh);
  if (resumed && !refresh.empty()) docs_.RefreshDocuments(refresh, false);
  return resumed;
}

bool DocSessionEnd::SessionStateInit(std::vector<uint64_t>& refresh) {
  if (!docs_.HasStateObject()) VAULDER_FATAL("CDocInterface::SessionStateInit");
  CDocState& state = docs_.GetStateObject();
  refresh.clear();
  docs_.FilesToSecureDelete().clear();
  // The steps below remove and change many records one by one; suspending keeps each of them from
  // causing its own store.
  state.SuspendStores();
  // Every early end keeps what was already changed and stores it once. A question asked on the
  // way runs the event loop, and the session may end there and take its state with it: only a
  // state still held is resumed.
  struct Resume {
    CDocInterface& docs;
    CDocState& state;
    ~Resume() {
      // Addresses are compared before `state` is used, so a state that went away with its session
      // is not called.
      if (docs.HasStateObject() && &docs.GetStateObject() == &state) state.ResumeStores();
    }
  } resume{docs_, state};

  // The order matters. Copy jobs without a collection go first, so the later question counts only
  // jobs that can run. Checked-out files are settled before uploads, so a document already
  // reported there has lost its upload record and is not reported twice.
  if (!DropUnloadedCopyJobs(state)) return false;
  if (!SettleReadOnlyCopies(state, refresh)) return false;
  if (!SettleCheckedOutFiles(state, refresh)) return false;

  // Without an online session the remaining work stays recorded and the resume still counts as
  // successful.
  if (!IsOnlineReady()) return true;
  // Both lists are taken before the uploads are examined, because ResumeUploads strikes out the
  // entries that a running upload will carry on. What is left is what the next two steps ask
  // about.
  std::vector<uint64_t> iterators;
  state.GetFileIteratorIDs(iterators);
  std::vector<uint64_t> jobs;
  state.GetCopyJobIDs(jobs);
  if (!ResumeUploads(state, iterators, jobs, refresh)) return false;
  if (!ResumeImportsAndBackups(state, iterators)) return false;
  if (!ResumeCopyJobs(state, jobs)) return false;
  return ResumeDownloads(state, refresh);
}

// Copy jobs whose collection does not load are left out and dropped, logged: continuing one
// would find no collection to copy from.
bool DocSessionEnd::DropUnloadedCopyJobs(CDocState& state) {
  if (IsOnlineReady()) {
    // The message is shown only when loading failed, and the step gives up only if the session
    // ended during that message. Otherwise the loop below finds out which jobs are affected.
    if (!state.LoadCopyJobMasterObjects() &&
        !Tell("Unable to load one or more copy job master objects. Some copy jobs will not "
              "continue.")) {
      return false;
    }
    // The ids are copied out first, so removing a job does not disturb the loop.
    std::vector<uint64_t> jobs;
    state.GetCopyJobIDs(jobs);
    for (const uint64_t job : jobs) {
      VaulderInterOfficeDocuments* master = nullptr;
      // Only the collection pointer is wanted here; the folder name is ignored.
      static_cast<void>(CopyJobFolder(state, job, &master));
      if (master != nullptr) continue;
      vaulder::WriteLogLine("CDocInterface::SessionStateInit: copy job " + std::to_string(job) +
                            " has no collection and is dropped");
      state.RemoveCopyJob(job);
    }
  }
  return true;
}

// Read-only copies: renamed with their documents, dropped when gone or now locked here.
bool DocSessionEnd::SettleReadOnlyCopies(CDocState& state, std::vector<uint64_t>& refresh) {
  std::vector<std::string> wipe;
  {
    std::vector<uint64_t> ids;
    std::vector<std::string> names;
    // False selects the read-only copies, true the checked-out files. The two lists run in
    // parallel: `names[i]` is the file of `ids[i]`.
    state.GetWorkFiles(false, ids, names);
    for (size_t i = 0; i < ids.size(); ++i) {
      const uint64_t id = ids[i];
      const std::string& file = names[i];
      // There is nothing to wipe and no work of the user's is lost, so the record goes without a
      // message.
      if (!Exists(file)) {
        state.RemoveWork(id);
        continue;
      }
      vaulder_object_info info;
      // From here `gone` means that this copy is not to be kept, whatever the reason: the document
      // is missing, it is locked here, it has no working name, or the file could not be renamed.
      bool gone = false;
      {
        vaulder_gui::WaitCursor wait;
        // `info` is read only when the lookup succeeded. The inner block ends the wait cursor
        // before a message can appear.
        gone = !docs_.GetObjectInfo(info, id, vaulder_object_info::kHeader | kPartsLock, false) ||
               info.get_is_locked_locally();
      }
      std::string current;
      if (!gone && (!working_file_name || !working_file_name(id, current))) gone = true;
      // Names that differ only in letter case count as equal: "Plan.docx" and "plan.docx" cause no
      // rename.
      if (!gone && QString::fromStdString(current).compare(QString::fromStdString(file),
                                                           Qt::CaseInsensitive) != 0) {
        std::error_code error;
        // The error is not examined: if the folder could not be made, the rename below fails and
        // the user is told.
        fs::create_directories(fs::path(current).parent_path(), error);
        // An existing file at the new name is not overwritten; that case is handled like a failed
        // rename. The record gets the new name only after the file has moved.
        if (!Exists(current) && std::rename(file.c_str(), current.c_str()) == 0) {
          state.SetWorkFilename(id, current);
          continue;
        }
        if (!Tell("The following file could not be renamed:\n\n" + file)) return false;
        gone = true;
      }
      if (!gone) continue;
      wipe.push_back(file);
      state.RemoveWork(id);
      refresh.push_back(id);
    }
    if (!wipe.empty()) files_.SecureDeleteFiles(wipe, false);
  }
  return true;
}

// Checked-out documents: their files are never renamed here.
bool DocSessionEnd::SettleCheckedOutFiles(CDocState& state, std::vector<uint64_t>& refresh) {
  std::vector<std::string> wipe;
  {
    std::vector<uint64_t> ids;
    std::vector<std::string> names;
    state.GetWorkFiles(true, ids, names);
    for (size_t i = 0; i < ids.size(); ++i) {
      const uint64_t id = ids[i];
      const std::string& file = names[i];
      // An upload record decides the wording, and it must be read before that record is removed
      // below.
      const std::string doing = state.HasUpload(id) ? "uploading" : "editing";
      const std::string intro =
          "The following document, which you were " + doing + " in a previous session, ";
      if (!Exists(file)) {
        if (!Tell(intro + "no longer exists on disk:\n\n" + ShownName(file))) return false;
        state.RemoveWork(id);
        // The upload goes with the work record; otherwise ResumeUploads would find it again and
        // ask about a file that is not there.
        if (state.HasUpload(id)) state.RemoveUpload(id);
        refresh.push_back(id);
        continue;
      }
      vaulder_object_info info;
      const bool exists = docs_.GetObjectInfo(info, id, kPartsLock, false);
      // This is the one case that keeps the record: the file is on disk, the document exists and
      // the lock is still held here.
      if (exists && info.get_is_locked_locally()) continue;
      const std::string text =
          intro + (exists ? "is no longer locked:\n\n" : "no longer exists:\n\n") +
          ShownName(file) + "\n\nYour lock was probably overridden by another user.";
      // The user is told before anything is removed, so if the session ends during the message
      // this document's records stay as they were.
      if (!Tell(text)) return false;
      state.RemoveWork(id);
      if (state.HasUpload(id)) state.RemoveUpload(id);
      refresh.push_back(id);
      wipe.push_back(file);
    }
    if (!wipe.empty()) files_.SecureDeleteFiles(wipe, true);
  }
  return true;
}

// Uploads: an import, backup or copy job whose current file still uploads goes on by itself
// when that upload ends, and leaves `iterators` and `jobs`.
bool DocSessionEnd::ResumeUploads(CDocState& state, std::vector<uint64_t>& iterators,
                                  std::vector<uint64_t>& jobs, std::vector<uint64_t>& refresh) {
  std::vector<uint64_t> uploads;
  // Ids are copied because the loop below removes entries from the container being read here.
  for (const auto& [id, entry] : state.UploadEntries()) uploads.push_back(id);
  std::vector<uint64_t> to_resume;
  for (const uint64_t id : uploads) {
    int32_t version = 0;
    std::string file;
    bool keep_locked = false, secure_delete = false, spare = false, active = false;
    uint64_t iterator = 0, backup = 0, job = 0;
    // The id came from the upload entries themselves, so a missing record means an inconsistent
    // state, not a case to recover from.
    if (!state.GetUploadInfo(id, version, file, keep_locked, secure_delete, spare, active, iterator,
                             backup, job)) {
      VAULDER_FATAL("CDocInterface::SessionStateInit");
    }
    vaulder_object_info info;
    const std::string shown = ShownName(file);
    if (!docs_.GetObjectInfo(info, id, kPartsLock | vaulder_object_info::kVersionSummary, false)) {
      if (!Tell("The following document, which you were uploading in a previous session, no "
                "longer exists:\n\n" +
                shown + "\n\nYour lock was probably overridden by another user.")) {
        return false;
      }
      // The `continue` skips the erasing at the end of the loop. An import or copy job that owned
      // this upload therefore stays in its list and is asked about later.
      state.RemoveUpload(id);
      refresh.push_back(id);
      continue;
    }
    if (!info.get_is_locked_locally()) {
      // An upload that completed while the user was away leaves silently.
      if (static_cast<uint32_t>(version) != info.get_last_complete_version_id() &&
          !Tell("The following document, which you were uploading in a previous session, is no "
                "longer locked:\n\n" +
                shown + "\n\nYour lock was probably overridden by another user.")) {
        return false;
      }
      state.RemoveUpload(id);
      refresh.push_back(id);
      continue;
    }
    // The lock is still held but no version is incomplete, so nothing is left to upload.
    if (!info.get_has_incomplete_version()) {
      state.RemoveUpload(id);
      refresh.push_back(id);
      continue;
    }
    // An inactive upload is not asked about, yet its import or copy job is still struck out below,
    // since it waits for that upload. An id of 0 means the upload has no such owner.
    if (active) to_resume.push_back(id);
    if (iterator != 0) std::erase(iterators, iterator);
    if (job != 0) std::erase(jobs, job);
  }
  if (!to_resume.empty()) {
    const int answer = Question("Do you wish to resume your uploads from the previous session?");
    if (answer < 0) return false;
    if (answer == 1) {
      if (resume_uploads) static_cast<void>(resume_uploads(to_resume));
    } else {
      for (const uint64_t id : to_resume) {
        // Unlike a refused import, a refused upload keeps its record and only becomes inactive, so
        // later logins do not ask about it again.
        state.SetUploadActive(id, false);
        refresh.push_back(id);
      }
    }
    // Starting the uploads may itself take time or end the session, so the state is tested again
    // before the next step uses it.
    if (!SessionGoesOn()) return false;
  }
  return true;
}

bool DocSessionEnd::ResumeImportsAndBackups(CDocState& state,
                                            const std::vector<uint64_t>& iterators) {
  std::vector<uint64_t> imports;
  std::vector<uint64_t> backups;
  // Walking backwards and inserting at the front keeps the original order: 5, 7, 9 is visited as
  // 9, 7, 5 and ends as 5, 7, 9.
  for (size_t i = iterators.size(); i-- > 0;) {
    VaulderFileIterator* iterator = nullptr;
    CreateWizParams* parameters = nullptr;
    state.GetFileIteratorInfo(iterators[i], iterator, parameters);
    if (iterator == nullptr) VAULDER_FATAL("CDocInterface::SessionStateInit");
    // A negative index counts as 0. With 10 files, index 9 still has one to do, while index 10 is
    // finished and its record is dropped without a question; an iterator with no files is dropped
    // the same way.
    const int32_t index = std::max(iterator->current_index, 0);
    if (index >= iterator->GetFileCount()) {
      state.RemoveFileIteratorInfo(iterators[i]);
      continue;
    }
    if (iterator->kind == kFileIteratorBackupJob) {
      backups.insert(backups.begin(), iterators[i]);
    } else {
      imports.insert(imports.begin(), iterators[i]);
    }
  }
  const auto resume_all = [&](const std::vector<uint64_t>& ids, const std::string& noun,
                              const std::string& these,
                              const std::function<bool(uint64_t)>& go_on) {
    if (ids.empty()) return true;
    const int answer = Question(ResumeQuestion(ids.size(), noun, "them", these));
    if (answer < 0) return false;
    for (const uint64_t id : ids) {
      // Work survives only if the user said Yes, the hook is set and the hook returns true.
      // Everything else falls through to the removal, and only a Yes that could not be honoured is
      // logged.
      if (answer == 1 && go_on && go_on(id)) continue;
      if (answer == 1) {
        vaulder::WriteLogLine("CDocInterface::SessionStateInit: " + noun + " " +
                              std::to_string(id) + " cannot go on and is dropped");
      }
      state.RemoveFileIteratorInfo(id);
    }
    return true;
  };
  // The imports' question comes first; if the session ends there, the backups are neither asked
  // about nor changed.
  if (!resume_all(imports, "batch import", "import", resume_import)) return false;
  return resume_all(backups, "backup", "backup", resume_backup);
}

// Copy jobs ("then" is the text's own word). A job that goes on is the job's own from then:
// its step removes it when nothing is left to copy (its last record was done when the last
// session ended), and one that cannot take a step now stays for the next login.
bool DocSessionEnd::ResumeCopyJobs(CDocState& state, const std::vector<uint64_t>& jobs) {
  if (!jobs.empty()) {
    const int answer = Question(ResumeQuestion(jobs.size(), "copy job", "then", "job"));
    if (answer < 0) return false;
    for (const uint64_t job : jobs) {
      if (answer == 1 && resume_copy_job) {
        // This hook reports no result, so after the call the job is not touched here.
        resume_copy_job(job);
        continue;
      }
      if (answer == 1) {
        vaulder::WriteLogLine("CDocInterface::SessionStateInit: copy job " + std::to_string(job) +
                              " cannot go on and is dropped");
      }
      state.RemoveCopyJob(job);
    }
  }
  return true;
}

bool DocSessionEnd::ResumeDownloads(CDocState& state, std::vector<uint64_t>& refresh) {
  std::vector<uint64_t> downloads;
  state.GetDownloadIteratorIDs(downloads);
  // The session is tested again because earlier questions may have left it without a ready
  // connection; the downloads then stay recorded.
  if (!downloads.empty() && IsOnlineReady()) {
    const int answer = Question("Do you wish to resume your downloads from the previous session?");
    if (answer < 0) return false;
    for (const uint64_t iterator : downloads) {
      if (answer == 1 && resume_download) {
        resume_download(iterator, state.GetDownloadIteratorInfo(iterator).size());
        continue;
      }
      // The ids are copied before the iterator is removed, as their rows must still be redrawn.
      const std::vector<uint64_t> ids = state.GetDownloadIteratorInfo(iterator);
      refresh.insert(refresh.end(), ids.begin(), ids.end());
      state.RemoveDownloadIteratorInfo(iterator);
    }
  }
  return true;
}

}  // namespace vaulder_app
