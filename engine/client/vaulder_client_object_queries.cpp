// Object queries: the local database's object summaries, permission tests and share-list
// folds for the logged-in user, with what only the engine client knows added (the transfer
// marks, the user interface's default private data). Every one reads the current local user,
// so each waits, answering false, until the session has made that user the database's
// current one.
#include <utility>

#include "engine/client/vaulder_client.h"

// Takes a different gate from the other queries here: is_session_ready instead of
// is_local_user_ready. The groups go through a local pointer first, so that a false answer leaves
// the caller's own groups in place.
bool vaulder_client::get_share_groups(std::unique_ptr<vaulder_share_groups>& out) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  // Null when the stored groups' signature is refused (logged by the database).
  std::unique_ptr<vaulder_share_groups> groups =
      database_->get_local_share_groups(get_crypto_manager());
  if (groups == nullptr) return false;
  out = std::move(groups);
  return true;
}

// The result tells only whether the local user was ready; the signature itself is handed over in
// out, which replaces and frees whatever the caller's pointer held.
bool vaulder_client::sign_user_key_set(vaulder_user& target, bool transitive,
                                       std::unique_ptr<vaulder_user_key_signature>& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  out = database_->make_user_key_signature(target, get_crypto_manager(), transitive);
  return true;
}

// The database fills out first, then the parts it cannot know are added according to mask. Since
// out goes straight to the database, its content must not be relied on after false.
bool vaulder_client::get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  // Must stay ahead of the read of key_expiry_months_ below.
  get_office_data_parameters();
  vaulder_database::object_class_tags tags;
  tags.builder = callbacks_.object_builder;
  tags.header = callbacks_.header_object_class;
  tags.metadata = callbacks_.metadata_object_class;
  tags.version_metadata = callbacks_.version_metadata_object_class;
  tags.private_data = callbacks_.private_data_object_class;
  if (!database_->get_local_object_info(get_crypto_manager(), key_expiry_months_, object_id, out,
                                        false, mask, tags)) {
    return false;
  }
  if ((mask & vaulder_object_info::kVersionSummary) != 0) {
    int32_t request_id = 0;
    bool upload = false;
    bool keep_locked = false;
    // The three locals are outputs of the lookup and count only when marked is true. A marked
    // upload sets uploading alone, any other mark sets synchronizing alone, and an unmarked object
    // clears both.
    const bool marked = get_marked_enqueued(object_id, request_id, upload, keep_locked);
    out.get_is_uploading() = marked && upload;
    out.get_is_synchronizing() = marked && !upload;
  }
  // The default stands in only when private data was asked for and the database supplied none. It
  // is chosen by the object's type, which is read from out, so this step has to follow the
  // database call.
  if ((mask & vaulder_object_info::kPrivateData) != 0 && out.get_private_data_object() == nullptr) {
    out.get_private_data_object() =
        callbacks_.private_data_default_object(static_cast<int32_t>(out.get_type()));
  }
  return true;
}

bool vaulder_client::fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  std::vector<int64_t> ids;
  database_->fetch_object_ids(object_type, ids);
  // The database lists signed ids while callers use unsigned ones, so each is converted here.
  // Earlier content of out is replaced, and no match gives an empty list with true.
  out.assign(ids.begin(), ids.end());
  return true;
}

// Only computes the id from the texts and the office's security level. Whether an object already
// holds it is a separate question, put to fetch_matching_object_unique_id.
bool vaulder_client::make_object_unique_id(const std::vector<std::string>& texts,
                                           vaulder_object_unique_id& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  get_office_data_parameters();
  out.make(get_crypto_manager(), office_security_level_, texts);
  return true;
}

bool vaulder_client::fetch_matching_object_unique_id(const vaulder_object_unique_id& unique_id,
                                                     uint64_t& object_id) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  uint64_t found = 0;
  // No match is an answer, not a failure: the caller gets true with object_id 0. The reset keeps
  // that so whatever the lookup left in found.
  if (!database_->find_object_by_unique_id(unique_id, &found)) found = 0;
  object_id = found;
  return true;
}

// Shared body of the permission tests, with the database's test passed as a member pointer. False
// means that the question could not be answered, and out is then untouched; a denied permission is
// true with out set to false.
bool vaulder_client::current_user_test_object(uint64_t object_id, permission_test test, bool& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  bool result = false;
  if (!(database_.get()->*test)(object_id, &result)) return false;
  out = result;
  return true;
}

bool vaulder_client::current_user_may_lock_object(uint64_t object_id, bool& out) {
  return current_user_test_object(object_id, &vaulder_database::current_user_may_lock_object, out);
}

// Repeats the shared body because this database test also takes user_name_, which does not fit the
// permission_test signature.
bool vaulder_client::current_user_may_override_lock(uint64_t object_id, bool& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  bool result = false;
  if (!database_->current_user_may_override_lock(object_id, user_name_, &result)) return false;
  out = result;
  return true;
}

bool vaulder_client::current_user_has_share_bit_8(uint64_t object_id, bool& out) {
  return current_user_test_object(object_id, &vaulder_database::current_user_has_share_bit_8, out);
}

bool vaulder_client::current_user_has_share_bits_16_32(uint64_t object_id, bool& out) {
  return current_user_test_object(object_id, &vaulder_database::current_user_has_share_bits_16_32,
                                  out);
}

bool vaulder_client::current_user_has_share_bits_64_128_256(uint64_t object_id, bool& out) {
  return current_user_test_object(object_id,
                                  &vaulder_database::current_user_has_share_bits_64_128_256, out);
}

bool vaulder_client::current_user_has_share_bit_512(uint64_t object_id, bool& out) {
  return current_user_test_object(object_id, &vaulder_database::current_user_has_share_bit_512,
                                  out);
}

bool vaulder_client::current_user_may_delete_object(uint64_t object_id, bool& out) {
  return current_user_test_object(object_id, &vaulder_database::current_user_may_delete_object,
                                  out);
}

// The answer holds only while the lock is held inside the call. A share list request queued later
// can still be refused when its worker builds the change.
bool vaulder_client::current_user_may_modify_share_list(uint64_t object_id, bool& out) {
  return current_user_test_object(object_id, &vaulder_database::current_user_may_modify_share_list,
                                  out);
}

// Runs either fold under one lock. False means that the user is not ready or that the fold itself
// failed; an empty id list is passed on unchecked.
bool vaulder_client::fold_share_lists(const std::vector<uint64_t>& object_ids, share_list_fold fold,
                                      vaulder_object_share_list& out) {
  critical_section_guard lock(&lock_);
  if (!is_local_user_ready()) return false;
  get_office_data_parameters();
  return (database_.get()->*fold)(get_crypto_manager(), key_expiry_months_, object_ids, out);
}

bool vaulder_client::get_common_share_list(const std::vector<uint64_t>& object_ids,
                                           vaulder_object_share_list& out) {
  return fold_share_lists(object_ids, &vaulder_database::get_common_share_list, out);
}

bool vaulder_client::get_union_share_list(const std::vector<uint64_t>& object_ids,
                                          vaulder_object_share_list& out) {
  return fold_share_lists(object_ids, &vaulder_database::get_union_share_list, out);
}
