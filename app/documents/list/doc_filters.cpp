// CDocInterface's filters and list: the fixed filters' membership rules, placing a document in
// its filters, the bounded Recent filter, the first fill of a session (from the cache of the
// last one, or from every document), switching filters, refreshing documents and the rows.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "app/core/engine_port.h"
#include "app/documents/doc_interface.h"
#include "app/documents/list/doc_summary_reads.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/lower_case.h"
#include "engine/records/object_info.h"

namespace vaulder_app {

namespace {

constexpr uint32_t kUnsetFlag = 0x80000000;

const VaulderDocumentPrivateData& PrivateDataOf(vaulder_object_info& info) {
  static const VaulderDocumentPrivateData kNone;
  const auto* data =
      dynamic_cast<const VaulderDocumentPrivateData*>(info.get_private_data_object().get());
  return data != nullptr ? *data : kNone;
}

const VaulderDocument& HeaderOf(vaulder_object_info& info) {
  static const VaulderDocument kNone;
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  return header != nullptr ? *header : kNone;
}

// The filters of every area that a cached record may name besides the folders.
bool IsKnownFixedFilter(uint32_t filter_id) {
  return (filter_id >= kFilterRecentDocuments && filter_id <= kFilterTrulyUnreadDocuments) ||
         (filter_id >= kFilterMessageInbox && filter_id <= kFilterDownloadMessages) ||
         filter_id == kFilterBackupJobs || filter_id == kFilterUsers;
}

int64_t Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

}  // namespace

// ---- Rules ----------------------------------------------------------------------------------

FilterParams CDocInterface::GetFilterParams(uint32_t filter_id) {
  FilterParams p;
  switch (filter_id) {
    case 100:
    case kFilterRecentDocuments:
    case 112:
      VAULDER_FATAL("CDocInterface::GetFilterParams");
    case kFilterAllDocuments:
      p.flags = FilterParams::kOutsideBackups | FilterParams::kDeleted;
      break;
    case kFilterSearchDocuments:
      p.flags = FilterParams::kNever;
      break;
    case kFilterIncompleteTasks:
      p.flags = FilterParams::kTasks | FilterParams::kDeleted;
      break;
    case kFilterLockedByMe:
      p.flags = FilterParams::kLock;
      break;
    case kFilterFlaggedDocuments:
      p.flags = FilterParams::kFlag | FilterParams::kDeleted;
      p.flagged = true;
      break;
    case kFilterUnreadDocuments:
    case kFilterTrulyUnreadDocuments:
      p.flags = FilterParams::kUnread | FilterParams::kDeleted;
      p.unread = true;
      break;
    case kFilterDeletedDocuments:
      p.flags = FilterParams::kDeleted;
      p.deleted = true;
      break;
    case kFilterDownloadDocuments:
      p.flags = FilterParams::kDeleted | FilterParams::kDownload;
      p.needs_download = true;
      break;
    case kFilterTransferDocuments:
      p.flags = FilterParams::kDeleted | FilterParams::kTransfer;
      p.transferring = true;
      break;
    default:
      break;  // folder filters: everything
  }
  return p;
}

std::string CDocInterface::GetBackupsFolderName() { return GetCurrentUserName() + "'s backups"; }

void CDocInterface::GetUserDocumentsPath(std::vector<std::string>& path) {
  path = {"Users", GetCurrentUserName() + "'s documents"};
}

std::string CDocInterface::GetUserDocumentsPathString() {
  return "Users\\" + GetCurrentUserName() + "'s documents";
}

bool CDocInterface::IsInBackupsFolder(vaulder_object_info& info) {
  const std::vector<std::string>& folders = HeaderOf(info).GetPathFolders();
  return !folders.empty() &&
         vaulder::lower_case(folders.front()) == vaulder::lower_case(GetBackupsFolderName());
}

bool CDocInterface::IsUnread(vaulder_object_info& info) {
  const std::string user = GetCurrentUserName();
  const VaulderDocument& header = HeaderOf(info);
  const VaulderDocumentPrivateData& private_data = PrivateDataOf(info);
  return private_data.IsVersionUnread(user,
                                      static_cast<int32_t>(info.get_last_complete_version_id()),
                                      info.get_last_complete_version_create_username()) ||
         header.HasUnseenNotes(private_data, user) || header.HasUnseenTasks(private_data, user) ||
         private_data.IsShareListUnseen(info, user);
}

bool CDocInterface::MatchesFilter(vaulder_object_info& info, const FilterParams& p,
                                  bool check_backups) {
  const VaulderDocumentPrivateData& private_data = PrivateDataOf(info);
  const bool in_backups = check_backups && IsInBackupsFolder(info);
  if ((p.flags & FilterParams::kDeleted) != 0 && private_data.Hidden != p.deleted) return false;
  if ((p.flags & FilterParams::kNever) != 0) return false;
  if ((p.flags & FilterParams::kOutsideBackups) != 0) return !in_backups;
  if ((p.flags & FilterParams::kTasks) != 0) {
    const int32_t tasks = HeaderOf(info).GetTasksStatus();
    const bool incomplete =
        tasks == VaulderDocument::kTasksOpen || tasks == VaulderDocument::kTasksOverdue;
    if (incomplete != p.tasks_incomplete) return false;
  }
  if ((p.flags & FilterParams::kLock) != 0 &&
      (in_backups || (p.locked_by_me && info.get_lock_username() != GetCurrentUserName()))) {
    return false;
  }
  if ((p.flags & FilterParams::kFlag) != 0 && (private_data.FlagValue != 0) != p.flagged) {
    return false;
  }
  if ((p.flags & FilterParams::kUnread) != 0 && IsUnread(info) != p.unread) return false;
  if ((p.flags & FilterParams::kDownload) != 0 &&
      (in_backups || (p.needs_download && !info.get_is_unsynchronized()))) {
    return false;
  }
  if ((p.flags & FilterParams::kTransfer) != 0 &&
      (in_backups ||
       (p.transferring && !info.get_is_synchronizing() && !info.get_is_uploading()))) {
    return false;
  }
  return true;
}

bool CDocInterface::TestAndAddToFilter(vaulder_object_info& info, uint32_t filter_id) {
  if (!MatchesFilter(info, GetFilterParams(filter_id), true)) return false;
  filters_.AddObjIDtoFilter(filter_id, static_cast<int64_t>(info.get_object_id()));
  return true;
}

void CDocInterface::PlaceDocumentInFilters(vaulder_object_info& info) {
  const int64_t id = static_cast<int64_t>(info.get_object_id());
  const bool hidden = PrivateDataOf(info).Hidden;
  std::vector<uint32_t> keep = {kFilterSearchDocuments};
  // A document read while Unread is shown stays in that list until the filter is left.
  if (current_filter_ == kFilterUnreadDocuments && !hidden) keep.push_back(kFilterUnreadDocuments);
  const VaulderDocument& header = HeaderOf(info);
  const std::vector<std::string>& path = header.GetPathFolders();
  const uint32_t folder = path.empty() ? 0 : filters_.GetPathID(path);
  const bool in_folder = folder != 0 && filters_.IsObjIDInFilter(id, folder);
  filters_.RemoveObjIDfromAllFilters(id, !(in_folder && !hidden), &keep);
  if (!hidden) {
    if (!path.empty()) filters_.AddPath(path, id);
    const std::string lowered = vaulder::lower_case(header.GetStatus());
    const bool known = std::any_of(
        status_texts_.begin(), status_texts_.end(),
        [&lowered](const std::string& text) { return vaulder::lower_case(text) == lowered; });
    if (!known) status_texts_.push_back(header.GetStatus());
  }
  for (uint32_t filter_id = kFilterAllDocuments; filter_id <= kFilterTrulyUnreadDocuments;
       ++filter_id) {
    TestAndAddToFilter(info, filter_id);
  }
}

// ---- Recent ---------------------------------------------------------------------------------

int32_t CDocInterface::RecentCount() {
  const COptions* options = central_.GetUserOptions();
  const int32_t count = options != nullptr ? options->RecentDocumentCount : 10;
  return std::clamp(count, 1, 1000);
}

void CDocInterface::RecentInsert(std::vector<RecentEntry>& kept, uint64_t id, int64_t timestamp) {
  const size_t limit = static_cast<size_t>(RecentCount());
  // Before the first strictly older entry: among equal times the one met first stays ahead.
  const auto at = std::find_if(kept.begin(), kept.end(), [timestamp](const RecentEntry& entry) {
    return entry.timestamp < timestamp;
  });
  if (at == kept.end() && kept.size() >= limit) return;
  kept.insert(at, RecentEntry{timestamp, id});
  if (kept.size() > limit) kept.resize(limit);
}

void CDocInterface::RecentReconsider(std::vector<RecentEntry>& kept,
                                     const std::set<uint64_t>& refreshed, uint32_t parts) {
  // The refresh placed these documents already; Recent takes their new times.
  for (const uint64_t id : refreshed) {
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [id](const RecentEntry& entry) { return entry.id == id; }),
               kept.end());
    vaulder_object_info info;
    if (!GetObjectInfo(info, id, parts, true) || !IsDocumentDisplayable(info, id)) continue;
    RecentInsert(kept, id, static_cast<int64_t>(info.get_timestamp()));
  }
}

void CDocInterface::RefillRecent(const std::vector<RecentEntry>& kept) {
  filters_.RemoveAllObjIDsfromFilter(kFilterRecentDocuments);
  std::vector<int64_t> ids;
  for (const RecentEntry& entry : kept) ids.push_back(static_cast<int64_t>(entry.id));
  if (!ids.empty()) filters_.AddObjIDsToFilter(kFilterRecentDocuments, ids);
  recent_threshold_ = kept.empty() ? 0 : kept.back().timestamp;
}

// ---- Rows -----------------------------------------------------------------------------------

std::string CDocInterface::AccessText(uint32_t permissions) {
  if (permissions == 1) return "Reader";
  if (permissions == 0x1F3) return "Author";
  if (permissions == 0xFFF) return "Manager";
  // Another member's share list can hold any word: the largest level it holds.
  vaulder::WriteLogLine(
      "CDocInterface::DisplayDocument: info.get_current_user_permissions returned illegal "
      "permission value " +
      std::to_string(permissions));
  if ((permissions & 0xFFF) == 0xFFF) return "Manager";
  if ((permissions & 0x1F3) == 0x1F3) return "Author";
  if ((permissions & 1) != 0) return "Reader";
  return std::string();
}

void CDocInterface::DisplayDocument(vaulder_object_info& info, const double* upload_progress) {
  const uint64_t id = info.get_object_id();
  const std::string user = GetCurrentUserName();
  const VaulderDocument& header = HeaderOf(info);
  const VaulderDocumentPrivateData& private_data = PrivateDataOf(info);
  DocumentRow row;
  row.object_id = id;
  row.access = AccessText(info.get_current_user_permissions());
  row.status = header.GetStatus();
  row.name = header.GetLeadingString();
  row.notes = header.HasNotes ? 1 : 0;
  if (header.HasUnseenNotes(private_data, user)) row.notes |= kUnsetFlag;
  row.tasks = static_cast<uint32_t>(header.GetTasksStatus());
  if (header.HasUnseenTasks(private_data, user)) row.tasks |= kUnsetFlag;
  row.version_unread =
      private_data.IsVersionUnread(user, static_cast<int32_t>(info.get_last_complete_version_id()),
                                   info.get_last_complete_version_create_username());
  row.share_list_unseen = private_data.IsShareListUnseen(info, user);
  row.flag = private_data.FlagValue;
  row.has_work = state_ != nullptr && state_->HasWork(id);
  row.locked = info.get_is_locked();
  row.locked_locally = info.get_is_locked_locally();
  row.lock_holder = info.get_lock_username();
  row.size = info.get_versions_size();
  row.creator = info.get_create_username();
  row.create_time = info.get_create_time();
  row.modifier = info.get_modify_username();
  row.modify_time = info.get_modify_time();
  const double engine_fraction = info.get_current_version_upload_value();
  if (info.get_is_uploading()) {
    double figure = -1.0;
    bool have = false;
    if (upload_progress != nullptr) {
      figure = *upload_progress;
      have = true;
    } else if (state_ != nullptr && state_->GetUploadProgress(id, figure) && figure >= 0) {
      have = true;
    }
    if (have && figure < engine_fraction) {
      row.upload_progress[0] = figure;
      row.upload_progress[1] = engine_fraction;
    } else if (have) {
      row.upload_progress[0] = -1.0;
      row.upload_progress[1] = figure;
    } else {
      row.upload_progress[0] = -1.0;
      row.upload_progress[1] = engine_fraction;
    }
  } else {
    row.upload_progress[0] = 0.0;
    row.upload_progress[1] = -engine_fraction;
  }
  row.download_progress = info.get_is_synchronizing() ? info.get_synchronize_progress() : -1.0;
  row.folders = header.GetPathFolders();
  row.incomplete = info.get_has_incomplete_version();
  row.not_local = info.get_is_unsynchronized();
  row.not_local_size = info.get_unsynchronized_versions_size();
  row.email_notify = header.AutomaticEmailNotification;
  row.timestamp = static_cast<int64_t>(info.get_timestamp());
  list_.SetDocumentRow(row);
}

void CDocInterface::DisplayCurrentFilter() {
  const uint64_t generation = ++fill_generation_;
  list_.Clear();
  if (IsSessionUsable() && active_) {
    std::vector<int64_t> ids;
    filters_.GetObjIDsInFilter(current_filter_, ids, false);
    list_.SetRows(ids);
    std::set<uint64_t> refreshed;
    const bool whole = ReadSummaries(ids, kPartsRow, generation, refreshed,
                                     [&](size_t i, std::unique_ptr<vaulder_object_info> info) {
                                       const auto id = static_cast<uint64_t>(ids[i]);
                                       // A refresh in between showed the row as it is now, or took
                                       // it out of the filter.
                                       if (refreshed.count(id) != 0) return;
                                       if (info == nullptr) {
                                         ForgetObject(id);
                                         list_.DeleteRow(ids[i]);
                                         return;
                                       }
                                       DisplayDocument(*info);
                                     });
    // A later fill or the session's end took over between two slices.
    if (!whole) return;
  }
  list_.Redisplay();
  ShowDocumentCount();
}

bool CDocInterface::ReadSummaries(
    const std::vector<int64_t>& ids, uint32_t parts, uint64_t generation,
    std::set<uint64_t>& refreshed,
    const std::function<void(size_t, std::unique_ptr<vaulder_object_info>)>& take) {
  fills_reading_.push_back(&refreshed);
  const bool whole =
      ReadDocumentSummaries(objects_, std::vector<uint64_t>(ids.begin(), ids.end()), parts, take,
                            [&] { return generation == fill_generation_; });
  fills_reading_.erase(std::find(fills_reading_.begin(), fills_reading_.end(), &refreshed));
  return whole && generation == fill_generation_;
}

void CDocInterface::EnsureUserDocumentsFolder() {
  std::vector<std::string> path;
  GetUserDocumentsPath(path);
  filters_.AddFolder(path);
}

void CDocInterface::AfterListChange() {
  ShowDocumentCount();
  filters_.SetUnreadDocumentsBold(filters_.GetNumObjIDsInFilter(kFilterTrulyUnreadDocuments) != 0);
  central_.UpdateTrayIcon();
  filters_.SetLockedByMeIcon(filters_.GetNumObjIDsInFilter(kFilterLockedByMe) != 0);
  filters_.UpdateObjectCounts();
}

void CDocInterface::RefreshDocument(uint64_t id, bool reveal, const double* upload_progress) {
  RefreshDocuments({id}, reveal, upload_progress);
}

void CDocInterface::RefreshDocuments(const std::vector<uint64_t>& ids, bool reveal,
                                     const double* upload_progress) {
  if (ids.empty() || !IsSessionUsable()) return;
  for (std::set<uint64_t>* refreshed : fills_reading_) refreshed->insert(ids.begin(), ids.end());
  bool shown_any = false;
  uint64_t last_shown = 0;
  for (const uint64_t id : ids) {
    const int64_t row_id = static_cast<int64_t>(id);
    vaulder_object_info info;
    if (!GetObjectInfo(info, id, kPartsRow, false)) {
      list_.DeleteRow(row_id);
      continue;
    }
    PlaceDocumentInFilters(info);
    SetEnabledStatus(info);
    if (static_cast<int64_t>(info.get_timestamp()) >= recent_threshold_ &&
        IsDocumentDisplayable(info, id)) {
      filters_.AddObjIDtoFilter(kFilterRecentDocuments, row_id);
    }
    bool shown = active_ && filters_.IsObjIDInFilter(row_id, current_filter_);
    if (!shown && reveal) {
      shown = true;
      if (central_.IsStarted()) central_.SetActiveType(1, kFilterRecentDocuments);
    } else if (!shown && list_.HasRow(row_id)) {
      list_.DeleteRow(row_id);
    }
    if (upload_progress != nullptr && state_ != nullptr && state_->HasUpload(id)) {
      state_->SetUploadProgress(id, *upload_progress);
    }
    if (shown) {
      DisplayDocument(info, upload_progress);
      shown_any = true;
      last_shown = id;
    }
  }
  list_.Redisplay();
  if (reveal && shown_any) list_.EnsureVisible(static_cast<int64_t>(last_shown));
  EnsureUserDocumentsFolder();
  AfterListChange();
  if (!filters_.IsFilterAvailable(current_filter_))
    SetFilter(kFilterRecentDocuments, started_, current_filter_);
}

// ---- Switching ------------------------------------------------------------------------------

void CDocInterface::RecheckUnread() {
  std::vector<int64_t> ids;
  filters_.GetObjIDsInFilter(kFilterUnreadDocuments, ids, false);
  FilterParams unread_only;
  unread_only.flags = FilterParams::kUnread;
  unread_only.unread = true;
  for (const int64_t id : ids) {
    vaulder_object_info info;
    if (!GetObjectInfo(info, static_cast<uint64_t>(id), kPartsUnreadRecheck, false)) continue;
    if (!MatchesFilter(info, unread_only, true))
      filters_.RemoveObjIDfromFilter(kFilterUnreadDocuments, id);
  }
  filters_.UpdateObjectCounts();
}

void CDocInterface::SetFilter(uint32_t filter_id, bool refill, uint32_t previous_filter) {
  if (!IsDocumentFilterId(filter_id) || !IsSessionUsable()) return;
  const bool unread_involved = current_filter_ == kFilterUnreadDocuments ||
                               filter_id == kFilterUnreadDocuments ||
                               previous_filter == kFilterUnreadDocuments;
  current_filter_ = filter_id;
  if (!active_ || !started_) return;
  if (unread_involved) RecheckUnread();
  const COptions* options = central_.GetUserOptions();
  const bool hidden = options != nullptr && options->IsFilterHidden(current_filter_);
  if (hidden || !filters_.IsFilterAvailable(current_filter_)) {
    current_filter_ = kFilterRecentDocuments;
    refill = true;
  }
  if (refill) {
    const auto began = std::chrono::steady_clock::now();
    if (current_filter_ == kFilterRecentDocuments &&
        filters_.GetNumObjIDsInFilter(kFilterRecentDocuments) > RecentCount()) {
      std::vector<int64_t> members;
      filters_.GetObjIDsInFilter(kFilterRecentDocuments, members, false);
      std::vector<RecentEntry> kept;
      std::set<uint64_t> refreshed;
      if (!ReadSummaries(members, kPartsRecent, fill_generation_, refreshed,
                         [&](size_t i, std::unique_ptr<vaulder_object_info> info) {
                           const auto id = static_cast<uint64_t>(members[i]);
                           if (info == nullptr) {
                             ForgetObject(id);
                           } else if (IsDocumentDisplayable(*info, id)) {
                             RecentInsert(kept, id, static_cast<int64_t>(info->get_timestamp()));
                           }
                         })) {
        return;
      }
      RecentReconsider(kept, refreshed, kPartsRecent);
      RefillRecent(kept);
    }
    DisplayCurrentFilter();
    filters_.UpdateObjectCounts();
    central_.DebugLog("CDocInterface::SetFilter: " + std::to_string(list_.RowCount()) +
                      " documents: " + std::to_string(Milliseconds(began)) + " ms");
  }
  filters_.SetFilter(current_filter_);
}

// ---- First fill -----------------------------------------------------------------------------

void CDocInterface::DoInitialFilterAndDisplaySequence(const CDocState::CachedFilters* cached,
                                                      const CDocState::CommandMasks* masks,
                                                      const DocStartRecord* start) {
  if (!IsSessionUsable()) return;
  const uint64_t generation = ++fill_generation_;
  int changed = 0;
  int deleted = 0;
  std::vector<RecentEntry> kept;
  const bool cached_path = cached != nullptr && masks != nullptr && start != nullptr &&
                           start->last_object_timestamp != 0;
  if (cached_path) {
    if (cached->folder_paths.size() != cached->folder_path_ids.size() ||
        masks->ids.size() != masks->masks.size()) {
      VAULDER_FATAL("CDocInterface::DoInitialFilterAndDisplaySequence");
    }
    std::map<uint32_t, uint32_t> renumbered;
    for (size_t i = 0; i < cached->folder_paths.size(); ++i) {
      const uint32_t now = filters_.AddFolder(cached->folder_paths[i]);
      if (now != cached->folder_path_ids[i]) renumbered[cached->folder_path_ids[i]] = now;
    }
    for (const CDocState::CachedFilterInfo& record : cached->filters) {
      uint32_t filter_id = record.filter_id;
      const auto moved = renumbered.find(filter_id);
      if (moved != renumbered.end()) filter_id = moved->second;
      if (!IsKnownFixedFilter(filter_id) && !filters_.FolderExists(filter_id)) {
        // Only a cache: its folder is gone, so are its ids here.
        vaulder::WriteLogLine(
            "CDocInterface::DoInitialFilterAndDisplaySequence - filter does not exist: " +
            std::to_string(record.filter_id));
        continue;
      }
      if (record.ids.empty()) continue;
      std::vector<int64_t> ids(record.ids.begin(), record.ids.end());
      filters_.AddObjIDsToFilter(filter_id, ids);
    }
    masks_.clear();
    const bool offline = IsOfflineConverting();
    for (size_t i = 0; i < masks->ids.size(); ++i) {
      CommandMask mask = masks->masks[i];
      if (offline) ConvertOnlineToOfflineEnabledStatus(mask, masks->ids[i], nullptr);
      masks_[masks->ids[i]] = mask;
    }
    for (const uint64_t id : start->changed_ids) {
      vaulder_object_info bare;
      if (!GetObjectInfo(bare, id, 0, true)) {
        ++deleted;
        continue;
      }
      if (bare.get_type() != kDocumentObjectType) continue;
      vaulder_object_info info;
      if (!GetObjectInfo(info, id, kPartsFirstFill, true)) {
        ++deleted;
        continue;
      }
      PlaceDocumentInFilters(info);
      SetEnabledStatus(info);
      ++changed;
      if (IsDocumentDisplayable(info, id))
        filters_.AddObjIDtoFilter(kFilterRecentDocuments, static_cast<int64_t>(id));
    }
    EnsureUserDocumentsFolder();
    std::vector<int64_t> members;
    filters_.GetObjIDsInFilter(kFilterRecentDocuments, members, false);
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      vaulder_object_info info;
      if (!GetObjectInfo(info, static_cast<uint64_t>(*it), 0, true)) continue;
      RecentInsert(kept, static_cast<uint64_t>(*it), static_cast<int64_t>(info.get_timestamp()));
    }
  } else {
    EnsureUserDocumentsFolder();
    std::vector<uint64_t> ids;
    if (!objects_.fetch_object_ids(kDocumentObjectType, ids)) ids.clear();
    changed = static_cast<int>(ids.size());
    std::set<uint64_t> refreshed;
    // The session ended (or another fill began) between two slices.
    if (!ReadSummaries(std::vector<int64_t>(ids.begin(), ids.end()), kPartsFirstFill, generation,
                       refreshed, [&](size_t i, std::unique_ptr<vaulder_object_info> info) {
                         const uint64_t id = ids[i];
                         if (info == nullptr) {
                           ForgetObject(id);
                           return;
                         }
                         PlaceDocumentInFilters(*info);
                         SetEnabledStatus(*info);
                         if (IsDocumentDisplayable(*info, id)) {
                           RecentInsert(kept, id, static_cast<int64_t>(info->get_timestamp()));
                         }
                       })) {
      return;
    }
    RecentReconsider(kept, refreshed, kPartsFirstFill);
  }
  RefillRecent(kept);
  central_.DebugLog("CDocInterface::DoInitialFilterAndDisplaySequence: " + std::to_string(changed) +
                    " changed, " + std::to_string(deleted) + " deleted documents");
  DisplayCurrentFilter();
  AfterListChange();
}

// ---- Default command ------------------------------------------------------------------------

int32_t CDocInterface::DoubleClickChoice(uint64_t id, bool may_ask) {
  const COptions* options = central_.GetUserOptions();
  int32_t option = options != nullptr ? options->DocumentDoubleClickAction : 2;
  if (option == 0 || option == 1) return option;
  if (option != 2) {
    // A value from a newer or damaged options record: asked as the undecided choice.
    vaulder::WriteLogLine("CDocInterface::GetDefaultCommand: unknown double-click option " +
                          std::to_string(option));
  }
  if (!may_ask) return -1;
  bool remember = false;
  option = central_.AskDoubleClick(id, remember);
  if (option != 0 && option != 1) return -1;
  if (remember) central_.SetDoubleClickOption(option);
  return option;
}

int32_t CDocInterface::GetDefaultCommand(bool may_ask) {
  if (!IsSessionUsable() || central_.IsWaitingForServer()) return -1;
  const std::vector<int64_t> selection = list_.GetSelectedIds();
  if (selection.empty()) return -1;
  vaulder_object_info info;
  const auto id = static_cast<uint64_t>(selection.front());
  if (!GetObjectInfo(info, id, kPartsDefaultCommand, false)) return -1;
  const bool can_edit = CanEditDocument(info, true);
  const int32_t option = DoubleClickChoice(id, may_ask);
  if (option != 0 && option != 1) return -1;
  if (option == 0) return can_edit ? 23 : 30;
  return can_edit && info.get_is_locked_locally() ? 23 : 30;
}

}  // namespace vaulder_app
