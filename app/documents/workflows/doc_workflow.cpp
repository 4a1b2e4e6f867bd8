/*
 * Gathers the questions and checks that run before a document command starts, plus a few
 * file-attribute helpers for work files. A one-document command goes through CheckOneDocument,
 * which either clears it to go on or gives its final result, offering a download on the way. A
 * several-document command first lets CheckAvailability thin out its id list and collect flags,
 * then hands those flags to ConfirmAvailability and ConfirmEditedCopies, which turn them into
 * questions. The functions keep no state of their own; what they need comes in through
 * DocWorkflowParts or the arguments.
 */
#include "app/documents/workflows/doc_workflow.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "app/core/action.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_seams.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/records/document.h"
#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

bool WorkflowOnline(DocWorkflowParts& parts) { return parts.docs.IsSessionReady(true); }

bool WorkflowOffline(DocWorkflowParts& parts) { return parts.docs.IsOfflineConverting(); }

bool WorkflowSessionOpen(DocWorkflowParts& parts) {
  return WorkflowOnline(parts) || WorkflowOffline(parts);
}

// Calling an empty std::function throws, so the callback is tested first; an unset one counts as
// not locked out.
bool WorkflowLockedOut(DocWorkflowParts& parts) { return parts.locked_out && parts.locked_out(); }

void WorkflowWarning(DocWorkflowParts& parts, int32_t kind, QWidget* parent) {
  if (parts.show_warning) parts.show_warning(kind, parent);
}

void ShowBox(QWidget* parent, const std::string& text, bool warning) {
  vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"), QString::fromStdString(text),
                                   warning ? QMessageBox::Warning : QMessageBox::Information,
                                   QMessageBox::Ok);
}

// Any answer other than Yes, whatever ended the box, counts as a refusal.
bool AskYesNo(QWidget* parent, const std::string& text) {
  return vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool AskOkCancel(QWidget* parent, const std::string& text) {
  return vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), QMessageBox::Question,
                                          QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Null covers both a missing header and a header of another type, because dynamic_cast passes a
// null pointer through. The pointer is borrowed from `info`, so the caller must not delete it.
const VaulderDocument* DocumentHeaderOf(vaulder_object_info& info) {
  return dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
}

// With version 5 complete and version 3 held the result is 3; with 5 complete and 7 held it is 5.
// It is 0 as soon as either side is 0, which means there is nothing to write.
uint32_t UsableVersion(vaulder_object_info& info) {
  return std::min(info.get_last_complete_version_id(), info.get_last_synchronized_version_id());
}

namespace {

// Works without a DocWorkflowParts, so that the availability questions, which get only a parent
// and the central object, share the refusal handling with Confirm.
bool Ask(QWidget* parent, DocumentsCentral& central, bool ok_cancel, const std::string& text,
         const char* cancelled) {
  if (ok_cancel ? AskOkCancel(parent, text) : AskYesNo(parent, text)) return true;
  central.SetStatusMessage(cancelled);
  return false;
}

}  // namespace

bool Confirm(DocWorkflowParts& parts, bool ok_cancel, const std::string& text,
             const char* cancelled) {
  return Ask(parts.frame, parts.central, ok_cancel, text, cancelled);
}

bool OfferDownload(DocWorkflowParts& parts, const std::vector<uint64_t>& ids,
                   const char* participle, const char* command, uint64_t size,
                   std::unique_ptr<Action>& follow_up) {
  DownloadAndCommandPromptDialog prompt(parts.frame, ids.size() > 1, participle, command, true,
                                        parts.central.GetUserOptions(), size);
  const int answer = prompt.RunModal();
  // Both accepting answers start the download; they differ only in whether the follow-up goes
  // along. Any other answer leaves `follow_up` untouched with the caller.
  if (answer != kPromptOk && answer != kPromptDownloadOnly) return false;
  // The list lends the action to the download. An entry that is still in it after the call was not
  // taken and is moved back, so the action always has exactly one owner.
  ActionList follow_ups;
  if (answer == kPromptOk && follow_up != nullptr) follow_ups.push_back(std::move(follow_up));
  const bool started =
      parts.downloads.DownloadDocuments(parts.frame, ids, false, false, &follow_ups);
  if (!follow_ups.empty()) follow_up = std::move(follow_ups.front());
  return started;
}

// `follow_up` is taken by value: unless the download takes it over, it is destroyed on return.
// With version 5 complete and 3 held, an online session offers the download and returns whether it
// started, while an offline one asks `offline_question`; with 5 held, both go on without either
// step.
std::optional<bool> CheckOneDocument(DocWorkflowParts& parts, vaulder_object_info& info,
                                     const char* participle, const char* command,
                                     const char* incomplete_question, const char* offline_question,
                                     std::unique_ptr<Action> follow_up) {
  const uint32_t complete = info.get_last_complete_version_id();
  const uint32_t held = info.get_last_synchronized_version_id();
  const bool incomplete = info.get_has_incomplete_version();
  if (WorkflowOnline(parts)) {
    if (incomplete && !AskYesNo(parts.frame, incomplete_question)) return false;
    // Nothing newer to fetch, so the caller goes on with its work at once. Otherwise the command
    // ends here, and its remainder is left to the follow-up action.
    if (held >= complete) return std::nullopt;
    return OfferDownload(parts, {info.get_object_id()}, participle, command,
                         info.get_unsynchronized_versions_size(), follow_up);
  }
  // Neither online nor offline: the command ends without a message.
  if (!WorkflowOffline(parts)) return false;
  if (held == 0) {
    ShowBox(parts.frame,
            "This document has no complete version downloaded.\nPlease connect in online "
            "mode, download, and try again.",
            false);
    return false;
  }
  // At most one question is asked offline. When the held version is behind, `offline_question`
  // stands alone and the upload under way is not mentioned.
  if (held >= complete) {
    if (incomplete && !AskYesNo(parts.frame, incomplete_question)) return false;
  } else if (!AskYesNo(parts.frame, offline_question)) {
    return false;
  }
  return std::nullopt;
}

Availability CheckAvailability(CDocInterface& docs, std::vector<uint64_t>& ids, bool online,
                               bool skip_incomplete_size) {
  Availability found;
  // Walking backwards keeps erase from disturbing indexes still to come: with three ids, erasing
  // index 1 moves only the already visited index 2, and the loop goes on at 0. The test `i-- > 0`
  // also ends cleanly for an empty list, where an unsigned index could not go below zero.
  for (size_t i = ids.size(); i-- > 0;) {
    vaulder_object_info info;
    // A document whose summary cannot be read is dropped silently; no flag is set, so no later
    // question mentions it.
    if (!docs.GetObjectInfo(info, ids[i], kPartsWorkflow, true)) {
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Version 0 stands for none. Online, a complete version is enough because it can still be
    // downloaded; offline, something must already be held as well.
    if (info.get_last_complete_version_id() == 0 ||
        (!online && info.get_last_synchronized_version_id() == 0)) {
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
      found.no_version = true;
      continue;
    }
    if (info.get_has_incomplete_version()) found.incomplete = true;
    if (!(skip_incomplete_size && info.get_has_incomplete_version())) {
      found.total += info.get_unsynchronized_versions_size();
    }
    // The index is still valid here, since each branch that erased an entry has already moved on
    // to the next one.
    if (docs.IsBeingEdited(ids[i])) found.editing = true;
  }
  return found;
}

// The questions run in a fixed order and stop at the first refusal, so a user who declines one is
// not asked the next. Flags that are not set ask nothing, and a pass that found nothing returns
// true without a box.
bool ConfirmAvailability(QWidget* parent, DocumentsCentral& central, const Availability& found,
                         bool online, const AvailabilityWords& words) {
  const std::string some = "One or more of the selected documents ";
  // Equality picks the break for both modes: online with the flag true and offline with it false
  // both break after "new version"; the two mixed cases break after "being uploaded".
  const bool after_version = online == words.online_break_after_version;
  // Appended piece by piece: g++ 12 at -O3 takes the chain of temporaries for a write out of
  // bounds.
  std::string incomplete = some;
  incomplete += "currently has a new version";
  incomplete += after_version ? "\nbeing uploaded to" : " being uploaded\nto";
  incomplete += " the server that is not yet complete.\nThe version you will be ";
  incomplete += words.ing;
  incomplete += " is the last complete version.\n\nDo you wish to continue?";
  if (found.no_version &&
      !Ask(parent, central, true,
           some + "has no complete version " +
               (online ? "uploaded.\nYou cannot " + std::string(words.cannot) + " these documents."
                       : "downloaded or uploaded.\nYou cannot " + std::string(words.cannot) +
                             " these documents at this time.") +
               "\n\nDo you wish to continue without these documents?",
           words.cancelled)) {
    return false;
  }
  // Asked only offline, because online a missing newest version can be downloaded instead of being
  // replaced by an older one.
  if (!online && found.total > 0 &&
      !Ask(parent, central, false,
           some + "does not have its newest version downloaded\nand so that version cannot be " +
               words.participle + ".\n\nDo you wish to instead " + words.verb +
               " the most recent version that you have downloaded?",
           words.cancelled)) {
    return false;
  }
  return !found.incomplete || Ask(parent, central, false, incomplete, words.cancelled);
}

bool ConfirmEditedCopies(QWidget* parent, DocumentsCentral& central, const Availability& found,
                         const AvailabilityWords& words) {
  return !found.editing ||
         Ask(parent, central, false,
             std::string("One or more of the documents you have selected for ") + words.ing +
                 " are currently\non disk for editing. The version of these documents on disk "
                 "will not be " +
                 words.participle + " --\nthe last version committed to the server will be " +
                 words.participle + ".\n\nDo you wish to continue?",
             words.cancelled);
}

bool MarkReadAndSendReceipts(DocWorkflowParts& parts, QWidget* parent,
                             const std::vector<uint64_t>& ids,
                             const std::vector<uint32_t>& versions) {
  // Both requests are made before their results are combined; writing them directly into the `||`
  // would skip the receipts whenever the marking succeeded.
  const bool marked = parts.private_data.MarkAsRead(parent, ids, kReadAll, 0);
  // Without written versions there is nothing to send receipts for, and the marking alone decides
  // the result.
  if (versions.empty()) return marked;
  const std::vector<int32_t> viewed(versions.begin(), versions.end());
  const bool receipted =
      parts.private_data.SendReceipts(parent, parts.receipts, ids, viewed, true, 0, 0);
  return marked || receipted;
}

// Because lstat looks at the entry itself, a link whose target is gone still counts as present.
// False means that the lookup failed, which can also happen for lack of access to a parent folder.
bool PathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Unlike PathExists this follows links and judges the target. Mode 0444 is read-only; 0464 is not,
// since the group may still write. A path that cannot be examined gives false.
bool IsReadOnlyPath(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

void SetWorkFileReadOnly(const std::string& path, bool read_only) {
  if (!vaulder::SetFileReadOnly(path, read_only)) {
    vaulder::WriteLogLine("CDocInterface: read-only state not changed: " + path);
  }
}

void ClearExecuteBits(const std::string& path) {
  struct stat info {};
  // Links and folders are left alone: chmod would follow a link and change its target, and a
  // folder without execute bits could no longer be entered.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if ((info.st_mode & 0111) == 0) return;
  // The mask keeps just the read and write bits, so 0755 becomes 0644; set-user-id, set-group-id
  // and sticky bits go too.
  if (::chmod(path.c_str(), info.st_mode & 0666) != 0) {
    vaulder::WriteLogLine("CDocInterface: execute permission not cleared: " + path);
  }
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  // The kernel tests for the target and renames in one step, so no file can appear at `to` in
  // between, as it could with a separate PathExists check. False covers every failure, not just an
  // existing target, for example a move between two file systems.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace vaulder_app
