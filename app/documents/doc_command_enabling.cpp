// CDocInterface's command enabling: the session gate, the rule of each document command, the
// per-document command masks and the per-document state tests they are made of.
#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/documents/doc_interface.h"
#include "app/records/document_private_data.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"

namespace vaulder_app {

namespace {

// The reference leads into an object `info` holds, so use it only while `info` lives and keeps its
// private data. Missing data, or data of another type, gives a shared default object, which spares
// callers a null test.
const VaulderDocumentPrivateData& PrivateDataOf(vaulder_object_info& info) {
  static const VaulderDocumentPrivateData kNone;
  const auto* data =
      dynamic_cast<const VaulderDocumentPrivateData*>(info.get_private_data_object().get());
  return data != nullptr ? *data : kNone;
}

// Not being downloaded or uploaded, and a complete version exists.
bool IsStable(vaulder_object_info& info) {
  // A last complete version id of 0 means there is none, so a document whose first version is
  // still incomplete isn't stable.
  return !info.get_is_synchronizing() && !info.get_is_uploading() &&
         info.get_last_complete_version_id() != 0;
}

// The central interface may have no office options to give; the default-constructed ones then
// decide, so policy tests need no null check.
const COfficeOptions& OfficeOptionsOf(DocumentsCentral& central) {
  static const COfficeOptions kDefaults;
  const COfficeOptions* options = central.GetOfficeOptions();
  return options != nullptr ? *options : kDefaults;
}

// Same fallback as for the office options, applied to the user's own settings.
const COptions& UserOptionsOf(DocumentsCentral& central) {
  static const COptions kDefaults;
  const COptions* options = central.GetUserOptions();
  return options != nullptr ? *options : kDefaults;
}

// A right the engine could answer and that the user holds.
bool Ask(bool (ObjectsPort::*question)(uint64_t, bool&), ObjectsPort& objects, uint64_t id) {
  // `question` is a pointer to an ObjectsPort member, so one helper serves every right. A query
  // that fails counts as a right not held, whatever it left in `answer`.
  bool answer = false;
  return (objects.*question)(id, answer) && answer;
}

}  // namespace

// Two strengths: without `need_synchronized` an online connection that isn't closing is enough,
// with it the engine session must be ready and online too. Commands are offered on the weaker
// test, while the per-document rules use the stronger one through IsOnline.
bool CDocInterface::IsSessionReady(bool need_synchronized) {
  if (central_.IsClosing() || central_.GetConnectionState() != kDocOnline) return false;
  if (!need_synchronized) return true;
  return session_.is_session_ready() && session_.is_online_session();
}

bool CDocInterface::IsOnline() { return IsSessionReady(true); }

// Decides whether masks must be cut down for offline work. Both the connection and the engine
// session have to be offline.
bool CDocInterface::IsOfflineConverting() {
  return central_.GetConnectionState() == kDocOffline && session_.is_session_ready() &&
         session_.is_offline_session();
}

// True online or offline, provided the connection state and the session kind match. During a
// change from one to the other they may differ, and the session then isn't usable.
bool CDocInterface::IsSessionUsable() {
  if (!session_.is_session_ready()) return false;
  const DocConnectionState state = central_.GetConnectionState();
  return (state == kDocOnline && session_.is_online_session()) ||
         (state == kDocOffline && session_.is_offline_session());
}

void CDocInterface::ForgetObject(uint64_t id) {
  filters_.RemoveObjIDfromAllFilters(static_cast<int64_t>(id), true, nullptr);
}

// A failed read has a side effect: the id is taken out of all filters. Callers looping over a
// filter's contents must expect it to shrink, so they should work on a copy of the ids.
bool CDocInterface::GetObjectInfo(vaulder_object_info& out, uint64_t id, uint32_t parts,
                                  bool /*quiet*/) {
  if (objects_.get_object_info(id, parts, out)) return true;
  ForgetObject(id);
  return false;
}

// ---- Per-document tests ---------------------------------------------------------------------

bool CDocInterface::CanEditDocument(vaulder_object_info& info, bool wanted) {
  // Offline, editing is possible only if the user already holds the lock and the local copy is up
  // to date. In the tests that take `wanted`, the result says whether the finding equals it: not
  // editable with `wanted` false gives true.
  const uint64_t id = info.get_object_id();
  const bool can =
      Ask(&ObjectsPort::current_user_has_share_bits_64_128_256, objects_, id) &&
      !info.get_has_incomplete_version() && !info.get_is_locked_remotely() &&
      !info.get_is_synchronizing() && !info.get_is_uploading() &&
      (IsSessionReady(true) || (info.get_is_locked_locally() && !info.get_is_unsynchronized()));
  return can ? wanted : !wanted;
}

bool CDocInterface::CanCheckInDocument(vaulder_object_info& info, bool wanted) {
  // A lock held here is required, and an upload in progress rules the document out, so it can't be
  // checked in twice at once.
  const bool can = IsOnline() && info.get_is_locked_locally() && !info.get_is_uploading();
  return can ? wanted : !wanted;
}

bool CDocInterface::CanDownloadDocument(vaulder_object_info& info, bool wanted) {
  // There must be something left to fetch, and no fetch already running.
  const bool can = IsOnline() && !info.get_is_synchronizing() && info.get_is_unsynchronized();
  return can ? wanted : !wanted;
}

bool CDocInterface::CanRemoveLocalCopy(vaulder_object_info& info, bool wanted) {
  // There is a local copy when fewer versions are unsynchronized than exist: 2 of 3 leaves one to
  // remove, 3 of 3 leaves none. A document with a work file is refused, as that file still depends
  // on it; without a document state no work file is assumed.
  const bool can = !info.get_is_synchronizing() &&
                   info.get_unsynchronized_versions_size() != info.get_versions_size() &&
                   !info.get_is_uploading() &&
                   !(state_ != nullptr && state_->HasWork(info.get_object_id()));
  return can ? wanted : !wanted;
}

bool CDocInterface::CanLockDocument(vaulder_object_info& info) {
  // Being locked here already doesn't make this false, and it even stands in for the session when
  // offline. Callers that want to offer a new lock must test for that themselves, as
  // SetEnabledStatus does.
  return Ask(&ObjectsPort::current_user_may_lock_object, objects_, info.get_object_id()) &&
         !info.get_is_locked_remotely() && (IsSessionReady(true) || info.get_is_locked_locally());
}

bool CDocInterface::CanDeleteDocument(vaulder_object_info& info) {
  if (!IsOnline()) return false;
  // Only a hidden document locked by someone else needs the engine's permission. For all others
  // being online is enough at this point.
  if (PrivateDataOf(info).Hidden && info.get_is_locked_remotely()) {
    return Ask(&ObjectsPort::current_user_may_delete_object, objects_, info.get_object_id());
  }
  return true;
}

bool CDocInterface::CanMoveDocument(vaulder_object_info& info) {
  // The cheap remote lock test comes first, so the engine isn't asked about a document that can't
  // be moved anyway. A document being edited is refused even if the user has the right.
  return !info.get_is_locked_remotely() &&
         Ask(&ObjectsPort::current_user_has_share_bit_8, objects_, info.get_object_id()) &&
         !IsBeingEdited(info.get_object_id()) && IsSessionReady(true);
}

bool CDocInterface::CanCompareDocument(vaulder_object_info& info) {
  // A comparison needs both sides: a work file, locked or not, and a complete version that isn't
  // changing meanwhile.
  return state_ != nullptr && state_->HasWork(info.get_object_id()) && IsStable(info);
}

bool CDocInterface::IsOpenForEditing(uint64_t id, std::string* path) {
  // The document state must exist before anyone asks; calling this without it is a programming
  // error and ends the program.
  if (state_ == nullptr) VAULDER_FATAL("CDocInterface::IsOpenForEditing");
  std::string file;
  int32_t version = 0;
  bool locked = false;
  // No work entry and an entry for viewing only both give false, and `path` is then left
  // untouched.
  if (!state_->GetWorkInfo(id, file, version, locked) || !locked) return false;
  if (path != nullptr) *path = file;
  return true;
}

// The counterpart of IsOpenForEditing, with the lock test turned round. A document with no work
// entry is neither, so the two can both be false but not both true.
bool CDocInterface::IsOpenForViewing(uint64_t id, std::string* path) {
  if (state_ == nullptr) VAULDER_FATAL("CDocInterface::IsOpenForViewing");
  std::string file;
  int32_t version = 0;
  bool locked = false;
  if (!state_->GetWorkInfo(id, file, version, locked) || locked) return false;
  if (path != nullptr) *path = file;
  return true;
}

bool CDocInterface::IsDocumentHidden(vaulder_object_info* info, uint64_t id) {
  // The present mask tells whether the private data was read at all. Without this test, an info
  // read with other parts would pass for a document that isn't hidden.
  if (info != nullptr && (info->get_present_mask() & vaulder_object_info::kPrivateData) != 0) {
    return PrivateDataOf(*info).Hidden;
  }
  vaulder_object_info read;
  // A document that can't be read counts as hidden, so it isn't shown.
  if (!GetObjectInfo(read, id, vaulder_object_info::kPrivateData, false)) return true;
  return PrivateDataOf(read).Hidden;
}

bool CDocInterface::IsDocumentDisplayable(vaulder_object_info& info, uint64_t id) {
  // Tested first because it needs no further read, while IsDocumentHidden may have to ask the
  // engine.
  if (IsInBackupsFolder(info)) return false;
  return !IsDocumentHidden(&info, id);
}

// ---- Masks ----------------------------------------------------------------------------------

void CDocInterface::SetEnabledStatus(vaulder_object_info& info) {
  // Works out one document's command mask from its present state and stores it. Nothing here
  // watches for changes, so the mask is only as fresh as the last call: call this again after a
  // lock, a download or a change of connection.
  const uint64_t id = info.get_object_id();
  const bool online = IsOnline();
  const bool stable = IsStable(info);
  const VaulderDocumentPrivateData& private_data = PrivateDataOf(info);
  CommandMask mask = 0;
  // Only ever adds bits, so the order of the calls doesn't matter. The shift is made in
  // CommandMask, not in int, as the numbers go up to 31; bit 9, for instance, gives 512.
  const auto set = [&mask](int bit, bool on) {
    if (on) mask |= CommandMask{1} << bit;
  };
  // Filled by IsWorkLocked, whose return value says whether there is a work entry. Bit 1 is
  // therefore set for a document open for viewing, not for editing.
  bool locked = false;
  set(0, stable);
  set(1, state_ != nullptr && state_->IsWorkLocked(id, locked) && !locked);
  const bool edit = CanEditDocument(info, true);
  set(2, edit);
  set(16, edit);
  // These depend on nothing in the document. Offline conversion may still clear some of them
  // below.
  for (const int bit : {3, 4, 5, 6, 7, 8, 18}) set(bit, true);
  // A document locked by this user is left out, even if it is stable.
  const bool view = !info.get_is_locked_locally() && stable;
  set(9, view);
  set(17, view);
  set(10,
      online && filters_.IsObjIDInFilter(static_cast<int64_t>(id), kFilterTrulyUnreadDocuments));
  set(11, stable);
  set(12, stable);
  set(13, stable);
  set(14, CanDownloadDocument(info, true));
  set(15, CanRemoveLocalCopy(info, true));
  // Both automatic settings share one condition, so they are switched together.
  const bool automatic = online && Ask(&ObjectsPort::current_user_has_share_bit_8, objects_, id) &&
                         !info.get_is_locked_remotely();
  set(19, automatic);
  set(20, automatic);
  set(21, online && CanLockDocument(info) && !info.get_is_locked_locally());
  set(22, CanCheckInDocument(info, true));
  set(23, online && info.get_is_locked_locally());
  set(24, Ask(&ObjectsPort::current_user_may_override_lock, objects_, id) &&
              info.get_is_locked_remotely());
  set(25, info.get_is_locked());
  set(26, online || private_data.FlagValue != 0);
  set(27, CanDeleteDocument(info));
  set(28, online && private_data.Hidden);
  set(29, CanMoveDocument(info));
  set(30, online && stable);
  set(31, CanCompareDocument(info));
  // Must come after all bits are set, since it only removes some, and before the mask is stored.
  if (IsOfflineConverting()) ConvertOnlineToOfflineEnabledStatus(mask, id, &info);
  masks_[id] = mask;
}

void CDocInterface::ConvertOnlineToOfflineEnabledStatus(CommandMask& mask, uint64_t id,
                                                        vaulder_object_info* info) {
  // Calling this while not offline would strip commands that are valid, so it ends the program
  // instead.
  if (!IsOfflineConverting()) VAULDER_FATAL("CDocInterface::ConvertOnlineToOfflineEnabledStatus");
  // Declared outside the block because `info` may point to it until the end. If the read fails,
  // the mask stays as it was given.
  vaulder_object_info read;
  if (info == nullptr) {
    if (!GetObjectInfo(read, id, kPartsDefaultCommand, true)) return;
    info = &read;
  }
  // The edit commands survive only for a document locked here whose local copy is complete, the
  // same rule CanEditDocument applies offline. The second group is cleared whatever the document's
  // state.
  if (!(info->get_is_locked_locally() && !info->get_is_unsynchronized())) mask &= ~kEditBits;
  mask &= ~kOfflineClearedBits;
}

// An id without a stored mask gives 0, meaning nothing enabled. IsCommandEnabledForObject treats
// the same case as fatal, so use this one where the mask may not have been made yet.
CommandMask CDocInterface::GetCommandMask(uint64_t id) const {
  const auto found = masks_.find(id);
  return found == masks_.end() ? 0 : found->second;
}

// SetEnabledStatus must have run for this id before. That applies to every id in the selection
// when a command is tested.
bool CDocInterface::IsCommandEnabledForObject(uint64_t id, int32_t command) {
  const auto found = masks_.find(id);
  if (found == masks_.end()) VAULDER_FATAL("CDocInterface::IsCommandEnabled");
  return (found->second & CommandBit(command)) != 0;
}

bool CDocInterface::IsCommandEnabledForObjects(const std::vector<uint64_t>& ids, int32_t command,
                                               bool all) {
  // Needed because "all of none" would otherwise come out as true at the end.
  if (ids.empty()) return false;
  for (const uint64_t id : ids) {
    const bool enabled = IsCommandEnabledForObject(id, command);
    if (all && !enabled) return false;
    if (!all && enabled) return true;
  }
  // Reached only if no document decided it: with `all` none was disabled, so true; otherwise none
  // was enabled, so false.
  return all;
}

// ---- Command rules --------------------------------------------------------------------------

bool CDocInterface::IsFolderTarget(bool require_focus) {
  // Without the focus test, a folder still selected in the filter tree would count as the target
  // while the user works in the document list.
  if (require_focus && !filters_.HasFocus()) return false;
  return filters_.HasSelection() && filters_.IsFolderSelected();
}

bool CDocInterface::IsCommandEnabled(int32_t command) {
  // Selecting all is let through while a server reply is awaited; every other command waits.
  if (central_.IsWaitingForServer() && command != kNumberDocumentSelectAll) return false;
  const DocConnectionState state = central_.GetConnectionState();
  // Closing blocks commands online but not offline, and the states between the two allow none.
  if (!((!central_.IsClosing() && state == kDocOnline) || state == kDocOffline)) return false;
  // Tested after the connection, so a wrong number passes unnoticed as false while disconnected
  // and ends the program otherwise.
  if (command < kNumberFirstDocument || command > kNumberLastDocument) {
    VAULDER_FATAL_TEXT("CDocInterface::IsCommandEnabled", "illegal/unknown command");
  }
  std::vector<uint64_t> selection;
  for (const int64_t id : list_.GetSelectedIds()) selection.push_back(static_cast<uint64_t>(id));
  const COfficeOptions& policy = OfficeOptionsOf(central_);
  // One suitable document in a mixed selection is enough, so the command itself has to leave out
  // the others. With a folder as target, the masks aren't looked at.
  const auto folder_or_any = [&] {
    return IsFolderTarget(true) ||
           (!selection.empty() && IsCommandEnabledForObjects(selection, command, false));
  };
  // The size is tested first, which also guards the index for an empty selection.
  const auto the_one = [&] {
    return selection.size() == 1 && IsCommandEnabledForObject(selection[0], command);
  };
  const auto not_empty = [this](uint32_t filter_id) {
    return filters_.GetNumObjIDsInFilter(filter_id) != 0;
  };
  switch (command) {
    case kNumberNewDocument:
    case kNumberNewFolder:
    case kNumberImport:
    case kNumberImportDirectory:
    case kNumberDetectNewWorkFiles:
      // The weaker session test: the command may be offered while the engine session isn't ready,
      // and DetectNewWorkFiles, for one, makes the full test when it runs.
      return IsSessionReady(false);
    case kNumberWorkWithLatestVersion:
    case kNumberClearWorkFiles:
    case kNumberSharing:
    case kNumberRemoveLocalCopy:
    case kNumberDocumentFlag:
      // No session test here; offline, the stored masks decide, having been cut down by the
      // conversion.
      return active_ && folder_or_any();
    case kNumberClearAllWorkFiles:
    case kNumberExploreWorkFolder:
      return true;
    case kNumberEditDocument:
    case kNumberVersions:
    case kNumberDocumentAudit:
    case kNumberNotes:
    case kNumberTasks:
    case kNumberViewDocument:
    case kNumberEditWith:
    case kNumberViewWith:
    case kNumberLockInformation:
    case kNumberCompareChanges:
      return active_ && the_one();
    // Available for any single document, so its mask isn't consulted.
    case kNumberProperties:
      return active_ && selection.size() == 1;
    case kNumberDocumentMarkAllAsRead:
      // Works on the whole filter, not on the selection, so neither the active view nor a selected
      // document is needed.
      return IsSessionReady(false) && not_empty(kFilterTrulyUnreadDocuments);
    case kNumberDocumentMarkAsRead:
    case kNumberDownload:
    case kNumberAutomaticEmailOn:
    case kNumberAutomaticEmailOff:
    case kNumberCheckOut:
    case kNumberCheckIn:
    case kNumberUndoCheckOut:
    case kNumberOverrideCheckOut:
    case kNumberDocumentDelete:
    case kNumberMove:
    case kNumberCopy:
      return active_ && IsSessionReady(false) && folder_or_any();
    case kNumberExport:
      // The office policy comes first: with it off, the command stays disabled whatever is
      // selected.
      return policy.AllowExport && active_ && folder_or_any();
    case kNumberExportToOffice:
      return policy.AllowExportToOffice && active_ && folder_or_any();
    case kNumberExportAllToOffice:
      return policy.AllowExportToOffice && not_empty(kFilterAllDocuments);
    case kNumberDocumentArchive:
      return policy.AllowArchive && active_ && folder_or_any();
    case kNumberDownloadAll:
      return IsSessionReady(false) && not_empty(kFilterDownloadDocuments);
    case kNumberDocumentEmailNotification:
      return policy.AllowEmailNotification && active_ && folder_or_any();
    case kNumberCheckInAll:
    case kNumberUndoCheckOutAll:
      return IsSessionReady(false) && not_empty(kFilterLockedByMe);
    case kNumberDocumentEmptyDeleted:
      return IsSessionReady(false) && not_empty(kFilterDeletedDocuments);
    case kNumberRestoreDeletedDocument:
      // The one command that needs every selected document to qualify; a single unsuitable one
      // disables it. A folder is no target here.
      return IsSessionReady(false) && active_ && !selection.empty() &&
             IsCommandEnabledForObjects(selection, command, true);
    case kNumberDocumentSelectAll:
      return active_;
    case kNumberEmail:
      return policy.AllowEmail && active_ && folder_or_any();
    case kNumberJumpToFolder:
      // Useful only where a document is shown outside its folder, so not while a folder is what is
      // selected.
      return active_ && !filters_.IsFolderSelected() && selection.size() == 1;
    case kNumberSearchDocuments:
      // Disabled when the user has hidden the search filter, and when that filter is already the
      // one in view.
      return !UserOptionsOf(central_).IsFilterHidden(kFilterSearchDocuments) &&
             !(current_filter_ == kFilterSearchDocuments && active_);
    // A number inside the valid range that has no rule above is just disabled, unlike one outside
    // it.
    default:
      return false;
  }
}

// ---- Selectors and small queries ------------------------------------------------------------

template <class Test>
void CDocInterface::Select(const std::vector<uint64_t>& ids, uint32_t parts,
                           std::vector<uint64_t>& out, bool wanted, bool stop_at_first, Test test) {
  // `ids` and `out` must be different vectors, because clearing the output first would empty a
  // shared one. The result keeps the order of `ids`, duplicates included.
  out.clear();
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    // A document that can't be read is left out whichever answer is wanted, so it never appears as
    // one that fails the test.
    if (!GetObjectInfo(info, id, parts, false)) continue;
    if (test(info) != wanted) continue;
    out.push_back(id);
    // For callers that only ask whether there is any such document; the rest aren't read.
    if (stop_at_first) return;
  }
}

void CDocInterface::SelectCheckInDocuments(const std::vector<uint64_t>& ids,
                                           std::vector<uint64_t>& out, bool wanted,
                                           bool stop_at_first) {
  // The test is always asked with true, and Select does the comparison with `wanted`. Passing
  // `wanted` on as well would turn the answer round twice.
  Select(ids, kPartsDefaultCommand, out, wanted, stop_at_first,
         [this](vaulder_object_info& info) { return CanCheckInDocument(info, true); });
}

void CDocInterface::SelectDownloadDocuments(const std::vector<uint64_t>& ids,
                                            std::vector<uint64_t>& out, bool wanted,
                                            bool stop_at_first) {
  // Only the parts the test looks at are read. A test that starts to use other parts needs a wider
  // mask here.
  Select(ids, vaulder_object_info::kVersionSummary, out, wanted, stop_at_first,
         [this](vaulder_object_info& info) { return CanDownloadDocument(info, true); });
}

void CDocInterface::SelectRemoveLocalCopyDocuments(const std::vector<uint64_t>& ids,
                                                   std::vector<uint64_t>& out, bool wanted,
                                                   bool stop_at_first) {
  Select(ids, vaulder_object_info::kVersionSummary, out, wanted, stop_at_first,
         [this](vaulder_object_info& info) { return CanRemoveLocalCopy(info, true); });
}

void CDocInterface::SelectAvailableDocuments(const std::vector<uint64_t>& ids,
                                             std::vector<uint64_t>& out, bool wanted,
                                             bool stop_at_first) {
  // Stability depends on the document alone, not on the session, so this also works offline.
  Select(ids, vaulder_object_info::kVersionSummary, out, wanted, stop_at_first,
         [](vaulder_object_info& info) { return IsStable(info); });
}

int CDocInterface::GetTrulyUnreadCount() {
  return filters_.GetNumObjIDsInFilter(kFilterTrulyUnreadDocuments);
}

void CDocInterface::ShowDocumentCount() {
  // The status text is shared with other areas, so an inactive one must not overwrite it.
  if (!active_) return;
  const size_t selected = list_.GetSelectedIds().size();
  const int rows = list_.RowCount();
  // A selection takes precedence over the row count. With 2 of 5 rows selected the text is "2
  // selected", with none it is "5 documents", and an empty list gives "0 documents".
  if (selected != 0) {
    central_.SetStatusText(std::to_string(selected) + " selected");
  } else if (rows == 1) {
    central_.SetStatusText("1 document");
  } else {
    central_.SetStatusText(std::to_string(rows) + " documents");
  }
}

}  // namespace vaulder_app
