// The end of a connection for the documents' work: the question before a disconnect, and the
// store of the work files into the encrypted document state.
#include <fcntl.h>
#include <unistd.h>

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/core/engine_port.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/session/doc_session_end.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/options.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/streams/compound_file_constructor_input_stream.h"
#include "engine/streams/input_stream.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

bool SameFileName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

uint32_t ChunkSize(const COptions* options) {
  const int32_t kb = options != nullptr ? options->UploadChunkKB : 256;
  return static_cast<uint32_t>(std::clamp(kb, 16, 16 * 1024)) * 1024u;
}

}  // namespace

std::string DocSessionEnd::CopyJobFolder(CDocState& state, uint64_t job,
                                         VaulderInterOfficeDocuments** master) {
  std::string folder;
  VaulderInterOfficeDocuments* loaded = nullptr;
  CreateWizParams* parameters = nullptr;
  int32_t document_index = 0;
  int32_t version_index = 0;
  uint64_t document_id = 0;
  state.GetCopyJobInfo(job, folder, loaded, parameters, document_index, version_index, document_id);
  if (master != nullptr) *master = loaded;
  return folder;
}

bool DocSessionEnd::CanDisconnect() {
  if (detect_new_work_files && detect_new_work_files()) return false;
  std::vector<uint64_t> locked;
  docs_.GetLockedDocumentIDs(locked);
  if (locked.empty()) return true;
  const std::string text = "You currently have " + std::to_string(locked.size()) + " document" +
                           (locked.size() > 1 ? "s" : "") +
                           " still locked.\n\nAre you sure you want to disconnect?";
  return vaulder_gui::MessageBoxes().Show(parent_, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void DocSessionEnd::OnClientDisconnect(bool connection_lost) {
  if (!docs_.HasStateObject() || !docs_.IsStarted()) return;
  // The filter and the first-fill cache.
  docs_.OnClientDisconnect(connection_lost);
  CDocState& state = docs_.GetStateObject();
  state.SuspendStores();

  // Copy folders no recorded job owns are orphans: wiped when the session stops.
  std::vector<uint64_t> jobs;
  state.GetCopyJobIDs(jobs);
  std::vector<std::string> job_files;
  for (const uint64_t job : jobs) {
    const std::vector<std::string> files = RegularFilesBelow(CopyJobFolder(state, job));
    job_files.insert(job_files.end(), files.begin(), files.end());
  }
  std::vector<std::string> orphans = RegularFilesBelow(central_.GetCopyFolder());
  std::erase_if(orphans, [&](const std::string& file) {
    return std::find(job_files.begin(), job_files.end(), file) != job_files.end();
  });
  docs_.FilesToSecureDelete() = orphans;

  // The candidates: each held open for reading until the store has read it; a file another
  // program holds (or gone) is neither stored nor wiped.
  std::vector<std::string> candidates = RegularFilesBelow(central_.GetWorkingFolder());
  candidates.insert(candidates.end(), job_files.begin(), job_files.end());
  std::vector<int> handles(candidates.size(), -1);
  for (size_t i = candidates.size(); i-- > 0;) {
    int fd = -1;
    if (files_.CanOpenFile(DocumentFileAccess::kExclusive, candidates[i])) {
      fd = ::open(candidates[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
      candidates.erase(candidates.begin() + static_cast<long>(i));
      handles.erase(handles.begin() + static_cast<long>(i));
      continue;
    }
    handles[i] = fd;
  }

  // An orderly close wipes the read-only copies nobody holds; a lost connection keeps them.
  if (!connection_lost) {
    std::vector<uint64_t> ids;
    std::vector<std::string> names;
    state.GetWorkFiles(false, ids, names);
    for (size_t k = 0; k < ids.size(); ++k) {
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (!SameFileName(candidates[i], names[k])) continue;
        ::close(handles[i]);
        candidates.erase(candidates.begin() + static_cast<long>(i));
        handles.erase(handles.begin() + static_cast<long>(i));
        state.RemoveWork(ids[k]);
        docs_.AddFileToSecureDelete(names[k]);
        break;
      }
    }
  }

  // Checked-out documents stay while this user still holds the lock here.
  std::vector<uint64_t> locked;
  state.GetWorkFiles(true, locked);
  for (const uint64_t id : locked) {
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kPartsLock, false) || !info.get_is_locked_locally()) {
      state.RemoveWork(id);
    }
  }
  // Uploads stay while the document is locked here with an incomplete version.
  std::vector<uint64_t> uploads;
  for (const auto& [id, entry] : state.UploadEntries()) uploads.push_back(id);
  for (const uint64_t id : uploads) {
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kPartsLock | vaulder_object_info::kVersionSummary, false) ||
        !info.get_is_locked_locally() || !info.get_has_incomplete_version()) {
      state.RemoveUpload(id);
    }
  }
  state.SetCachedFiltersValid(true);
  state.ResumeStores();

  // The work files into the stored state.
  bool null_key = true;
  const std::string root = central_.GetUserRootFolder();
  bool outside = false;
  for (const std::string& file : candidates) outside = outside || file.rfind(root, 0) != 0;
  if (outside) {
    // The session's folders lie below its root: a file elsewhere is no work file of ours.
    vaulder::WriteLogLine("CDocInterface::OnClientDisconnect: a work file outside the root");
  }
  if (!candidates.empty() && !outside && users_.current_user_has_null_key(null_key) && !null_key) {
    auto source = std::make_unique<CompoundFileConstructorInputStream>(
        ChunkSize(central_.GetUserOptions()), vaulder::stream_identity{},
        std::make_unique<OutputStreamArray>(), candidates, handles, root);
    handles.clear();  // the stream owns them now
    const WorkFileStore stored = central_.StoreDocumentState(state, std::move(source));
    if (stored.completed) {
      if (stored.files_stored) {
        for (const std::string& file : candidates) docs_.AddFileToSecureDelete(file);
      } else if (!stored.skipped) {
        vaulder_gui::MessageBoxes().Show(
            parent_, QStringLiteral("Vaulder"),
            QStringLiteral("Work file storage failed. Work files will not be secured.\n\nIn "
                           "order to fix this problem, please ensure that there is nothing "
                           "wrong with the hard drive\n(such as being out of space), re-connect "
                           "to Vaulder and try disconnecting again.\n\nNote that no data has "
                           "been lost."),
            QMessageBox::Warning, QMessageBox::Ok);
      }
    }
  }
  for (const int fd : handles) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace vaulder_app
