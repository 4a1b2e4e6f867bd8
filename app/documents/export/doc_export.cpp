/*
 * Decides which version of each document may be written, asks the user about the doubtful ones,
 * and writes the clear files. `ExportDocument` settles one document and its save dialog by itself;
 * `ExportDocuments` filters and questions a whole selection, then goes through `ListExportFiles`,
 * which only collects ids, versions and paths, and `WriteExportFiles`, which writes them in one
 * call. When content is not held locally, both can end early by queueing a download, with the
 * command itself as follow-up. The return value therefore reports queued work, and `success`
 * reports written files. The session is asked about again after dialogs, since it can change while
 * one is open.
 */
#include "app/documents/export/doc_export.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_seams.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_workflow.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document.h"
#include "engine/base/fatal_error.h"
#include "engine/base/file_utilities.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr int32_t kExportWarning = 3;
// The header supplies the name and folders, the version summary the complete and held version
// numbers that the checks below compare.
constexpr uint32_t kPartsExport =
    vaulder_object_info::kHeader | vaulder_object_info::kVersionSummary;

// The words every message of a mode takes.
struct ModeWords {
  const char* verb;
  const char* ing;
  const char* participle;
  const char* command;
  // Status text for a refused availability question; `aborted` is the one for a write that was
  // cancelled after it began.
  const char* cancelled;
  const char* failed;
  const char* aborted;
  // The action type queued behind a download, which makes the same command run again once the
  // content is here.
  int32_t follow_up;
};

ModeWords Words(ExportMode mode) {
  switch (mode) {
    case ExportMode::kCopy:
      return {"copy",           "copying",     "copied",       "Copy",
              "Copy cancelled", "Copy failed", "Copy aborted", kActionCopyDocuments};
    case ExportMode::kEmail:
      return {"email",           "emailing",     "emailed",       "Email",
              "Email cancelled", "Email failed", "Email aborted", kActionEmailDocuments};
    case ExportMode::kExport:
      // Export leaves the switch and takes the return below, so the function also has a value to
      // return for a mode without a case.
      break;
  }
  return {"export",           "exporting",     "exported",       "Export",
          "Export cancelled", "Export failed", "Export aborted", kActionExportDocuments};
}

// Zero takes the plural too: "0 documents", "1 document", "2 documents".
std::string Plural(size_t count) { return count == 1 ? "" : "s"; }

// Fills the "%s" marks from left to right and stops when none is left, so arguments without a mark
// are ignored. The search restarts at the beginning for each value, so a value must not itself
// contain "%s"; the callers here pass fixed words.
std::string Format(const char* pattern, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
  QString text = QString::fromUtf8(pattern);
  for (const std::string* value : {&a, &b, &c}) {
    const int at = text.indexOf(QStringLiteral("%s"));
    if (at < 0) break;
    text.replace(at, 2, QString::fromStdString(*value));
  }
  return text.toStdString();
}

// Null when there is no header or it is not a document's. The pointer is borrowed, so callers keep
// `info` alive while they use it.
const VaulderDocument* Header(vaulder_object_info& info) {
  return dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
}

// The part after the last dot, without the dot: "a.tar.gz" gives "gz". A name with no dot, or one
// ending in a dot, gives an empty string.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot + 1 == name.size() ? std::string() : name.substr(dot + 1);
}

// The version written when the caller names none: the smaller of the last complete and the
// last locally held.
uint32_t WrittenVersion(vaulder_object_info& info) {
  // With version 5 complete and 3 held this gives 3, the newest that can be written without a
  // download; with 4 complete and 5 held it gives 4, as 5 is not complete yet.
  return std::min(info.get_last_complete_version_id(), info.get_last_synchronized_version_id());
}

}  // namespace

// Compares with the paths already chosen, not with the disk; `ListExportFiles` looks at the disk
// afterwards, using the path returned here. The numbered candidates go through the same
// comparison, so a document really named "Report(2).doc" pushes the next clash on to "(3)".
std::string UniqueExportPath(const std::string& path, const std::vector<std::string>& chosen) {
  const auto taken = [&chosen](const std::string& candidate) {
    // Ignoring case keeps "report.doc" and "Report.doc" from landing on one file where the target
    // file system does not tell them apart.
    const QString text = QString::fromStdString(candidate);
    for (const std::string& other : chosen) {
      if (text.compare(QString::fromStdString(other), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
  };
  if (!taken(path)) return path;
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot before the name belongs to a folder. In "/t.d/README" the name starts at 5 and the last
  // dot is at 2, so the number goes to the end: "/t.d/README(2)".
  if (dot == std::string::npos || dot < name_start) dot = path.size();
  // Ends at the latest after one try more than there are chosen paths, because each try is a
  // different name.
  for (int n = 2;; ++n) {
    std::string candidate = path.substr(0, dot) + "(" + std::to_string(n) + ")" + path.substr(dot);
    if (!taken(candidate)) return candidate;
  }
}

bool DocExport::Online() { return docs_.IsSessionReady(true); }

// Wider than `Online`: writing files may also go on during the offline conversion, whereas
// downloads, copies and read marks need `Online`.
bool DocExport::OnlineOrOffline() { return Online() || docs_.IsOfflineConverting(); }

void DocExport::Status(const std::string& text) { central_.SetStatusMessage(text); }

// True when either step queued something. `ids` and `versions` run in parallel, the version at an
// index being the one written for the id there.
bool DocExport::MarkAndReceipt(QWidget* parent, const std::vector<uint64_t>& ids,
                               const std::vector<uint32_t>& versions) {
  const bool marked = private_data_.MarkAsRead(parent, ids, kReadAll, 0);
  std::vector<int32_t> viewed(versions.begin(), versions.end());
  // Called before the results are combined. Written straight into the `||`, a successful mark
  // would skip the receipts.
  const bool receipted = private_data_.SendReceipts(parent, receipts_, ids, viewed, true, 0, 0);
  return marked || receipted;
}

// Settles the version first, then warns, asks for the file and writes it. A null `parent` falls
// back to the frame. Most refusals in the checks are silent; the caller learns of them only
// through `success` staying false.
bool DocExport::ExportDocument(uint64_t id, uint32_t version_id, QWidget* parent,
                               bool from_versions_page, bool* success) {
  // Cleared before the first check, so every early return below leaves it false whatever the
  // caller had in it.
  if (success != nullptr) *success = false;
  if (host_.locked_out && host_.locked_out()) return false;
  if (parent == nullptr) parent = frame_;
  vaulder_object_info info;
  if (!docs_.GetObjectInfo(info, id, kPartsExport, true)) return false;
  if (info.get_is_synchronizing() || info.get_is_uploading() ||
      info.get_last_complete_version_id() == 0) {
    return false;
  }
  const uint32_t complete = info.get_last_complete_version_id();
  const uint32_t held = info.get_last_synchronized_version_id();
  // A number above the last complete version names something that is still being uploaded or does
  // not exist.
  if (version_id > complete) return false;
  const bool named = version_id != 0;
  // Example: with 5 complete and 3 held, a request for 0 becomes 5 and needs a download, while a
  // request for 2 is written straight from what is held.
  uint32_t version = named ? version_id : complete;
  if (held >= version) {
    // These two questions concern a difference between the newest state and the version exported.
    // A caller that names a version has already chosen, so it is not asked.
    if (!named) {
      if (docs_.IsBeingEdited(id) &&
          !AskYesNo(parent,
                    "The document you have selected for exporting is currently on disk for "
                    "editing.\nThis is not the version that will be exported.\nThe last version "
                    "committed to the server will be exported.\n\nDo you wish to continue?")) {
        return false;
      }
      if (info.get_has_incomplete_version() &&
          !AskYesNo(parent,
                    "There is currently a new version of this document being uploaded to the "
                    "server that is not yet complete.\nThe version you will be exporting is the "
                    "last complete version.\n\nDo you wish to continue?")) {
        return false;
      }
    }
  } else if (Online()) {
    if (from_versions_page) return false;
    DownloadAndCommandPromptDialog prompt(parent, false, "exported", "Export", true,
                                          central_.GetUserOptions(),
                                          info.get_unsynchronized_versions_size());
    const int answer = prompt.RunModal();
    // Download only goes on with an empty follow-up list; closing or cancelling the prompt stops
    // here.
    if (answer != kPromptOk && answer != kPromptDownloadOnly) return false;
    ActionList follow_ups;
    if (answer == kPromptOk) {
      auto action = std::make_unique<Action>();
      action->type = kActionExportDocuments;
      action->object_type = kDocumentObjectType;
      action->object_ids = {id};
      // Carries the number as requested, not the resolved one, so a 0 stays 0 and means the newest
      // usable version at the time of the rerun.
      action->version_ids = {version_id};
      follow_ups.push_back(std::move(action));
    }
    return downloads_.DownloadDocuments(parent, {id}, false, false, &follow_ups);
  } else {
    if (held == 0) {
      ShowBox(parent,
              "You have no complete version of this document downloaded.\nPlease connect in online "
              "mode, download, and try again.",
              false);
      return false;
    }
    if (!AskYesNo(parent,
                  "The newest version of this document is not downloaded and so that version "
                  "cannot be exported.\n\nDo you wish to instead export the most recent version "
                  "that you have downloaded?")) {
      return false;
    }
    // Offline and with consent, the export falls back to what is on hand: 5 complete and 3 held
    // writes version 3.
    version = held;
  }

  if (host_.show_warning) host_.show_warning(kExportWarning, parent);
  // The question and the warning may have been open for long, so the session is asked about again
  // before the save dialog.
  if (!OnlineOrOffline()) return false;
  const VaulderDocument* header = Header(info);
  const std::string name = header != nullptr ? header->GetLeadingString() : std::string();
  const std::string extension = Extension(name);
  // The document's own extension comes first and "*" last: "Report.doc" offers doc and *, "README"
  // only *.
  std::vector<QString> extensions;
  if (!extension.empty()) extensions.push_back(QString::fromStdString(extension));
  extensions.push_back(QStringLiteral("*"));
  vaulder_gui::FileDialogRequest request;
  request.owner = parent;
  request.title = QStringLiteral("Export clear file to disk");
  request.filters = vaulder_gui::BuildFileDialogFilters(extensions);
  request.initial_file = QString::fromStdString(name);
  request.default_suffix = QString::fromStdString(extension);
  request.save = true;
  const std::optional<QStringList> chosen = vaulder_gui::FileDialogs().RunFileDialog(request);
  if (!chosen || chosen->isEmpty()) return false;
  const std::string file = chosen->front().toStdString();

  VersionWriteResult result;
  {
    vaulder_gui::WaitCursor wait;
    Status("Exporting document...");
    // Names the exact version settled above, unlike the several-document path, which works one out
    // for each document while listing.
    result = working_.WriteVersionToDisk(parent, id, version, file, false, false, false);
  }
  if (result.success) {
    Status("Export complete");
    if (success != nullptr) *success = true;
    // The versions page gets neither read marks nor receipts, and offline nothing is queued. False
    // here still goes with `success` set to true.
    if (Online() && !from_versions_page) return MarkAndReceipt(parent, {id}, {version});
    return false;
  }
  if (result.cancelled) {
    Status("Export aborted");
  } else if (result.content_missing) {
    // The engine drops a version whose data file it finds short, and the save dialog can stay
    // open long: a version gone meanwhile fails as it does for several documents.
    ShowBox(parent,
            "Export failed.\n\nOne or more of the selected documents needs to be downloaded.",
            true);
    Status("Export failed");
  } else {
    vaulder::WriteLogLine("CDocInterface::ExportDocument - WriteDocumentToDisk returned false");
    ShowBox(parent,
            "Error: Unable to write document data to file for the following document:\n\n" + name +
                "\n\nExport will not continue.",
            true);
    Status("Export failed");
  }
  return false;
}

// Order matters: filter the ids, ask about availability, offer the download, ask about copies
// being edited, warn, choose the folder, list, write. Nothing reaches the disk as a document file
// until the last step, so a refusal at any question leaves no partial export.
bool DocExport::ExportDocuments(std::vector<uint64_t> ids,
                                const std::vector<std::string>* folder_path,
                                const std::string& target_folder, bool* success, ExportMode mode) {
  if (success != nullptr) *success = false;
  // E-mail takes its folders from the documents and cannot ask for a target. An empty folder path
  // would make the `size() - 1` in `ListExportFiles` wrap around, so it is stopped here as a
  // caller's error.
  if ((mode == ExportMode::kEmail && (target_folder.empty() || folder_path != nullptr)) ||
      (folder_path != nullptr && folder_path->empty())) {
    VAULDER_FATAL("CDocInterface::ExportDocuments");
  }
  if (host_.locked_out && host_.locked_out()) return false;
  // Copying has no offline form, hence the stricter test before any question is asked.
  if (mode == ExportMode::kCopy && (!Online() || central_.IsClosing())) return false;
  const ModeWords words = Words(mode);
  {
    vaulder_gui::WaitCursor wait;
    std::vector<uint64_t> available;
    docs_.SelectAvailableDocuments(ids, available, true, false);
    ids = std::move(available);
  }
  if (ids.empty()) return false;
  // One document without a given folder gets the save dialog, where the user can also pick the
  // name. Copy and e-mail stay on the folder path even for a single document.
  if (ids.size() == 1 && mode == ExportMode::kExport && target_folder.empty()) {
    return ExportDocument(ids[0], 0, nullptr, false, success);
  }

  // Availability pass, last to first.
  const bool online = Online() && !central_.IsClosing();
  const Availability found = CheckAvailability(docs_, ids, online, false);
  // The no-version questions say "export" in every mode.
  const AvailabilityWords availability = {"export",  words.verb, words.participle,
                                          words.ing, false,      words.cancelled};
  if (online) {
    if (!ConfirmAvailability(frame_, central_, found, true, availability)) return false;
    // Tested after the questions, not before: the check can take documents without a usable
    // version out of `ids`, and the user should hear why before the command ends with nothing
    // left.
    if (ids.empty()) return false;
    if (found.total > 0)
      return OfferExportDownload(ids, folder_path, target_folder, mode, found.total);
  } else {
    // Reached when the session went offline or began to close after the first test above.
    if (mode == ExportMode::kCopy) return false;
    if (!ConfirmAvailability(frame_, central_, found, false, availability)) return false;
    if (ids.empty()) return false;
  }
  if (!OnlineOrOffline()) return false;
  if (!ConfirmEditedCopies(frame_, central_, found, availability)) return false;
  if (mode == ExportMode::kExport && host_.show_warning) host_.show_warning(kExportWarning, frame_);
  // Asked again because the edit question and the warning may have kept the user busy since the
  // last test.
  if (!OnlineOrOffline()) return false;

  std::string target = target_folder;
  if (target.empty()) {
    target = vaulder_gui::BrowseForFolder(QStringLiteral("Select export directory..."), QString(),
                                          frame_)
                 .toStdString();
    if (target.empty()) return false;
  }
  // File and folder names are appended to the target, which has to end in a slash for that; a
  // chosen folder need not have one.
  if (target.back() != '/') target += '/';

  VersionWriteList list;
  list.container = false;
  list.secure_folder = false;
  if (!ListExportFiles(ids, folder_path, target, mode, list)) return false;
  // Empty when the user declined every overwrite. That ends without a message and with `success`
  // false.
  if (list.files.empty()) return false;
  return WriteExportFiles(list, mode, success);
}

// The download prompt when some content is not held here; "Download && <command>" queues the
// command after the download.
bool DocExport::OfferExportDownload(const std::vector<uint64_t>& ids,
                                    const std::vector<std::string>* folder_path,
                                    const std::string& target_folder, ExportMode mode,
                                    uint64_t total) {
  const ModeWords words = Words(mode);
  // An export into a folder the caller supplied is not run again behind a download, so the prompt
  // gets no such choice; the fatal error below guards that agreement.
  const bool allowed = !(mode == ExportMode::kExport && !target_folder.empty());
  DownloadAndCommandPromptDialog prompt(frame_, ids.size() > 1, words.participle, words.command,
                                        allowed, central_.GetUserOptions(), total);
  const int answer = prompt.RunModal();
  if (answer != kPromptOk && answer != kPromptDownloadOnly) return false;
  ActionList follow_ups;
  if (answer == kPromptOk) {
    if (!allowed) VAULDER_FATAL("CDocInterface::ExportDocuments");
    auto action = std::make_unique<Action>();
    action->type = words.follow_up;
    action->object_type = kDocumentObjectType;
    action->object_ids = ids;
    // Copied into the action because the caller's vector may be gone when the download ends. A
    // missing path stays an empty one in the action.
    if (folder_path != nullptr) action->folder_path = *folder_path;
    action->target_folder = target_folder;
    follow_ups.push_back(std::move(action));
  }
  return downloads_.DownloadDocuments(frame_, ids, false, false, &follow_ups);
}

// Writing pass, first to last: each document's file below `target`, asking before one is
// overwritten. False when the export stops.
bool DocExport::ListExportFiles(const std::vector<uint64_t>& ids,
                                const std::vector<std::string>* folder_path,
                                const std::string& target, ExportMode mode,
                                VersionWriteList& list) {
  // The two "to all" flags last for this one call and are mutually exclusive, since the first of
  // them to be set ends the prompting.
  const ModeWords words = Words(mode);
  bool yes_to_all = false;
  bool no_to_all = false;
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    const VaulderDocument* header = nullptr;
    // Read afresh for each document, as one may have gone while the questions were open. One
    // missing document stops the whole command, not just its own file.
    if (!docs_.GetObjectInfo(info, id, kPartsExport, true) || (header = Header(info)) == nullptr) {
      ShowBox(frame_, "One of the selected documents no longer exists.", true);
      Status(words.failed);
      return false;
    }
    std::vector<std::string> folders;
    if (mode == ExportMode::kEmail) {
      // The full folder path keeps documents of the same name in different folders apart.
      folders = header->GetPathFolders();
    } else if (folder_path != nullptr) {
      const std::vector<std::string>& own = header->GetPathFolders();
      // Drops the levels above the chosen folder but keeps the folder itself. With Office, Shared
      // chosen, `skip` is 1, and a document in Office, Shared, Plans goes to Shared/Plans below
      // the target. A document with too few levels goes into the target directly.
      const size_t skip = folder_path->size() - 1;
      if (own.size() > skip)
        folders.assign(own.begin() + static_cast<std::ptrdiff_t>(skip), own.end());
    }
    std::string path;
    std::string failed_at;
    const WorkingPathResult made =
        MakeWorkingPath(target, folders, header->GetLeadingString(), path, failed_at);
    if (made != WorkingPathResult::kMade) {
      const bool exporting = mode == ExportMode::kExport;
      const std::string what = exporting ? "export" : "temporary";
      ShowBox(frame_,
              made == WorkingPathResult::kTooLong
                  ? Format("Unable to build %s directory because the path was too long.\n\n%s "
                           "aborted.",
                           what, words.command)
                  : Format("Unable to build %s directory structure.\n\n%s aborted.", what,
                           words.command),
              true);
      vaulder::WriteLogLine("CDocInterface::ExportDocuments - refused at: " + failed_at);
      Status(words.failed);
      return false;
    }
    // Clashes within the call are numbered first and the disk is looked at second, so
    // "Report(2).doc" is also asked about if it already exists there. Without a folder path all
    // documents share one folder, which is where such clashes arise.
    path = UniqueExportPath(path, list.files);
    if (vaulder::FileExists(path)) {
      // Skipped documents never enter the list, so they claim no name: a later one of the same
      // name meets the same existing file.
      if (no_to_all) continue;
      if (!yes_to_all) {
        ExportOverwriteConfirmDialog confirm(frame_, path, ids.size() > 1);
        const int answer = confirm.RunModal();
        // The prompt was closed from outside, not answered, so no status is set.
        if (answer == vaulder_gui::kPopupKilled) return false;
        if (answer == kPromptCancel) {
          Status("Export cancelled");
          return false;
        }
        if (answer == kPromptExportNo) continue;
        if (answer == kPromptNoToAll) {
          no_to_all = true;
          continue;
        }
        if (answer == kPromptYesToAll) {
          yes_to_all = true;
        } else if (answer != kPromptExportYes) {
          VAULDER_FATAL("CDocInterface::ExportDocuments");
        }
      }
    }
    // Three parallel lists: one index is one file. They are extended together, after the last
    // `continue`, so a skipped document leaves no gap.
    list.object_ids.push_back(id);
    list.version_ids.push_back(WrittenVersion(info));
    list.files.push_back(path);
  }
  return true;
}

// Expects a list that is not empty; the caller checks. True comes back only from a plain export
// that queued read marks or receipts, so copy and e-mail go by `success`.
bool DocExport::WriteExportFiles(const VersionWriteList& list, ExportMode mode, bool* success) {
  const ModeWords words = Words(mode);
  const size_t count = list.files.size();
  const std::string n = std::to_string(count);
  Status(mode == ExportMode::kExport ? "Exporting " + n + " document" + Plural(count) + "..."
         : mode == ExportMode::kCopy
             ? "Writing " + n + " file" + Plural(count) + " to disk for copying..."
             : "Writing " + n + " attachment" + Plural(count) + " to disk...");
  VersionWriteResult result;
  {
    vaulder_gui::WaitCursor wait;
    // The whole list goes into one call, so the outcome below is one for all files.
    result = working_.WriteDocumentToDisk(frame_, list, false);
  }
  if (result.success) {
    Status(mode == ExportMode::kExport ? std::string("Export complete")
           : mode == ExportMode::kCopy ? "File" + Plural(count) + " written to disk for copying"
                                       : "Attachment" + Plural(count) + " written to disk");
    if (success != nullptr) *success = true;
    // Copies and attachments are an intermediate step on the way to the import or the mail program
    // and mark nothing as read.
    if (mode == ExportMode::kExport && Online()) {
      return MarkAndReceipt(frame_, list.object_ids, list.version_ids);
    }
    return false;
  }
  if (result.cancelled) {
    Status(words.aborted);
  } else if (result.content_missing) {
    // Held content can turn out to be missing at write time even though the checks passed; it gets
    // its own message because a download cures it.
    ShowBox(frame_,
            Format("%s failed.\n\nOne or more of the selected documents needs to be downloaded.",
                   words.command),
            true);
    Status(words.failed);
  } else {
    vaulder::WriteLogLine(
        "CDocInterface::ExportDocument - WriteDocumentToDisk returned false - GetLastError = " +
        std::to_string(errno));
    ShowBox(frame_,
            Format("Error: Unable to write document data to file.\n\n%s will not continue.",
                   words.command),
            true);
    Status(words.failed);
  }
  return false;
}

}  // namespace vaulder_app
