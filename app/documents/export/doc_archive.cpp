/*
 * Turns a choice of documents into clear files in one temporary folder and runs a wizard over
 * them. OnArchive settles which documents are meant; ArchiveDocuments then checks availability,
 * writes the files, waits for the wizard and marks the versions as read. The checks come first
 * because they may ask the user, start a download instead or stop the whole run. Once the folder
 * exists, every way out asks the host to delete it, except when the wizard was killed by the
 * registry.
 */
#include "app/documents/export/doc_archive.h"

#include <cerrno>
#include <memory>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_seams.h"
#include "app/documents/doc_targets.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr char kCancelled[] = "Archive cancelled";

}  // namespace

// The session is checked after the targets are known, so one that ended while the sub-folder
// question was open stops here. Version 0 asks for each document's usable version, and the null
// parent becomes the frame.
bool DocArchive::OnArchive() {
  std::vector<uint64_t> ids;
  if (!GetTargetDocuments(p_.frame, p_.filters, p_.list, p_.docs.GetCurrentFilter(),
                          "Do you wish to archive all sub-folders as well?", ids)) {
    return false;
  }
  if (!WorkflowSessionOpen(p_)) return false;
  return ArchiveDocuments(std::move(ids), 0, nullptr, false);
}

// The result is true only when the download offer or the read marks report it. False is therefore
// no sign of failure: a finished archive returns it too when quiet or offline.
bool DocArchive::ArchiveDocuments(std::vector<uint64_t> ids, uint32_t version_id, QWidget* parent,
                                  bool quiet) {
  if (WorkflowLockedOut(p_)) return false;
  if (parent == nullptr) parent = p_.frame;
  QWidget* const frame = p_.frame;
  if (version_id != 0) {
    if (ids.size() != 1) VAULDER_FATAL("CDocInterface::ArchiveDocuments");
    vaulder_object_info info;
    if (!p_.docs.GetObjectInfo(info, ids[0], kPartsWorkflow, true)) return false;
    // Both the synchronized and the complete version must have reached the one asked for. For
    // version 5, a document synchronized to 6 but complete only to 4 is refused, without a
    // message. The availability questions below are skipped for a named version.
    if (info.get_last_synchronized_version_id() < version_id ||
        info.get_last_complete_version_id() < version_id) {
      return false;
    }
  } else {
    {
      // The block ends the wait cursor before any of the question boxes below can open.
      vaulder_gui::WaitCursor wait;
      std::vector<uint64_t> available;
      p_.docs.SelectAvailableDocuments(ids, available, true, false);
      ids = std::move(available);
    }
    if (ids.empty()) return false;
    // While the program is closing this counts as not online, so no download is offered then.
    const bool online = WorkflowOnline(p_) && !p_.central.IsClosing();
    // A document with an upload under way is archived in its last downloaded version: its
    // newest complete one is not offered for download.
    const Availability found = CheckAvailability(p_.docs, ids, online, true);
    const AvailabilityWords words = {"archive",   "archive", "archived",
                                     "archiving", false,     kCancelled};
    if (online) {
      if (!ConfirmAvailability(frame, p_.central, found, true, words)) return false;
      if (ids.empty()) return false;
      // Something still has to be downloaded, so nothing is written in this call. The action
      // describes the same archive request, with version 0 for the usable versions, and goes along
      // with the offer.
      if (found.total > 0) {
        if (quiet) return false;
        auto action = std::make_unique<Action>();
        action->type = kActionArchiveDocuments;
        action->object_type = kDocumentObjectType;
        action->object_ids = ids;
        action->version_ids = {0};
        return OfferDownload(p_, ids, "archived", "Archive", found.total, action);
      }
    } else if (WorkflowOffline(p_)) {
      if (!ConfirmAvailability(frame, p_.central, found, false, words)) return false;
      if (ids.empty()) return false;
    } else {
      return false;
    }
    if (!ConfirmEditedCopies(frame, p_.central, found, words)) return false;
  }

  // Preparation: flat files under the documents' names in a fresh temporary folder.
  const std::string folder = host_.make_temp_folder ? host_.make_temp_folder() : std::string();
  if (folder.empty()) {
    ShowBox(frame, "Error: Unable to write document data to file.\n\nArchive will not continue.",
            true);
    p_.central.SetStatusMessage("Archive failed");
    return false;
  }
  p_.central.SetStatusMessage("Preparing documents for archiving...");
  VersionWriteList list;
  list.container = false;
  list.secure_folder = true;
  // One document that is gone or whose path is refused ends the whole archive, so the wizard is
  // never handed a partial set. Each document is looked up again because the boxes above may have
  // stood open for a while.
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    const VaulderDocument* header = nullptr;
    if (!p_.docs.GetObjectInfo(info, id, kPartsWorkflow, true) ||
        (header = DocumentHeaderOf(info)) == nullptr) {
      ShowBox(frame, "One of the selected documents no longer exists.", true);
      p_.central.SetStatusMessage("Archive failed");
      if (host_.delete_all_temp_files) host_.delete_all_temp_files(folder);
      return false;
    }
    std::string path;
    std::string failed_at;
    if (MakeWorkingPath(folder, {}, header->GetLeadingString(), path, failed_at) !=
        WorkingPathResult::kMade) {
      vaulder::WriteLogLine("CDocInterface::ArchiveDocuments - refused at: " + failed_at);
      ShowBox(frame, "Error: Unable to write document data to file.\n\nArchive will not continue.",
              true);
      p_.central.SetStatusMessage("Archive failed");
      if (host_.delete_all_temp_files) host_.delete_all_temp_files(folder);
      return false;
    }
    list.object_ids.push_back(id);
    list.version_ids.push_back(version_id != 0 ? version_id : UsableVersion(info));
    // The path is compared with the files already listed, so a second document of the same name
    // gets its own file. The three lists must grow together: one index stands for the same
    // document, version and file in each.
    list.files.push_back(UniqueExportPath(path, list.files));
  }
  VersionWriteResult result;
  {
    vaulder_gui::WaitCursor wait;
    result = p_.working.WriteDocumentToDisk(parent, list, false);
  }
  if (!result.success) {
    if (result.cancelled) {
      p_.central.SetStatusMessage("Archive aborted");
    } else if (result.content_missing) {
      ShowBox(frame,
              "Archive failed.\n\nOne or more of the selected documents needs to be downloaded.",
              true);
    } else {
      vaulder::WriteLogLine(
          "CDocInterface::ArchiveDocument - WriteDocumentToDisk returned false - GetLastError = " +
          std::to_string(errno));
      ShowBox(frame, "Error: Unable to write document data to file.\n\nArchive will not continue.",
              true);
      p_.central.SetStatusMessage("Archive failed");
    }
    // A failed or cancelled write may have left some clear files behind, so the folder goes in all
    // three cases.
    if (host_.delete_all_temp_files) host_.delete_all_temp_files(folder);
    return false;
  }
  p_.central.SetStatusMessage("Archive preparation complete");
  ArchiveWizardParams params;
  params.files = list.files;
  params.temp_folder = folder;
  params.user_name = p_.docs.GetCurrentUserName();
  params.parent = parent;
  const int32_t closed = host_.run_wizard ? host_.run_wizard(params) : vaulder_gui::kPopupKilled;
  // Closed by the end of the session: the session's clean-up of the temporary folder wipes
  // the files.
  if (closed == vaulder_gui::kPopupKilled) return false;
  if (host_.delete_all_temp_files) host_.delete_all_temp_files(folder);
  // The connection is asked for again, as it may have changed while the wizard was open. The marks
  // use the version numbers that were written, not the 0 passed in.
  if (WorkflowOnline(p_) && !quiet) {
    return MarkReadAndSendReceipts(p_, parent, list.object_ids, list.version_ids);
  }
  return false;
}

}  // namespace vaulder_app
