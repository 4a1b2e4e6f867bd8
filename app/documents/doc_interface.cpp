// CDocInterface: construction, session start and stop, the state's link to the session.
#include "app/documents/doc_interface.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/core/engine_port.h"
#include "engine/base/fatal_error.h"

namespace vaulder_app {

// The state's view of the session: the central interface's folders and the engine's store.
class CDocInterface::StateSession final : public DocStateSession {
 public:
  StateSession(DocumentsCentral& central, SessionPort& session, UsersKeysPort& users)
      : central_(central), session_(session), users_(users) {}
  std::string GetUserRootFolder() override { return central_.GetUserRootFolder(); }
  std::string GetTempFolder() override { return central_.GetTempFolder(); }
  std::string GetWorkingFolder() override { return central_.GetWorkingFolder(); }
  std::string GetCopyFolder() override { return central_.GetCopyFolder(); }
  bool CurrentUserHasNullKey(bool& null_key) override {
    return users_.current_user_has_null_key(null_key);
  }
  bool StoreDocumentState(CDocState& state) override {
    return session_.store_local_persistent_state(1, &state);
  }

 private:
  DocumentsCentral& central_;
  SessionPort& session_;
  UsersKeysPort& users_;
};

CDocInterface::CDocInterface(DocumentsCentral& central, DocumentFilters& filters,
                             DocumentList& list, SessionPort& session, ObjectsPort& objects,
                             UsersKeysPort& users)
    : central_(central),
      filters_(filters),
      list_(list),
      session_(session),
      objects_(objects),
      users_(users),
      state_session_(std::make_unique<StateSession>(central, session, users)) {}

// Defined here because StateSession is complete only in this source file; the header merely
// declares it, and a unique_ptr cannot delete an incomplete type.
CDocInterface::~CDocInterface() = default;

CDocState& CDocInterface::GetStateObject() {
  if (state_ == nullptr) VAULDER_FATAL("CDocInterface::GetStateObject");
  return *state_;
}

// Gets the state first, then fills filters and list from it. Each failure before the fill returns
// with state_ null, because the old state is dropped at the top, so HasStateObject() then answers
// false.
bool CDocInterface::Start(const DocStartRecord& start) {
  state_.reset();
  bool null_key = false;
  if (!users_.current_user_has_null_key(null_key)) return false;
  // A user with a null key starts with a new, empty state that is not stored here; for the others
  // the state must be read back, and anything but kRead ends the start.
  if (null_key) {
    state_ = std::make_unique<CDocState>();
  } else {
    std::unique_ptr<CDocState> restored;
    if (central_.RetrieveDocumentState(restored) != StateRetrieval::kRead || restored == nullptr) {
      return false;
    }
    state_ = std::move(restored);
  }
  // The state gets its session link before Store(), the first call here that asks it to write
  // itself.
  state_->SetSessionInfo(state_session_.get());
  if (!null_key) state_->Store();

  const auto began = std::chrono::steady_clock::now();
  list_.Clear();
  const int32_t stored_filter = state_->GetCurrentFilter();
  // A stored id that is not a known filter falls back to Recent Documents instead of being passed
  // on.
  current_filter_ = IsDocumentFilterId(stored_filter) ? static_cast<uint32_t>(stored_filter)
                                                      : kFilterRecentDocuments;
  const CDocState::CachedFilters& cache = state_->GetCachedFilters();
  // The cache counts only when both timestamps match this start. With a cached identity of {100,
  // 40}, a start record of 100 and 41 rejects it, and the fill then gets neither the cached
  // filters nor the cached masks.
  const bool cache_fits =
      state_->HasReadCachedPart() &&
      cache.session_identity[0] == static_cast<uint64_t>(start.last_object_timestamp) &&
      cache.session_identity[1] == static_cast<uint64_t>(start.last_private_data_timestamp);
  DoInitialFilterAndDisplaySequence(cache_fits ? &cache : nullptr,
                                    cache_fits ? &state_->GetCachedCommandMasks() : nullptr,
                                    &start);
  // The session ended while the first fill read its summaries.
  if (state_ == nullptr) return false;
  started_ = true;
  SetFilter(current_filter_, false, 0);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  central_.DebugLog("CDocInterface::Start: " + std::to_string(elapsed.count()) + " ms");
  return true;
}

// Does not look at started_, so it also cleans up after a Start that returned early. The
// generation moves on first, so a fill waiting between two slices finds it changed and stops.
void CDocInterface::Stop() {
  ++fill_generation_;
  launch_context_ = std::make_unique<QObject>();
  state_.reset();
  if (!secure_delete_files_.empty()) {
    central_.SecureDeleteFiles(secure_delete_files_);
    secure_delete_files_.clear();
  }
  masks_.clear();
  status_texts_.clear();
  list_.Clear();
  active_ = false;
  started_ = false;
}

void CDocInterface::RemoveInUseTempFiles(std::vector<std::string>& files) {
  if (state_ == nullptr || files.empty()) return;
  std::vector<uint64_t> ids;
  std::vector<std::string> uploaded;
  state_->GetUploadFiles(ids, uploaded);
  // `ids` and `uploaded` are parallel lists. An upload whose details cannot be read, or that is no
  // longer active, leaves its file in `files`.
  for (size_t i = 0; i < ids.size(); ++i) {
    int32_t version = 0;
    std::string file;
    bool keep_locked = false, secure_delete = false, spare = false, active = false;
    uint64_t iterator = 0, backup = 0, copy = 0;
    if (!state_->GetUploadInfo(ids[i], version, file, keep_locked, secure_delete, spare, active,
                               iterator, backup, copy) ||
        !active) {
      continue;
    }
    // The same file however its path was spelled ("a//b", "a/./b").
    const std::filesystem::path in_use = std::filesystem::path(uploaded[i]).lexically_normal();
    // Both paths are normalised as text only, without touching the disk, so symbolic links are not
    // resolved. "/t//a" and "/t/./a" both match "/t/a", and every match is erased.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&in_use](const std::string& path) {
                                 return std::filesystem::path(path).lexically_normal() == in_use;
                               }),
                files.end());
  }
}

}  // namespace vaulder_app
