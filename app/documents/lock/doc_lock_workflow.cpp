/*
 * Carries out the lock commands on documents: check out, check in, resuming a broken-off upload,
 * undoing a check-out and overriding another user's lock. The menu handlers turn the selection, or
 * the list of locked documents, into ids and pass them to CheckOut, CheckIn, UndoCheckOut or
 * Override, which filter them by lock state, ask the user where a choice is needed and queue
 * actions on the engine. The document state object ties the commands together, since it holds the
 * work files, their checksum lists and the upload records. CheckIn offers its candidates to
 * ResumeUploads first, so that an interrupted upload is continued instead of a second version
 * being started.
 */
#include "app/documents/lock/doc_lock_workflow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_group.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/doc_targets.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_version_metadata.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/file_utilities.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_list.h"
#include "engine/streams/checksum_output_stream.h"
#include "engine/streams/file_constructor_input_stream.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr uint32_t kLock = vaulder_object_info::kLock;
constexpr uint32_t kHeader = vaulder_object_info::kHeader;
constexpr uint32_t kSummary = vaulder_object_info::kVersionSummary;

// "%d document%s" with the s for more than one.
std::string Count(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count > 1 ? "s" : "");
}

std::string Plural(size_t count) { return count > 1 ? "s" : ""; }

// The deletion of documents without a complete version (undo check-out, override).
std::unique_ptr<Action> DeleteAction(int32_t group, const std::vector<uint64_t>& ids) {
  // The group id goes into the action as given and may be 0, because Override hands on its
  // caller's id while UndoCheckOut hands on the id of its own group.
  auto action = std::make_unique<Action>();
  action->type = kActionDeleteObjects;
  action->group_id = group;
  action->object_type = kDocumentObjectType;
  action->object_ids = ids;
  action->progress_text = "Deleting " + Count(ids.size(), "document") + "...";
  action->completion_text = "Document" + Plural(ids.size()) + " deleted";
  return action;
}

QMessageBox::StandardButton Ask(QWidget* parent, const std::string& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons) {
  return vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), icon, buttons);
}

std::string FileNameOnly(const std::string& path) {
  // "/home/work/plan.txt" gives "plan.txt", and a path without a slash comes back whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file exists as far as the system says; a missing file or folder is the "not found" case.
bool Missing(const std::string& path) {
  struct stat status {};
  // Other failures, such as a folder that may not be searched, do not count as missing. The caller
  // then asks the user about the file instead of dropping its work entry.
  return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Opens a work file for reading (shared read, must exist) and gives its size. The open does not
// block: a named pipe put where the file was (an upload resumed at login reads a path stored
// earlier) is refused at once instead of holding the window until someone writes to it.
bool OpenForReading(const std::string& path, int& fd, uint64_t& size) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  // Only a regular file passes. Once that is known the non-blocking flag is taken off again, with
  // the other status flags kept, so the upload reads through an ordinary blocking descriptor. A
  // failure in any of the three steps closes the descriptor and sets it to -1, so the caller has
  // nothing to release after a false return.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    fd = -1;
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The size is taken from the open descriptor and not from the path, so it belongs to the same
  // file that will be read even if the path is replaced in between.
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

uint32_t ChunkSize(const COptions* options) {
  const int32_t kb = options != nullptr ? options->UploadChunkKB : 256;
  // The option is held between 16 KB and 16 MB: 5 becomes 16 and gives 16384 bytes, 256 gives
  // 262144, and 20000 becomes 16384 and gives 16777216. The upper bound also keeps the product
  // well inside 32 bits.
  return static_cast<uint32_t>(std::clamp(kb, 16, 16 * 1024)) * 1024u;
}

// A file source over the open file for the document's version, with the work entry's checksum
// list rewritten while it is read when `checksums` is given. The stream owns the descriptor.
std::unique_ptr<ConstructorInputStream> FileSource(const COptions* options, uint64_t id,
                                                   uint32_t version, const std::string& path,
                                                   int fd, std::vector<uint32_t>* checksums) {
  auto outputs = std::make_unique<OutputStreamArray>();
  // The checksum stream writes into the caller's list, which belongs to the document state. That
  // list has to stay in place for as long as the source is being read.
  if (checksums != nullptr) outputs->Add(new ChecksumOutputStream(*checksums));
  vaulder::stream_identity identity;
  identity.object_id = id;
  identity.version_id = version;
  return std::make_unique<FileConstructorInputStream>(ChunkSize(options), identity,
                                                      std::move(outputs), path, fd, false);
}

// The share list has two or more members who are not being removed.
bool IsShared(vaulder_object_info& info) {
  // Entries marked as removed still stand in the list, so its length would say too much: three
  // entries with one marked give 2 and count as shared, two entries with one marked give 1 and do
  // not.
  int active = 0;
  for (const auto& entry : info.get_share_list().get_entries()) {
    if (entry != nullptr &&
        (entry->get_permissions() & vaulder_object_share_list::kRemovedMark) == 0) {
      ++active;
    }
  }
  return active >= 2;
}

}  // namespace

// Gives the size that a resume file must have. The caller has to have loaded the versions into
// info; with none there the result is the largest 64-bit value, which no real file size equals, so
// the comparison in ResumeUploads fails.
uint64_t DocLockWorkflow::NewestVersionSize(uint64_t id, vaulder_object_info& info) {
  auto& versions = info.get_versions();
  if (versions.GetSize() == 0) return UINT64_MAX;
  const vaulder_object_version_info* newest = versions[versions.GetUpperBound()];
  // The size the check-in wrote into the version's metadata; a version whose metadata this
  // client cannot read gives the size the summary records.
  vaulder_object_info with_metadata;
  // The metadata is fetched into a second record because the caller's info was loaded without it.
  // If the fetch fails, the list is empty or the metadata is of another type, control falls
  // through to the size in the caller's record.
  if (objects_.get_object_info(
          id, vaulder_object_info::kVersions | vaulder_object_info::kVersionMetadata,
          with_metadata)) {
    auto& described = with_metadata.get_versions();
    if (described.GetSize() > 0) {
      const vaulder_object_version_info* last = described[described.GetUpperBound()];
      const auto* metadata =
          dynamic_cast<const VaulderDocumentVersionMetadata*>(last->metadata_object.get());
      if (metadata != nullptr) return static_cast<uint64_t>(metadata->FileSize);
    }
  }
  return newest->size;
}

// ---- Shared pieces ---------------------------------------------------------------------------

bool DocLockWorkflow::Targets(const char* question, std::vector<uint64_t>& out) {
  return GetTargetDocuments(parent_, filters_, list_, docs_.GetCurrentFilter(), question, out);
}

void DocLockWorkflow::Inform(const std::string& text) {
  Ask(parent_, text, QMessageBox::Information, QMessageBox::Ok);
}

// The header must have been requested when info was loaded. Without one, or with a header of
// another type, the name is an empty string and not an error.
std::string DocLockWorkflow::NameOf(vaulder_object_info& info) {
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  return header != nullptr ? header->GetLeadingString() : std::string();
}

// Tries the work file until it opens or the user decides what to do. The dialog type is the only
// difference between check-in and undo, which is why it is a template parameter. OK means try
// again, No leaves this document out, and Cancel or -2 ends the whole command; an answer outside
// these is fatal.
template <class ProblemDialog>
DocLockWorkflow::FileTest DocLockWorkflow::TestWorkFile(const std::string& file) {
  for (;;) {
    // Exclusive access is asked for so that a file still open in another program is noticed before
    // its contents are compared, uploaded or deleted.
    if (files_.CanOpenFile(DocumentFileAccess::kExclusive, file)) return FileTest::kOpen;
    // This is tested again in each round, since the file may be deleted or moved while the dialog
    // is showing.
    if (Missing(file)) return FileTest::kMissing;
    ProblemDialog dialog(parent_, file);
    const int answer = host_.RunPrompt(dialog);
    if (answer == kPromptOk) continue;
    if (answer == kPromptNo) return FileTest::kSkip;
    if (answer == kPromptCancel || answer == -2) return FileTest::kCancel;
    VAULDER_FATAL("CDocInterface::TestWorkFile");
  }
}

// ---- Check out -------------------------------------------------------------------------------

bool DocLockWorkflow::OnCheckOut(int32_t group_id) {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  if (!Targets("Do you wish to check out all sub-folders as well?", ids)) return false;
  // Counts the documents that cannot be locked, to choose between three courses: with 5 documents
  // and 5 refused the command stops, with 2 refused the user is asked whether to go on with the
  // other 3, and with none refused it goes straight on. A document whose state cannot be read is
  // not counted as refused.
  size_t refused = 0;
  for (const uint64_t id : ids) {
    bool may = false;
    if (!objects_.current_user_may_lock_object(id, may)) continue;
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kLock, false)) continue;
    if (!may || info.get_is_locked_remotely()) ++refused;
  }
  if (refused == ids.size()) {
    Ask(parent_,
        "You cannot check out any of the selected documents because either\nyou do not have "
        "sufficient permissions or because they are\ncurrently locked by other users.\n\n",
        QMessageBox::Warning, QMessageBox::Ok);
    return false;
  }
  if (refused > 0) {
    const std::string text =
        "You cannot check out " + std::to_string(refused) +
        " of the selected documents.\nThis is because either you do not have sufficient "
        "permissions,\nor because they are currently locked by other users.\n\nDo you wish to "
        "continue without these documents?";
    if (Ask(parent_, text, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok) {
      return false;
    }
    // The rights and locks are read again because they may have changed while the question was
    // open. The loop runs backwards so that erasing an entry does not move those still to be
    // visited.
    for (size_t i = ids.size(); i-- > 0;) {
      bool may = false;
      if (!objects_.current_user_may_lock_object(ids[i], may)) continue;
      vaulder_object_info info;
      if (!docs_.GetObjectInfo(info, ids[i], kLock, false)) continue;
      if (!may || info.get_is_locked_remotely()) ids.erase(ids.begin() + static_cast<long>(i));
    }
  }
  return CheckOut(ids, group_id);
}

// Queues one lock action for all the documents. It is stricter than OnCheckOut: a single document
// that may not be locked, or that is locked by someone else, stops the whole request with a
// message, so callers wanting a partial check-out must filter the list first.
bool DocLockWorkflow::CheckOut(const std::vector<uint64_t>& given, int32_t group_id) {
  std::vector<uint64_t> ids = given;
  if (ids.empty()) return false;
  for (size_t i = ids.size(); i-- > 0;) {
    bool may = false;
    if (!objects_.current_user_may_lock_object(ids[i], may)) continue;
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, ids[i], kLock, false)) continue;
    if (!may) {
      Ask(parent_,
          "In order to check out a document, you must have at least lock permission (Author "
          "access).\n\nPlease try again, selecting only documents for which you have the "
          "required access.",
          QMessageBox::Warning, QMessageBox::Ok);
      return false;
    }
    if (info.get_is_locked_remotely()) {
      Ask(parent_,
          "In order to complete this action, you must be able to obtain locks on all of the "
          "selected documents.\n\nCurrently one or more of the selected documents is checked "
          "out by someone else.\n\nPlease try again when the documents are unlocked.",
          QMessageBox::Warning, QMessageBox::Ok);
      return false;
    }
    // Locks held elsewhere have been turned away above, so a document that is still marked as
    // locked needs no new lock and is dropped. If that empties the list, the method returns false
    // without a message.
    if (info.get_is_locked()) ids.erase(ids.begin() + static_cast<long>(i));
  }
  if (ids.empty()) return false;
  DocActionGroup group(actions_, group_id);
  auto action = std::make_unique<Action>();
  action->InitLockObjects(group.id(), kDocumentObjectType, ids);
  action->progress_text = "Locking " + Count(ids.size(), "document") + "...";
  action->completion_text = "Check-out complete";
  return group.Finish(actions_.EnqueueAction(std::move(action), true));
}

// ---- Check in --------------------------------------------------------------------------------

void DocLockWorkflow::FilterLockedByMe(const std::vector<uint64_t>& ids,
                                       std::vector<uint64_t>& out) {
  // The result is emptied before the connection is tested, so while closing, offline or outside an
  // online session the caller gets an empty list and CheckIn answers with its message that nothing
  // can be checked in.
  out.clear();
  if (central_.IsClosing() || central_.GetConnectionState() != kDocOnline ||
      !session_.is_online_session()) {
    return;
  }
  docs_.SelectCheckInDocuments(ids, out, true, false);
}

bool DocLockWorkflow::OnCheckIn(int32_t group_id) {
  // The key is read before Targets can put its question about sub-folders, because the user may
  // have let go of Shift by the time that is answered.
  const bool shift = host_.IsShiftHeld();
  std::vector<uint64_t> ids;
  if (!Targets("Do you wish to check in all sub-folders as well?", ids)) return false;
  return CheckIn(ids, shift, group_id);
}

bool DocLockWorkflow::OnCheckInAll(int32_t group_id) {
  const bool shift = host_.IsShiftHeld();
  std::vector<uint64_t> ids;
  docs_.GetLockedDocumentIDs(ids);
  if (ids.empty()) return false;
  return CheckIn(ids, shift, group_id);
}

// The sorting of a check-in's documents: changed files are checked in, the others only
// unlocked; what the options dialog is told about the changed ones.
struct DocLockWorkflow::CheckInPlan {
  // Documents whose work file could be opened and has yet to be compared. FindChangedWorkFiles
  // divides them between check_in and unlock.
  std::vector<uint64_t> to_check;
  // Documents that get no new version and only lose their lock. SortCheckInCandidates puts in
  // those without a work file, and FindChangedWorkFiles adds the unchanged ones.
  std::vector<uint64_t> unlock;
  // The documents left after sorting, whether or not they have a work file. Its size chooses
  // between the singular and plural wording of the unlock question.
  std::vector<uint64_t> kept;
  std::vector<uint64_t> check_in;
  // Runs parallel to check_in: entry i says whether document i may be sent as a difference from
  // its current version. An entry must be added to both lists together, because QueueCheckIns
  // indexes them with the same i.
  std::vector<bool> delta_candidate;
  bool shared = false;
  // The two flags are not opposites. A shared document with automatic notification and an unshared
  // one in the same check-in set both, and the dialog is told so.
  bool automatic_on = false;
  bool automatic_off = false;
};

// Sorts the documents, asks for options and then queues an unlock action for the unchanged ones
// and a create and upload pair for each changed one. The order matters: the options dialog needs
// the result of the change check, and the questions come before the first action is queued, so
// Cancel in them leaves the engine's queue as it was.
bool DocLockWorkflow::CheckIn(const std::vector<uint64_t>& given, bool shift, int32_t group_id) {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> candidates;
  FilterLockedByMe(given, candidates);
  if (candidates.empty()) {
    Inform("These documents cannot be checked in (probably because they are not locked by you).");
    return false;
  }
  DocActionGroup group(actions_, group_id);
  CheckInPlan plan;
  if (!SortCheckInCandidates(candidates, plan)) return false;
  if (!FindChangedWorkFiles(plan)) return false;

  // The options: the dialog with Shift held or the user option on, else the defaults.
  const COptions* user_options = central_.GetUserOptions();
  // Without user options the dialog appears only when Shift is held.
  const bool show_options = user_options != nullptr && user_options->ShowCheckInOptions;
  CheckInOptions options;
  if (!plan.check_in.empty() && (shift || show_options) &&
      !AskCheckInOptions(plan, show_options, options)) {
    return false;
  }

  // Unchanged work files go at once when asked; kept locked, they are not unlocked.
  if (options.secure_delete) WipeWorkFiles(plan.unlock);
  // From here an empty unlock list together with an empty check_in list means that there is
  // nothing to do. The options were only asked for if some file had changed, so with no changed
  // file they still hold their defaults.
  if (options.keep_locked) plan.unlock.clear();

  if (plan.check_in.empty()) {
    if (plan.unlock.empty()) return false;
    // The question is put only to users who would have seen the options dialog. The others have
    // unchanged documents unlocked without being asked.
    if (shift || show_options) {
      const std::string text =
          plan.kept.size() == 1
              ? "The selected document has not been changed and so will simply be unlocked.\n\n"
                "Do you wish to continue?"
              : "None of the selected documents have been changed and so they will simply be "
                "unlocked.\n\nDo you wish to continue?";
      if (Ask(parent_, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
          QMessageBox::Yes) {
        return false;
      }
    }
  }

  if (!plan.check_in.empty() && options.email != CheckInOptions::kEmailNone) {
    // The second argument is false when everybody is to be notified and true for the narrower
    // choice. An answer of -2 ends the check-in before anything is queued.
    if (host_.SendEmailNotification(plan.check_in, options.email != CheckInOptions::kEmailAll) ==
        -2) {
      return false;
    }
  }

  bool queued = false;
  if (!plan.unlock.empty()) {
    auto action = std::make_unique<Action>();
    action->InitUnlockObjects(group.id(), kDocumentObjectType, plan.unlock);
    action->progress_text = "Unlocking " + Count(plan.unlock.size(), "document") + "...";
    action->completion_text = "Documents unlocked";
    // The call stands to the left of the "or" on purpose. With queued first, a value of true would
    // short-circuit the expression and the action would not be queued at all.
    queued = actions_.EnqueueAction(std::move(action), true) || queued;
  }
  if (!QueueCheckIns(plan, options, group, queued)) return false;
  return group.Finish(queued);
}

// Candidates in reverse: resumed uploads leave, open files are asked about, documents without
// a locked work file are only unlocked. False when the user cancelled.
bool DocLockWorkflow::SortCheckInCandidates(const std::vector<uint64_t>& candidates,
                                            CheckInPlan& plan) {
  // The loop runs from the last candidate to the first and inserts at the front, so the lists keep
  // the order of the candidates: for 5, 7, 9 it visits 9, 7, 5 and still ends with 5, 7, 9.
  CDocState& state = docs_.GetStateObject();
  for (size_t i = candidates.size(); i-- > 0;) {
    const uint64_t id = candidates[i];
    bool cancelled = false;
    // Each document is offered alone and with group 0, so a resumed upload is not tied to the
    // group of this check-in. True means that the upload was taken up again and the document is
    // done with here. False has two meanings, which the cancelled flag tells apart: nothing to
    // resume, or stopped by the user or by an error.
    if (ResumeUploads({id}, cancelled, 0)) continue;
    if (cancelled) return false;
    std::string file;
    if (!docs_.IsOpenForEditing(id, &file)) {
      plan.unlock.insert(plan.unlock.begin(), id);
      plan.kept.insert(plan.kept.begin(), id);
      continue;
    }
    // A document that is open for editing must have a work file name; an empty one means that the
    // state is inconsistent.
    if (file.empty()) VAULDER_FATAL("CDocInterface::CheckIn");
    switch (TestWorkFile<CheckInProblemDialog>(file)) {
      case FileTest::kOpen:
        plan.to_check.insert(plan.to_check.begin(), id);
        plan.kept.insert(plan.kept.begin(), id);
        break;
      case FileTest::kMissing:
        Ask(parent_,
            "The following file was not found on disk:\n\n" + file +
                "\n\nThis document cannot be checked in.",
            QMessageBox::Warning, QMessageBox::Ok);
        // The entry is dropped because the file it names is gone, and the refresh makes the list
        // show this. The document enters none of the plan's lists, so it keeps its lock.
        state.RemoveWork(id);
        docs_.RefreshDocument(id, false);
        break;
      case FileTest::kSkip:
        break;
      case FileTest::kCancel:
        return false;
    }
  }
  return true;
}

// The change check; changed documents are checked in, the others only unlocked. False when the
// check was cancelled.
bool DocLockWorkflow::FindChangedWorkFiles(CheckInPlan& plan) {
  if (plan.to_check.empty()) return true;
  std::vector<bool> changed;
  std::vector<bool> delta;
  bool cancelled = false;
  // The results are indexed like to_check: changed[i] belongs to to_check[i]. The last argument
  // also asks which files are suited to being sent as a difference.
  docs_.GetStateObject().IsWorkFilesChanged(plan.to_check, checker_, changed, cancelled, &delta);
  if (cancelled) return false;
  for (size_t i = 0; i < plan.to_check.size(); ++i) {
    const uint64_t id = plan.to_check[i];
    if (!changed[i]) {
      plan.unlock.push_back(id);
      continue;
    }
    plan.check_in.push_back(id);
    plan.delta_candidate.push_back(i < delta.size() && delta[i]);
    vaulder_object_info info;
    // These details only serve the options dialog. A document for which they cannot be read stays
    // in check_in and merely adds nothing to the flags.
    if (!docs_.GetObjectInfo(info, id, vaulder_object_info::kShareList | kHeader, false)) {
      continue;
    }
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    if (IsShared(info)) {
      plan.shared = true;
      if (header != nullptr && header->AutomaticEmailNotification) {
        plan.automatic_on = true;
      } else {
        plan.automatic_off = true;
      }
    } else {
      plan.automatic_off = true;
    }
  }
  return true;
}

// The options dialog; a changed "only with Shift" choice is kept in the user's options. False
// when the dialog was cancelled.
bool DocLockWorkflow::AskCheckInOptions(const CheckInPlan& plan, bool show_options,
                                        CheckInOptions& options) {
  const COptions* user_options = central_.GetUserOptions();
  CheckInOptionsRequest request;
  request.plural = plan.check_in.size() > 1;
  // The dialog's box says the reverse of the stored option: ShowCheckInOptions true is shown as
  // "only with Shift" false, and the answer is turned round again before it is saved.
  request.only_with_shift = !show_options;
  request.shared = plan.shared;
  request.some_automatic_on = plan.automatic_on;
  request.some_automatic_off = plan.automatic_off;
  if (host_.ShowCheckInOptions(request, options) != 1) return false;
  if (options.only_with_shift != request.only_with_shift && user_options != nullptr) {
    // The user's options are read-only here, so the change is made in a copy and handed to the
    // host to store.
    COptions changed(*user_options);
    changed.ShowCheckInOptions = !options.only_with_shift;
    host_.UpdateUserOptions(changed);
  }
  return true;
}

void DocLockWorkflow::WipeWorkFiles(const std::vector<uint64_t>& ids) {
  CDocState& state = docs_.GetStateObject();
  std::vector<uint64_t> wiped;
  std::vector<std::string> files;
  // The names are gathered before the work entries are removed, since the entry is where the name
  // comes from. Documents without a work file are passed over, and the two lists stay parallel.
  for (const uint64_t id : ids) {
    std::string file;
    if (!state.GetWorkFilename(id, file)) continue;
    wiped.push_back(id);
    files.push_back(file);
  }
  if (!wiped.empty()) {
    state.RemoveWorks(wiped);
    files_.SecureDeleteFiles(files, false);
  }
}

// A version and its upload for each changed document. False when a work file could not be
// opened: the group is dropped and nothing more is queued.
bool DocLockWorkflow::QueueCheckIns(const CheckInPlan& plan, const CheckInOptions& options,
                                    DocActionGroup& group, bool& queued) {
  CDocState& state = docs_.GetStateObject();
  const COptions* user_options = central_.GetUserOptions();
  const std::vector<uint64_t>& check_in = plan.check_in;
  for (size_t i = 0; i < check_in.size(); ++i) {
    const uint64_t id = check_in[i];
    vaulder_object_info info;
    // The state is read afresh because dialogs may have been open since the sorting. The document
    // must still be locked here, without an unfinished version, and its current version must be
    // the last complete one: with current 5 and last complete 4, someone has started version 5 and
    // the document is passed over.
    if (!docs_.GetObjectInfo(info, id, kLock | kSummary, false)) continue;
    // Another member may have overridden the lock and started a version while the options or
    // e-mail dialogs were open: that document is passed over, its work file kept. When the
    // override's notice was handled meanwhile, the work entry and its file are gone: the
    // message names the document and promises no file.
    if (!info.get_is_locked_locally() || info.get_has_incomplete_version() ||
        info.get_current_version_id() != info.get_last_complete_version_id()) {
      static constexpr char kPassedOver[] =
          "The following document can no longer be checked in because its lock was "
          "overridden or a newer version was started by another user";
      std::string file;
      if (state.GetWorkFilename(id, file)) {
        Ask(parent_, std::string(kPassedOver) + "; its work file is kept:\n\n" + file,
            QMessageBox::Warning, QMessageBox::Ok);
      } else {
        Ask(parent_, std::string(kPassedOver) + ":\n\n" + responses_.GetDocumentName(id),
            QMessageBox::Warning, QMessageBox::Ok);
      }
      continue;
    }
    std::string file;
    if (!state.GetWorkFilename(id, file)) VAULDER_FATAL("CDocInterface::CheckIn");
    int fd = -1;
    uint64_t size = 0;
    // On success the descriptor is held by this method until FileSource takes it over further
    // down. No early return may be added between the two without closing it.
    if (!OpenForReading(file, fd, size)) {
      Ask(parent_, "The following file could not be opened for checking in:\n\n" + file,
          QMessageBox::Warning, QMessageBox::Ok);
      group.Drop();
      return false;
    }
    const uint32_t current = info.get_current_version_id();
    auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
    metadata->SetDescription(options.description);
    metadata->ReadReceiptRequested = options.read_receipt ? 1 : 0;
    metadata->FileSize = static_cast<int64_t>(size);

    const std::string shown = FileNameOnly(file);
    auto create = std::make_unique<Action>();
    // The base version is the current one when the file may be sent as a difference, and 0
    // otherwise: with current version 4, a candidate passes 4 and any other document passes 0.
    create->InitCreateVersion(group.id(), kDocumentObjectType, id,
                              static_cast<int64_t>(info.get_timestamp()), 1,
                              plan.delta_candidate[i] ? static_cast<int32_t>(current) : 0,
                              std::move(metadata), nullptr, true);
    create->file_path = file;
    create->keep_locked = options.keep_locked;
    create->secure_delete_source = options.secure_delete;
    create->second_upload = options.spare_option;
    // For the second of three documents this reads "Beginning document check-in (2 of 3):
    // plan.txt...".
    create->progress_text = "Beginning document check-in (" + std::to_string(i + 1) + " of " +
                            std::to_string(check_in.size()) + "): " + shown + "...";

    auto upload = std::make_unique<Action>();
    // The version to be filled is made by the create action queued just ahead, so 0 is passed here
    // where ResumeUploads passes the current version id. The source also refreshes the work
    // entry's checksum list as it reads.
    upload->InitUploadVersion(
        group.id(), kDocumentObjectType, id, 0, false,
        FileSource(user_options, id, current, file, fd, &state.GetWorkChecksum(id)), file,
        options.keep_locked, options.secure_delete, options.spare_option, true);
    upload->completion_text = "Document check-in complete: " + shown;
    // The create action must enter the queue before its upload, which has no version to write to
    // until then.
    queued = actions_.EnqueueAction(std::move(create), true) || queued;
    queued = actions_.EnqueueAction(std::move(upload), true) || queued;
  }
  return true;
}

// ---- Upload resume ---------------------------------------------------------------------------

bool DocLockWorkflow::ResumeUploads(const std::vector<uint64_t>& given, bool& cancelled,
                                    int32_t group_id) {
  // Callers rely on this flag to read a false result: still false means that no upload was
  // waiting, true means that the resume was broken off.
  cancelled = false;
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids = given;
  if (ids.empty()) return false;
  CDocState& state = docs_.GetStateObject();
  // Keeps only documents that are locked here, have an unfinished version and are not uploading at
  // this moment. One that fails the test without being in transfer also loses its stored upload
  // record, since there is nothing left for the record to resume.
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kLock | kSummary, false)) {
      ids.erase(ids.begin() + static_cast<long>(i));
      continue;
    }
    if (info.get_is_locked_locally() && info.get_has_incomplete_version() &&
        !info.get_is_uploading()) {
      continue;
    }
    if (!info.get_is_uploading() && state.HasUpload(id)) state.RemoveUpload(id);
    ids.erase(ids.begin() + static_cast<long>(i));
  }
  if (ids.empty()) return false;

  DocActionGroup group(actions_, group_id);
  // The common way out when the user stops: it marks the run as cancelled, drops the group and
  // gives the false that the method returns.
  const auto fail = [&] {
    cancelled = true;
    group.Drop();
    return false;
  };
  const COptions* user_options = central_.GetUserOptions();
  bool queued = false;
  for (size_t position = 0; position < ids.size(); ++position) {
    const uint64_t id = ids[position];
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kHeader | kSummary | vaulder_object_info::kVersions,
                             false)) {
      continue;
    }
    const std::string name = NameOf(info);
    int32_t version = 0;
    std::string file;
    bool keep_locked = false;
    bool secure_delete = false;
    bool spare = false;
    bool active = false;
    uint64_t iterator = 0;
    uint64_t backup = 0;
    uint64_t copy_job = 0;
    bool choose = true;
    // When the stored file is missing only the path is asked for again. The other values read
    // here, such as keep_locked and copy_job, stay as stored and go into the new upload. Without a
    // stored record they keep their false and 0 defaults.
    if (state.GetUploadInfo(id, version, file, keep_locked, secure_delete, spare, active, iterator,
                            backup, copy_job)) {
      if (vaulder::FileExists(file)) {
        choose = false;
      } else {
        Ask(parent_,
            "The file from which this document was originally uploading is not in its original "
            "location:\n\n" +
                name,
            QMessageBox::Warning, QMessageBox::Ok);
      }
    }
    if (choose) {
      std::string chosen;
      const bool picked =
          host_.ChooseResumeFile("Select the resume file for: " + name, name, chosen);
      // The session may have ended while the file dialog was open, so it is tested again before
      // the chosen file is used.
      if (!picked || !docs_.IsSessionUsable()) return fail();
      file = chosen;
    }
    bool held_cancel = false;
    const std::string reason = "It must be closed in order to resume uploading it.";
    // There are three outcomes when the file cannot be opened: Cancel ends the whole run, a file
    // that exists but stays in use leaves out this document alone, and a missing file goes on to
    // the open below, which fails, reports it and ends the run.
    if (!responses_.CanOpenFile(DocumentFileAccess::kRead, file, &reason, &held_cancel)) {
      if (held_cancel) return fail();
      if (!Missing(file)) continue;
    }
    int fd = -1;
    uint64_t size = 0;
    if (!OpenForReading(file, fd, size)) {
      cancelled = true;
      Ask(parent_, "The following file could not be opened for resuming:\n\n" + file,
          QMessageBox::Warning, QMessageBox::Ok);
      group.Drop();
      return false;
    }
    // Without a copy job the file is uploaded from here, so it must be as long as the file the
    // version was begun with; otherwise parts of two different files would end up in one version.
    // Equal length does not prove equal content. The descriptor is closed by hand because no
    // stream owns it yet.
    if (copy_job == 0) {
      const uint64_t recorded = NewestVersionSize(id, info);
      if (size != recorded) {
        ::close(fd);
        cancelled = true;
        Ask(parent_, "File size does not match size of original file.", QMessageBox::Warning,
            QMessageBox::Ok);
        group.Drop();
        return false;
      }
    }
    const uint32_t current = info.get_current_version_id();
    // A document may have an upload to resume without a work entry. The source then gets a null
    // list and records no checksums.
    std::vector<uint32_t>* checksums = state.HasWork(id) ? &state.GetWorkChecksum(id) : nullptr;
    auto upload = std::make_unique<Action>();
    upload->InitUploadVersion(group.id(), kDocumentObjectType, id, current, copy_job != 0,
                              FileSource(user_options, id, current, file, fd, checksums), file,
                              keep_locked, secure_delete, spare, false);
    upload->file_iterator_id = iterator;
    upload->backup_marker = backup;
    upload->copy_job_id = copy_job;
    // The opening bracket is in the texts below, so the second of three uploads reads "Beginning
    // document upload (2 of 3): name...".
    const std::string place =
        std::to_string(position + 1) + " of " + std::to_string(ids.size()) + "): " + name;
    upload->progress_text = "Beginning document upload (" + place + "...";
    upload->completion_text = "Document upload complete: " + name;
    if (info.get_is_unsynchronized()) {
      auto download = std::make_unique<Action>();
      download->InitDownloadVersions(group.id(), kDocumentObjectType, id, false);
      download->progress_text = "Beginning document download (" + place + "...";
      download->completion_text = "Download complete: " + responses_.GetDocumentName(id);
      // For an unsynchronized document the upload is not queued itself but hung on the download as
      // a follow-up, so that it comes after it. The upload has been moved away after this line and
      // must not be used again.
      download->follow_ups.push_back(std::move(upload));
      queued = actions_.EnqueueAction(std::move(download), true) || queued;
    } else {
      queued = actions_.EnqueueAction(std::move(upload), true) || queued;
    }
    // Stores the path and settings actually used, so that another interruption can be resumed from
    // the same file, including one the user has just chosen.
    state.SetUploadInfo(id, static_cast<int32_t>(current), file, keep_locked, secure_delete, spare,
                        iterator, backup, copy_job);
  }
  return group.Finish(queued);
}

// ---- Undo check out --------------------------------------------------------------------------

bool DocLockWorkflow::OnUndoCheckOut(int32_t group_id) {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  if (!Targets("Do you wish to undo check-out for all sub-folders as well?", ids)) return false;
  return UndoCheckOut(ids, group_id);
}

bool DocLockWorkflow::OnUndoCheckOutAll(int32_t group_id) {
  std::vector<uint64_t> ids;
  docs_.GetLockedDocumentIDs(ids);
  if (ids.empty()) return false;
  return UndoCheckOut(ids, group_id);
}

// Sorts the documents into three courses: unlock at once, compare the work file first, or delete
// because no complete version would remain. Work files are discarded only after the last question
// has been answered, so Cancel at a later document does not cost the user the changes in an
// earlier one.
bool DocLockWorkflow::UndoCheckOut(const std::vector<uint64_t>& given, int32_t group_id) {
  vaulder_gui::WaitCursor wait;
  const std::vector<uint64_t> ids = given;
  if (ids.empty()) return false;
  DocActionGroup group(actions_, group_id);
  CDocState& state = docs_.GetStateObject();
  const bool several = ids.size() > 1;
  std::vector<uint64_t> to_check;
  std::vector<uint64_t> unlock;
  std::vector<uint64_t> to_delete;
  bool yes_to_all = false;
  bool no_to_all = false;
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kLock | kHeader | kSummary, false)) continue;
    if (!info.get_is_locked_locally()) continue;
    // Without an unfinished version the only thing that can be lost is the work file. With no work
    // file open there is nothing to ask and the document is simply unlocked.
    if (!info.get_has_incomplete_version()) {
      std::string file;
      if (!docs_.IsOpenForEditing(id, &file)) {
        unlock.push_back(id);
        continue;
      }
      if (file.empty()) VAULDER_FATAL("CDocInterface::UndoCheckOut");
      switch (TestWorkFile<UndoCheckOutProblemDialog>(file)) {
        case FileTest::kOpen:
          to_check.push_back(id);
          break;
        case FileTest::kMissing:
          Ask(parent_,
              "The following file was not found on disk:\n\n" + file +
                  "\n\nThe document will be unlocked, but the file will not be securely "
                  "deleted.",
              QMessageBox::Warning, QMessageBox::Ok);
          // Unlike in check-in, a missing file does not stop the document here: the entry goes,
          // and the document is unlocked all the same.
          state.RemoveWork(id);
          docs_.RefreshDocument(id, false);
          unlock.push_back(id);
          break;
        case FileTest::kSkip:
          break;
        case FileTest::kCancel:
          return false;
      }
      continue;
    }
    // "No to all" covers only documents with an unfinished version. Those without one have been
    // dealt with above and are still unlocked.
    if (no_to_all) continue;
    if (!yes_to_all) {
      UndoCheckOutIncompleteVersionDialog dialog(parent_, NameOf(info), several);
      const int answer = host_.RunPrompt(dialog);
      if (answer == kPromptYesToAll) {
        yes_to_all = true;
      } else if (answer == kPromptExportNo) {
        continue;
      } else if (answer == kPromptNoToAll) {
        no_to_all = true;
        continue;
      } else if (answer == kPromptCancel || answer == -2) {
        return false;
      } else if (answer != kPromptOk) {
        VAULDER_FATAL("CDocInterface::UndoCheckOut");
      }
    }
    // Giving up the unfinished version leaves the last complete one in place, if there is one. An
    // id of 0 means that none was ever completed, so the document would be empty and is deleted
    // instead.
    if (info.get_last_complete_version_id() != 0) {
      unlock.push_back(id);
    } else {
      to_delete.push_back(id);
    }
  }

  std::vector<uint64_t> discarded;
  std::vector<std::string> discarded_files;
  if (!to_check.empty()) {
    std::vector<bool> changed;
    bool cancelled = false;
    state.IsWorkFilesChanged(to_check, checker_, changed, cancelled, nullptr);
    if (cancelled) return false;
    bool changed_yes_to_all = false;
    for (size_t i = 0; i < to_check.size(); ++i) {
      const uint64_t id = to_check[i];
      std::string file;
      if (!state.GetWorkFilename(id, file)) VAULDER_FATAL("CDocInterface::UndoCheckOut");
      // After "Yes to all" the question is skipped but the file still counts as changed, so it is
      // discarded below like the others. "No" leaves the document locked with its work file
      // untouched.
      if (changed[i] && !changed_yes_to_all) {
        UndoCheckOutChangedFileDialog dialog(parent_, file, several);
        const int answer = host_.RunPrompt(dialog);
        if (answer == kPromptYesToAll) {
          changed_yes_to_all = true;
        } else if (answer == kPromptNo) {
          continue;
        } else if (answer == kPromptCancel || answer == -2) {
          return false;
        } else if (answer != kPromptOk) {
          VAULDER_FATAL("CDocInterface::UndoCheckOut");
        }
      }
      if (changed[i]) {
        discarded.push_back(id);
        discarded_files.push_back(file);
      }
      unlock.push_back(id);
    }
    if (!discarded.empty()) {
      // The names were collected in the loop above, so the entries can go first and the files
      // after them.
      state.RemoveWorks(discarded);
      files_.SecureDeleteFiles(discarded_files, false);
    }
  }

  if (unlock.empty() && to_delete.empty()) {
    Inform(
        "You cannot undo check out for any of these documents (probably because they are not "
        "locked by you).");
    return false;
  }
  bool queued = false;
  if (!unlock.empty()) {
    auto action = std::make_unique<Action>();
    action->InitUnlockObjects(group.id(), kDocumentObjectType, unlock);
    action->progress_text = "Unlocking " + Count(unlock.size(), "document") + "...";
    action->completion_text = "Document" + Plural(unlock.size()) + " unlocked";
    // Tells the unlock action which documents had their changed work files discarded; unchanged
    // ones are not listed.
    for (const uint64_t id : discarded) {
      if (std::find(to_delete.begin(), to_delete.end(), id) == to_delete.end()) {
        action->work_with_ids.push_back(id);
      }
    }
    queued = actions_.EnqueueAction(std::move(action), true) || queued;
  }
  if (!to_delete.empty()) {
    queued = actions_.EnqueueAction(DeleteAction(group.id(), to_delete), true) || queued;
  }
  return group.Finish(queued);
}

// ---- Override --------------------------------------------------------------------------------

bool DocLockWorkflow::OnOverrideCheckOut(int32_t group_id) {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids;
  if (!Targets("Do you wish to override locks in all sub-folders as well?", ids)) return false;
  return Override(ids, group_id);
}

// Works in two passes. The first asks, for each document locked elsewhere, whether to break the
// lock; the second asks again about those without a complete version, because for them unlocking
// means deletion. Nothing is queued until both are through, so Cancel in either leaves the locks
// as they were.
bool DocLockWorkflow::Override(const std::vector<uint64_t>& given, int32_t group_id) {
  if (host_.IsLockedOut()) return false;
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> ids = given;
  if (ids.empty()) return false;
  // Taken before the list shrinks, so the dialogs keep offering an answer for all of them even
  // when only one document is left to ask about.
  const bool several = ids.size() > 1;
  bool yes_to_all = false;
  const char* none = "You cannot override the lock on any of these documents.";
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    vaulder_object_info info;
    bool may = false;
    // Starts as false, so a document that fails the tests below, or whose state cannot be read, is
    // dropped without a question.
    bool keep = false;
    if (docs_.GetObjectInfo(info, id, kLock | kHeader, false) &&
        objects_.current_user_may_override_lock(id, may) && info.get_is_locked() &&
        !info.get_is_locked_locally() && (may || info.get_is_locked_remotely())) {
      keep = true;
      if (!yes_to_all) {
        OverrideLockConfirmDialog dialog(parent_, info.get_lock_username(), NameOf(info), several);
        const int answer = host_.RunPrompt(dialog);
        if (answer == kPromptYesToAll) {
          yes_to_all = true;
        } else if (answer == kPromptNo) {
          keep = false;
        } else if (answer == kPromptCancel || answer == -2) {
          return false;
        } else if (answer != kPromptOk) {
          VAULDER_FATAL("CDocInterface::Override");
        }
      }
    }
    // Erasing during a backward walk leaves the positions still to be visited unchanged.
    if (!keep) ids.erase(ids.begin() + static_cast<long>(i));
  }
  if (ids.empty()) {
    Inform(none);
    return false;
  }
  std::vector<uint64_t> unlock;
  std::vector<uint64_t> to_delete;
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kHeader | kSummary, false)) continue;
    if (info.get_last_complete_version_id() != 0) {
      unlock.push_back(id);
      continue;
    }
    const std::string text =
        "Because this document does not have a complete version, it will be deleted if "
        "unlocked:\n\n" +
        NameOf(info) + "\n\nDo you wish to override the lock and delete this document?";
    // Cancel is offered only if several documents are left. With a single one, No already means
    // that nothing is done.
    const auto buttons = ids.size() == 1 ? QMessageBox::Yes | QMessageBox::No
                                         : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = Ask(parent_, text, QMessageBox::Warning, buttons);
    if (answer == QMessageBox::Yes) {
      to_delete.push_back(id);
    } else if (answer != QMessageBox::No) {
      return false;
    }
  }
  if (unlock.empty() && to_delete.empty()) {
    Inform(none);
    return false;
  }
  bool queued = false;
  if (!unlock.empty()) {
    auto action = std::make_unique<Action>();
    action->InitUnlockObjects(group_id, kDocumentObjectType, unlock);
    // The noun carries two words, so three locks give "Overriding 3 document locks...".
    action->progress_text = "Overriding " + Count(unlock.size(), "document lock") + "...";
    action->completion_text = "Documents unlocked";
    queued = actions_.EnqueueAction(std::move(action), true) || queued;
  }
  if (!to_delete.empty()) {
    queued = actions_.EnqueueAction(DeleteAction(group_id, to_delete), true) || queued;
  }
  // Override takes no group of its own: with group 0 its actions carry 0 and it pumps itself.
  if (group_id == 0 && queued) actions_.PostPumpActions();
  return queued;
}

}  // namespace vaulder_app
