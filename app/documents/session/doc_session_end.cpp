// CDocInterface at the end of a connection (the first-fill cache) and the questions other
// parts ask of the session's documents: the documents still locked here, a folder's combined
// share list, a version's position in a summary.
#include <memory>

#include "app/core/engine_port.h"
#include "app/core/fixed_filters.h"
#include "app/documents/doc_interface.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list.h"

namespace vaulder_app {

void CDocInterface::OnClientDisconnect(bool connection_lost) {
  if (state_ == nullptr || !started_) return;
  static_cast<void>(connection_lost);  // the work-file store tells the two apart
  state_->SuspendStores();
  if (!IsDocumentFilterId(current_filter_)) current_filter_ = kFilterRecentDocuments;
  state_->SetCurrentFilter(static_cast<int32_t>(current_filter_));
  if (session_.is_online_session()) {
    auto cache = std::make_unique<CDocState::CachedFilters>();
    int64_t object_timestamp = 0;
    int64_t private_data_timestamp = 0;
    if (objects_.get_last_known_object_timestamps(object_timestamp, private_data_timestamp)) {
      cache->session_identity[0] = static_cast<uint64_t>(object_timestamp);
      cache->session_identity[1] = static_cast<uint64_t>(private_data_timestamp);
    } else {
      // Timestamps of 0 never match a start record: the cache is never used.
      vaulder::WriteLogLine("CDocInterface::OnClientDisconnect: no last known timestamps");
    }
    const auto add_filter = [this, &cache](uint32_t filter_id) {
      std::vector<int64_t> ids;
      filters_.GetObjIDsInFilter(filter_id, ids, false);
      cache->filters.push_back({filter_id, std::vector<uint64_t>(ids.begin(), ids.end())});
    };
    for (uint32_t filter_id = kFilterRecentDocuments; filter_id <= kFilterTrulyUnreadDocuments;
         ++filter_id) {
      // Search results and transfers are the session's own: never cached.
      if (filter_id != kFilterSearchDocuments && filter_id != kFilterTransferDocuments) {
        add_filter(filter_id);
      }
    }
    for (std::vector<std::string>& path : filters_.GetFolderPaths()) {
      const uint32_t filter_id = filters_.GetPathID(path);
      if (filter_id == 0) continue;
      cache->folder_paths.push_back(std::move(path));
      cache->folder_path_ids.push_back(filter_id);
      add_filter(filter_id);
    }
    CDocState::CommandMasks& masks = state_->GetCachedCommandMasks();
    masks.ids.clear();
    masks.masks.clear();
    for (const auto& [id, mask] : masks_) {
      masks.ids.push_back(id);
      masks.masks.push_back(mask);
    }
    state_->SetCachedFilters(std::move(cache));
  }
  state_->SetCachedFiltersValid(true);
  state_->Store();  // pending while suspended: stored once by the resume
  state_->ResumeStores();
}

void CDocInterface::GetLockedDocumentIDs(std::vector<uint64_t>& ids) {
  ids.clear();
  std::vector<int64_t> members;
  filters_.GetObjIDsInFilter(kFilterLockedByMe, members, false);
  for (const int64_t id : members) {
    vaulder_object_info info;
    if (!GetObjectInfo(info, static_cast<uint64_t>(id), kPartsLock, false)) continue;
    if (info.get_is_locked_locally()) ids.push_back(static_cast<uint64_t>(id));
  }
}

bool CDocInterface::GetFolderShareList(vaulder_object_share_list& list,
                                       const std::vector<std::string>& path) {
  std::vector<int64_t> members;
  if (!filters_.GetObjIDsInFolder(path, members)) members.clear();
  list = vaulder_object_share_list();
  return objects_.get_union_share_list(std::vector<uint64_t>(members.begin(), members.end()), list);
}

bool CDocInterface::FindVersionIndex(vaulder_object_info& info, uint32_t version_id,
                                     int32_t& index) {
  auto& versions = info.get_versions();
  for (int32_t i = 0; i < static_cast<int32_t>(versions.GetSize()); ++i) {
    if (versions.GetAt(i)->version_id == version_id) {
      index = i;
      return true;
    }
  }
  index = -1;
  return false;
}

}  // namespace vaulder_app
