// vaulder_database: reading stored objects: their ids, the current user's permission tests,
// the combined and united share lists, the summary with its signature check, private data and
// the search by unique id.
//
// Objects come from other members. A stored object whose signatures do not verify is refused:
// the operation answers false after a log line naming the object, so that one member's damaged
// object never stops another member's client at every view. An object whose checks passed is
// not checked again (rehashed and its cached verifications recomputed) until it is written
// again: a list of thousands of rows reads each record and opens its summary, nothing more.
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"

namespace {

// Answers questions about stored objects by fetching the cached record under `section_` and, where
// contents must be vouched for, checking its signatures. check_stored_object first consults
// `checked_objects_`; on a miss it verifies a clone through check_object, which may write the
// clone back with new cached verifications, and then remembers the result. The permission tests
// read the share list of the record directly. A false from the verifying methods can mean a
// missing object or a refused one, and only a refusal is logged here.
void log_refused(const char* function, uint64_t object_id) {
  vaulder::WriteLogLine(std::string(function) + ": object " + std::to_string(object_id) +
                        " refused: invalid signature");
}

}  // namespace

void vaulder_database::fetch_object_ids(uint32_t object_type, std::vector<int64_t>& ids) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::fetch_object_ids");
  // Answered from the index; no object is read for it.
  index_->get_object_ids_by_type(object_type, ids);
}

// ---- Permission tests -----------------------------------------------------------------------

bool vaulder_database::current_user_has(uint64_t object_id, uint32_t mask, bool* result) {
  // The return value says whether the object is stored and `*result` whether the user has the
  // rights. For a missing object `*result` is left as it was, so callers must look at the return
  // value first.
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
  if (!object) return false;
  // has_rights counts only an active entry (no removed mark) holding every bit of the mask.
  *result = object->get_share_list().has_rights(fetch_current_local_user().get_username(), mask);
  return true;
}

bool vaulder_database::current_user_may_lock_object(uint64_t object_id, bool* result) {
  return current_user_has(object_id, vaulder_object_share_list::kLock, result);
}

bool vaulder_database::current_user_may_override_lock(uint64_t object_id,
                                                      const std::string& lock_user_name,
                                                      bool* result) {
  critical_section_guard lock(&section_);
  if (!current_user_has(object_id, vaulder_object_share_list::kOverrideLock, result)) return false;
  // Without the override right the answer is still yes if the lock is held by the user named by
  // the caller. With bob holding the lock and "bob" passed in, `*result` becomes true.
  if (!*result) {
    // Not empty here: current_user_has has just found the object, and `section_` has been held
    // since.
    const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(object_id);
    std::string holder;
    int64_t time = 0;
    uint64_t token = 0;
    *result = object->get_lock_info(&holder, &time, &token) && holder == lock_user_name;
  }
  return true;
}

bool vaulder_database::current_user_has_share_bit_8(uint64_t object_id, bool* result) {
  return current_user_has(object_id, vaulder_object_share_list::kRights008, result);
}

bool vaulder_database::current_user_has_share_bits_16_32(uint64_t object_id, bool* result) {
  return current_user_has(object_id, vaulder_object_share_list::kRights030, result);
}

bool vaulder_database::current_user_has_share_bits_64_128_256(uint64_t object_id, bool* result) {
  // A single entry must hold the three bits together, 64 + 128 + 256 = 0x1C0; with only 64 and 128
  // the result is false.
  return current_user_has(object_id, vaulder_object_share_list::kRights1C0, result);
}

bool vaulder_database::current_user_has_share_bit_512(uint64_t object_id, bool* result) {
  return current_user_has(object_id, vaulder_object_share_list::kRights200, result);
}

bool vaulder_database::current_user_may_delete_object(uint64_t object_id, bool* result) {
  return current_user_has(object_id, vaulder_object_share_list::kDelete, result);
}

bool vaulder_database::current_user_may_modify_share_list(uint64_t object_id, bool* result) {
  return current_user_has(object_id, vaulder_object_share_list::kModifyShareList, result);
}

// ---- Signature checks -----------------------------------------------------------------------

bool vaulder_database::check_object(vaulder_crypto_manager& manager, int32_t month_limit,
                                    vaulder_object& object, bool share_list_only,
                                    bool in_transaction, const char* function) {
  // Takes a modifiable object because the caching check may add verifications to it. The month
  // limit decides whether the user's key is usable for that; without such a key the signatures are
  // checked in full and nothing is stored.
  critical_section_guard lock(&section_);
  vaulder_user& user = fetch_current_local_user();
  bool passed = false;
  if (user.has_usable_key(month_limit, clock_)) {
    bool changed = false;
    // Must live through the check below: it is the scope in which verdicts are remembered.
    const vaulder::signature_verdicts::scope remembered(verdicts_);
    passed = share_list_only
                 ? object.check_share_list_signature_with_caching(manager, *this, user, &changed)
                 : object.check_signatures_with_caching(nullptr, manager, *this, user, &changed);
    // Cached verifications let later sessions skip the expensive checks.
    if (passed && changed) {
      // A caller already inside a transaction, such as fold_share_lists, passes `in_transaction`,
      // so that the write joins it and is committed by the caller.
      if (!in_transaction) begin_transaction();
      // This also erases the object's entry in `checked_objects_`, so the check may be remembered
      // only after this method has returned.
      write_object(object);
      if (!in_transaction) commit_transaction();
    }
  } else {
    passed = share_list_only ? object.check_share_list_signature(manager, *this)
                             : object.check_signatures(nullptr, manager, *this);
  }
  // Logs under the name of the calling operation, not of this helper.
  if (!passed) log_refused(function, object.get_object_id());
  return passed;
}

bool vaulder_database::check_stored_object(vaulder_crypto_manager& manager, int32_t month_limit,
                                           const vaulder_object& stored, bool share_list_only,
                                           bool in_transaction, const char* function) {
  critical_section_guard lock(&section_);
  const uint64_t id = stored.get_object_id();
  const auto checked = checked_objects_.find(id);
  // The mapped value is true after a full check and false after a check of the share list alone. A
  // full check covers both kinds of request; an entry of false satisfies only a share-list
  // request, and a full one verifies again.
  if (checked != checked_objects_.end() && (checked->second || share_list_only)) return true;
  // The stored record is shared through the cache and const here, while the check may change its
  // object, so it works on a clone.
  std::unique_ptr<vaulder_object> clone = stored.clone();
  if (!check_object(manager, month_limit, *clone, share_list_only, in_transaction, function)) {
    return false;
  }
  // Has to come after check_object, whose write would erase the entry again.
  remember_checked_object(id, share_list_only);
  return true;
}

void vaulder_database::remember_checked_object(uint64_t object_id, bool share_list_only) {
  critical_section_guard lock(&section_);
  // A new entry starts as false. The value can only rise to true, so a later share-list check does
  // not downgrade an earlier full one.
  bool& full = checked_objects_[object_id];
  full = full || !share_list_only;
}

bool vaulder_database::check_local_object_signatures(vaulder_crypto_manager& manager,
                                                     int32_t month_limit, uint64_t object_id) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  // A missing object also gives false, but without a log line.
  if (!stored) return false;
  return check_stored_object(manager, month_limit, *stored, false, false,
                             "vaulder_database::check_local_object_signatures");
}

bool vaulder_database::get_local_object_info(vaulder_crypto_manager& manager, int32_t month_limit,
                                             uint64_t object_id, vaulder_object_info& info,
                                             bool skip_verification, uint32_t mask,
                                             const object_class_tags& tags) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  if (!stored) return false;
  // Fills `info` before any signature is checked. After a false return `info` may therefore hold
  // data of a refused object, and callers must go by the return value.
  if (!stored->get_info(manager, fetch_current_local_user(), *this, mask, info, tags.builder,
                        tags.header, tags.metadata, tags.version_metadata, tags.private_data)) {
    return false;
  }
  // The caller takes the summary without verification, and nothing is remembered as checked.
  if (skip_verification) return true;
  return check_stored_object(manager, month_limit, *stored, false, false,
                             "vaulder_database::get_local_object_info");
}

// ---- Share-list combinations ----------------------------------------------------------------

bool vaulder_database::fold_share_lists(
    vaulder_crypto_manager& manager, int32_t month_limit, const std::vector<uint64_t>& object_ids,
    vaulder_object_share_list& out,
    void (vaulder_object_share_list::*fold)(const vaulder_object_share_list&)) {
  critical_section_guard lock(&section_);
  // One transaction spans the whole walk, so cached verifications gained for many objects are
  // committed together.
  begin_transaction();
  // Starts from a default list; with no object ids that list is the result and the return value is
  // true.
  out = vaulder_object_share_list();
  bool folded_all = true;
  for (const uint64_t id : object_ids) {
    const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(id);
    if (!stored) {
      folded_all = false;
      // Leaves the loop instead of returning, so that the transaction is still committed and
      // verifications already written are kept. `out` then holds a partial fold that callers must
      // not use.
      break;
    }
    // Only the share list is read here, so only its signature is checked; an earlier full check
    // serves as well.
    if (!check_stored_object(manager, month_limit, *stored, true, true,
                             "vaulder_database::fold_share_lists")) {
      folded_all = false;
      break;
    }
    (out.*fold)(stored->get_share_list());
  }
  commit_transaction();
  return folded_all;
}

bool vaulder_database::get_common_share_list(vaulder_crypto_manager& manager, int32_t month_limit,
                                             const std::vector<uint64_t>& object_ids,
                                             vaulder_object_share_list& out) {
  // Shares its walk with the union below; only the member function that folds in the next list
  // differs.
  return fold_share_lists(manager, month_limit, object_ids, out,
                          &vaulder_object_share_list::combine_with);
}

bool vaulder_database::get_union_share_list(vaulder_crypto_manager& manager, int32_t month_limit,
                                            const std::vector<uint64_t>& object_ids,
                                            vaulder_object_share_list& out) {
  return fold_share_lists(manager, month_limit, object_ids, out,
                          &vaulder_object_share_list::union_with);
}

// ---- Private data and unique ids ------------------------------------------------------------

void vaulder_database::make_object_private_data(std::unique_ptr<vaulder_object_private_data>& out,
                                                uint64_t object_id, vaulder_crypto_manager& manager,
                                                vaulder_serialized_object* object) {
  // Builds a record in memory without storing it or looking up `object_id`. The content is sealed
  // for the current user, so someone must be logged in.
  critical_section_guard lock(&section_);
  vaulder_user& user = fetch_current_local_user();
  out = std::make_unique<vaulder_object_private_data>();
  out->set_username(user.get_username());
  out->set_time(clock_.Now());
  out->set_object_id(object_id);
  out->set_timestamp(0);
  out->set_private_data(object, manager, user);
}

bool vaulder_database::find_object_by_unique_id(const vaulder_object_unique_id& unique_id,
                                                uint64_t* object_id) {
  critical_section_guard lock(&section_);
  *object_id = 0;
  // `*object_id` is already 0 at this point, so a null id and a search without a match look the
  // same to the caller.
  if (unique_id.is_null()) return false;
  *object_id = fetch_matching_object_unique_id(unique_id);
  // Id 0 is reserved for not found by the search above.
  return *object_id != 0;
}
