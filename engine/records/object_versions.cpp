// vaulder_object: the version chain: lookup, upload and download planning, reconstruction
// chains and the size bookkeeping. Only desynchronize_versions changes the record.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object.h"

// Answers questions about a record's versions from versions_, which must stay in ascending id
// order because lookup is a binary search and the last element is taken as the newest. Key
// requests first open the object key for the user and then let the version open its own datastream
// key with it. Download planning walks from oldest to newest, while a reconstruction chain is
// followed from newest to oldest through the parent ids, where 0 means no parent. An id that
// breaks these rules ends in a fatal error, whereas a key that can't be opened gives false.
vaulder_object_version* vaulder_object::fetch_version(uint32_t version_id, int32_t* index,
                                                      bool missing_allowed) const {
  const auto found = std::lower_bound(versions_.begin(), versions_.end(), version_id,
                                      [](const std::unique_ptr<vaulder_object_version>& version,
                                         uint32_t id) { return version->get_version_id() < id; });
  // Written even when the id is absent: it is then the position where the id would be inserted, so
  // looking up 2 among ids 1 and 3 gives 1.
  if (index != nullptr) *index = static_cast<int32_t>(found - versions_.begin());
  if (found != versions_.end() && (*found)->get_version_id() == version_id) return found->get();
  if (!missing_allowed) {
    VAULDER_FATAL_TEXT("vaulder_object::fetch_version", "invalid version id");
  }
  return nullptr;
}

// A new delta can build only on the newest version, which must be complete. An empty record gives
// 0, the same value that marks a version without a parent.
uint32_t vaulder_object::get_test_delta_parent_version_id() const {
  if (versions_.empty()) return 0;
  if (!versions_.back()->is_complete()) {
    VAULDER_FATAL_TEXT("vaulder_object::get_test_delta_parent_version_id", "invalid version");
  }
  return versions_.back()->get_version_id();
}

bool vaulder_object::get_version_upload_info(vaulder_crypto_manager& manager, vaulder_user& user,
                                             uint32_t version_id, uint32_t* delta_parent_id,
                                             symmetric_reference& datastream_key, ClearBuffer& iv,
                                             int64_t* size) const {
  static constexpr char kMethod[] = "vaulder_object::get_version_upload_info";
  symmetric_reference object_key;
  if (!open_object_key(manager, user, object_key)) return false;
  int32_t index = 0;
  const vaulder_object_version* version = fetch_version(version_id, &index, true);
  if (version == nullptr) VAULDER_FATAL_TEXT(kMethod, "invalid version id");
  // Only the newest version can be uploaded, and only while it is incomplete. A version was found,
  // so versions_ is not empty and back() is valid.
  if (version != versions_.back().get() || version->is_complete()) {
    VAULDER_FATAL_TEXT(kMethod, "invalid version");
  }
  if (!version->get_datastream_key(manager, object_key, datastream_key)) return false;
  *delta_parent_id = version->get_delta_parent_version_id();
  iv = version->get_iv();
  *size = version->get_size();
  return true;
}

bool vaulder_object::get_version_datastream_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                                uint32_t version_id,
                                                ClearBuffer& first_completion_buffer,
                                                symmetric_reference& datastream_key,
                                                ClearBuffer& iv) const {
  symmetric_reference object_key;
  if (!open_object_key(manager, user, object_key)) return false;
  // Passing false makes an unknown id fatal, so the result is used without a null check. Unlike
  // the upload query, this accepts older and complete versions too.
  const vaulder_object_version* version = fetch_version(version_id, nullptr, false);
  if (!version->get_datastream_key(manager, object_key, datastream_key)) return false;
  first_completion_buffer = version->get_first_completion_buffer();
  iv = version->get_iv();
  return true;
}

uint64_t vaulder_object::get_last_version_info(uint32_t* version_id, int32_t chunk_size,
                                               double* upload_value, bool* complete) const {
  if (versions_.empty()) VAULDER_FATAL("vaulder_object::get_last_version_info");
  const vaulder_object_version& newest = *versions_.back();
  *version_id = newest.get_version_id();
  *upload_value = newest.get_upload_value();
  *complete = newest.is_complete();
  // Start of the last chunk, counted from the version's offset: offset 1000, size 50 and chunk
  // size 10 give 1040.
  return static_cast<uint64_t>(newest.get_offset() + newest.get_size() - int64_t{chunk_size});
}

// Fills three parallel lists, one entry per version that still lacks bytes: its id, where to
// resume and how much to request. With 40 of 100 bytes held in version 1, none of 80 in version 2
// and a budget of 100, the plan is 60 bytes from offset 40, then 40 bytes from offset 0.
void vaulder_object::get_unsynchronized_versions(int32_t budget, std::vector<uint32_t>& version_ids,
                                                 std::vector<uint64_t>& offsets,
                                                 std::vector<uint32_t>& amounts,
                                                 bool* all_synchronized,
                                                 const vaulder_version_pieces* fetched) const {
  version_ids.clear();
  offsets.clear();
  amounts.clear();
  *all_synchronized = true;
  int64_t remaining = budget;
  for (const auto& version : versions_) {
    int64_t held = version->get_synchronized_size();
    if (fetched != nullptr) {
      // Pieces are chained: each one found moves held forward, and the next must start at that new
      // position. A null fetched counts stored bytes only.
      for (int64_t more = 0; (more = fetched->held_after(version->get_version_id(), held)) > 0;) {
        held += more;
      }
    }
    const int64_t missing = version->get_size() - held;
    if (missing <= 0) continue;
    *all_synchronized = false;
    // The lower bound of 0 keeps a negative budget from wrapping into a huge unsigned amount.
    const int64_t amount = std::max<int64_t>(0, std::min(missing, remaining));
    version_ids.push_back(version->get_version_id());
    offsets.push_back(static_cast<uint64_t>(held));
    amounts.push_back(static_cast<uint32_t>(amount));
    remaining -= amount;
    // Checked after the entry is added, so a budget of 0 still reports the first incomplete
    // version, with amount 0.
    if (remaining < 1) break;
  }
}

// Lists the versions needed to rebuild version_id, the full one first and the requested one last.
// The caller must pass an empty list.
void vaulder_object::get_version_reconstruction_chain(std::vector<uint32_t>& ids,
                                                      uint32_t version_id, bool* not_all_local,
                                                      uint32_t* base_parent_id) const {
  static constexpr char kMethod[] = "vaulder_object::get_version_reconstruction_chain";
  if (!ids.empty()) VAULDER_FATAL(kMethod);
  *not_all_local = false;
  uint32_t wanted = version_id;
  // One backward pass is enough because a parent must be older than its delta. For version 4 with
  // parent 3, it meets 4, then looks for 3 among the remaining older versions.
  for (auto version = versions_.rbegin(); version != versions_.rend(); ++version) {
    if ((*version)->get_version_id() != wanted) continue;
    // One partly held version is enough to set the flag; versions outside the chain don't affect
    // it.
    if ((*version)->get_synchronized_size() != (*version)->get_size()) *not_all_local = true;
    ids.insert(ids.begin(), wanted);
    if ((*version)->get_delta_parent_version_id() == 0) {
      *base_parent_id = 0;
      return;
    }
    wanted = (*version)->get_delta_parent_version_id();
  }
  // Reached when the requested id is unknown, or when a parent is absent or not older than its
  // delta.
  VAULDER_FATAL_TEXT(kMethod, "invalid version id");
}

uint64_t vaulder_object::get_versions_size() const {
  uint64_t total = 0;
  for (const auto& version : versions_) total += static_cast<uint64_t>(version->get_size());
  return total;
}

// Counts stored bytes only; fetched pieces that the download plan accepts are not considered here.
uint64_t vaulder_object::get_unsynchronized_versions_size() const {
  uint64_t total = 0;
  for (const auto& version : versions_) {
    total += static_cast<uint64_t>(version->get_size() - version->get_synchronized_size());
  }
  return total;
}

double vaulder_object::get_synchronize_progress() const {
  const uint64_t total = get_versions_size();
  // Avoids dividing by zero. A record whose versions are all empty therefore reports 0.0, although
  // its download plan reports everything synchronized.
  if (total == 0) return 0.0;
  return static_cast<double>(total - get_unsynchronized_versions_size()) /
         static_cast<double>(total);
}

// Sets every held size back to 0, so the next download plan starts each version at offset 0 unless
// fetched pieces cover its beginning.
void vaulder_object::desynchronize_versions() {
  for (auto& version : versions_) {
    if (version->get_size() < 0) {
      VAULDER_FATAL_TEXT("vaulder_object_version::set_synchronized_datastream_size",
                         "invalid size");
    }
    version->set_synchronized_datastream_size(0);
  }
}
