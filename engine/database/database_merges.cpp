// vaulder_database: taking in what the server sends about objects: whole objects and changes
// with their server timestamps, deletions, the current user's private data, and the audit
// numbers the client reports when it asks for changes.
//
// One store transaction per answer; data files are cut back or removed only after the commit,
// so a crash or a cancel never leaves records that count bytes a file no longer holds. The
// answer's public-key signature checks are made on the machine's cores beside the merge, which
// takes each item in order as it always does and keeps nothing until every verdict is in.
//
// Objects come from other members through the server. An item that fails its checks is
// refused with a log line and skipped; its id is kept in a deleted-object record so that its
// later changes are skipped like those of a deleted object, in later sessions too. An answer
// that breaks the protocol itself (an item older than what we hold, a change of an object we
// never had, private data of another user) is refused whole: logged, the transaction aborted,
// false to the caller, which ends the connection. Nothing of it is stored, so the next session
// asks again from the same timestamps; the user can still work offline.
#include <algorithm>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/signature_checks.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"

namespace {

constexpr char kMerge[] = "vaulder_database::merge_local_objects";

bool same_unique_id(const vaulder_object_unique_id& a, const vaulder_object_unique_id& b) {
  return a.is_null() == b.is_null() && a.get_id().GetSize() == b.get_id().GetSize() &&
         a.get_id() == b.get_id();
}

}  // namespace

void vaulder_database::refuse_object(uint64_t object_id, const std::string& reason) {
  vaulder::WriteLogLine(std::string(kMerge) + ": object " + std::to_string(object_id) +
                        " refused: " + reason);
  write_refused_object(object_id, reason);
}

bool vaulder_database::merge_object_item(vaulder_crypto_manager& manager, int64_t last_known,
                                         const vaulder_object& item,
                                         const merge_callbacks& callbacks,
                                         std::vector<uint64_t>& removed,
                                         std::vector<std::pair<uint64_t, uint64_t>>& truncated,
                                         uint64_t* newest, const char** refusal) {
  vaulder_user& user = fetch_current_local_user();
  const uint64_t id = item.get_object_id();
  if (static_cast<int64_t>(item.get_timestamp()) < last_known) {
    *refusal = "invalid timestamp";
    return false;
  }
  uint32_t word = 0;
  if (item.has_share_list_audit() &&
      !item.get_share_list().get_permissions(user.get_username(), &word)) {
    // The user left the object's share list: it is no longer the user's.
    delete_local_objects({id}, true, item.get_timestamp());
    removed.push_back(id);
    return false;
  }
  if (is_refused_object(id)) return false;
  const bool whole = !item.get_audits().empty() &&
                     item.get_audits().front()->get_action() == vaulder_object_audit::kCreate;
  std::unique_ptr<vaulder_object> merged;
  if (whole) {
    merged = std::make_unique<vaulder_object>();
  } else {
    const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(id);
    if (!stored) {
      if (is_deleted_object(id)) return false;
      *refusal = "missing object";
      return false;
    }
    merged = stored->clone();
  }
  bool rolled_back = false;
  if (!merged->merge_change(manager, *this, &user, item, true, false, &rolled_back)) {
    refuse_object(id, "merge_change failed");
    return false;
  }
  if (merged->has_header_audit()) {
    std::unique_ptr<vaulder_serialized_object> header;
    vaulder_object_unique_id computed;
    if (!merged->get_header(manager, user, callbacks.builder,
                            callbacks.header_class_tag(merged->get_type()), header)) {
      refuse_object(id, "invalid header");
      return false;
    }
    callbacks.unique_id(*header, merged->get_type(), computed);
    if (!same_unique_id(computed, merged->get_unique_id())) {
      refuse_object(id, "invalid unique id");
      return false;
    }
  }
  // merge_change has checked every merged audit's signature and right and what each vouches
  // for (share list, header, version metadata and datastreams), recording the user's cached
  // verifications in the record written below; the audits held before were checked when they
  // were stored. A second walk over the merged record would verify every signature of a new
  // object again, so there is none.
  if (rolled_back) truncated.emplace_back(id, merged->get_total_datastream_size());
  *newest = std::max(*newest, merged->get_timestamp());
  write_object(std::move(merged));
  // A whole object's merge checked its whole trail, as check_object would.
  if (whole) remember_checked_object(id, false);
  return true;
}

bool vaulder_database::refuse_answer(const char* function, const std::string& reason) {
  vaulder::WriteLogLine(std::string(function) + ": answer refused: " + reason);
  abort_transaction();
  return false;
}

vaulder_database::merge_pass vaulder_database::merge_items(
    const std::vector<uint64_t>* deleted_ids, vaulder_crypto_manager& manager,
    const std::vector<std::unique_ptr<vaulder_object>>& items,
    const std::vector<std::unique_ptr<vaulder_object_private_data>>* private_data,
    uint64_t deletion_timestamp, const merge_callbacks& callbacks) {
  merge_pass pass;
  begin_transaction();
  pass.last_known = fetch_last_known_object_timestamp();
  if (deleted_ids != nullptr) {
    delete_local_objects(*deleted_ids, true, deletion_timestamp);
    pass.removed.insert(pass.removed.end(), deleted_ids->begin(), deleted_ids->end());
  }
  const size_t count = items.size();
  for (size_t i = 0; i < count; ++i) {
    if (items[i] == nullptr) {
      pass.refusal = "no object";
      return pass;
    }
    const char* refusal = nullptr;
    const bool merged = merge_object_item(manager, pass.last_known, *items[i], callbacks,
                                          pass.removed, pass.truncated, &pass.newest, &refusal);
    if (refusal != nullptr) {
      pass.refusal =
          std::string(refusal) + " of object " + std::to_string(items[i]->get_object_id());
      return pass;
    }
    if (merged && private_data != nullptr && (*private_data)[i] != nullptr) {
      vaulder_object_private_data& record = *(*private_data)[i];
      pass.newest_private_data = std::max(pass.newest_private_data, record.get_timestamp());
      write_object_private_data(record);
    }
    if (callbacks.cancel != nullptr && callbacks.cancel->load()) {
      pass.cancelled = true;
      return pass;
    }
    if (callbacks.progress) {
      callbacks.progress(static_cast<int32_t>(i * 1000 / count), 0);
    }
  }
  return pass;
}

bool vaulder_database::merge_local_objects(
    const std::vector<uint64_t>* deleted_ids, vaulder_crypto_manager& manager, int32_t month_limit,
    bool skip_verification, uint64_t newest_object_timestamp,
    const std::vector<std::unique_ptr<vaulder_object>>& items,
    const std::vector<std::unique_ptr<vaulder_object_private_data>>* private_data,
    uint64_t deletion_timestamp, const merge_callbacks& callbacks) {
  critical_section_guard lock(&section_);
  require_open(kMerge);
  static_cast<void>(month_limit);
  static_cast<void>(skip_verification);
  if (private_data != nullptr && private_data->size() != items.size()) VAULDER_FATAL(kMerge);
  // The items' public-key checks go to the helper threads as the walk reaches them, each
  // answered "valid" at once (signature_checks.h): nearly every check of a page is, and the
  // walk does not wait for one. The walk's store transaction stays open and its log lines are
  // held until every verdict is in; should one say invalid, the walk is undone and walked
  // again with the verdicts made.
  merge_pass pass;
  std::vector<vaulder::signature_check> made;
  bool stands = false;
  {
    vaulder::LogHold held;
    const std::unique_ptr<vaulder::signature_check_stream> stream =
        manager.start_signature_stream();
    // Each new object's key is received through a key agreement, a scalar product as costly
    // as half a check: the helpers make them ahead of the walk, which then only takes them.
    vaulder_user& user = fetch_current_local_user();
    for (const auto& item : items) {
      if (item != nullptr) item->prepare_object_key(manager, user);
    }
    pass = merge_items(deleted_ids, manager, items, private_data, deletion_timestamp, callbacks);
    // A cancelled walk is undone and asked for again by the next session: what it wrote to
    // the log may rest on verdicts never made.
    if (pass.cancelled) {
      stream->abandon();
      abort_transaction();
      return true;
    }
    if (callbacks.beside_checks) {
      // The caller's work is none of the walk's, nor are its log lines.
      const vaulder::LogPassThrough through;
      while (stream->make_one()) callbacks.beside_checks();
    }
    stands = manager.finish_signature_stream(*stream, made);
    if (stands) held.release();
  }
  if (!stands) {
    abort_transaction();
    const vaulder::signature_check_answers answers(manager, made);
    pass = merge_items(deleted_ids, manager, items, private_data, deletion_timestamp, callbacks);
    if (pass.cancelled) {
      abort_transaction();
      return true;
    }
  }
  if (!pass.refusal.empty()) return refuse_answer(kMerge, pass.refusal);
  const uint64_t newest = std::max(pass.newest, newest_object_timestamp);
  if (static_cast<int64_t>(newest) > pass.last_known &&
      static_cast<int64_t>(newest) > fetch_last_known_object_timestamp()) {
    write_last_known_object_timestamp(static_cast<int64_t>(newest));
  }
  if (static_cast<int64_t>(pass.newest_private_data) >
      fetch_last_known_object_private_data_timestamp()) {
    write_last_known_object_private_data_timestamp(static_cast<int64_t>(pass.newest_private_data));
  }
  commit_transaction();
  for (const auto& [id, length] : pass.truncated) {
    static_cast<void>(datastreams_->rollback_version_datastream(id, length));
  }
  for (const uint64_t id : pass.removed) {
    static_cast<void>(datastreams_->rollback_version_datastream(id, 0));
  }
  if (callbacks.progress) callbacks.progress(0, 0);
  return true;
}

void vaulder_database::delete_local_objects(const std::vector<uint64_t>& object_ids,
                                            bool in_transaction, uint64_t timestamp) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::delete_local_objects");
  if (!in_transaction) begin_transaction();
  for (const uint64_t id : object_ids) {
    remove_object(id);
    remember_deleted_object(id);
  }
  if (static_cast<int64_t>(timestamp) > fetch_last_known_object_timestamp()) {
    write_last_known_object_timestamp(static_cast<int64_t>(timestamp));
  }
  remove_object_private_data(true, object_ids);
  if (in_transaction) return;
  commit_transaction();
  for (const uint64_t id : object_ids) {
    static_cast<void>(datastreams_->rollback_version_datastream(id, 0));
  }
}

void vaulder_database::remove_object_private_data(bool in_transaction,
                                                  const std::vector<uint64_t>& object_ids) {
  static constexpr char kFunction[] = "vaulder_database::remove_object_private_data";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  const std::string name = fetch_current_local_user().get_username();
  if (!in_transaction) begin_transaction();
  for (const uint64_t id : object_ids) {
    const uint32_t number = index_->find_object_private_data_record(name, id);
    if (number == kNoRecord) continue;
    store_.delete_record(number);
    private_data_cache_.remove(number);
    index_->remove_object_private_data_index(name, id);
  }
  if (!in_transaction) commit_transaction();
}

bool vaulder_database::merge_local_object_private_data(
    const std::vector<std::unique_ptr<vaulder_object_private_data>>& records) {
  static constexpr char kFunction[] = "vaulder_database::merge_local_object_private_data";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  const std::string name = fetch_current_local_user().get_username();
  begin_transaction();
  uint64_t newest = 0;
  for (const auto& record : records) {
    if (record == nullptr) return refuse_answer(kFunction, "no record");
    if (record->get_username() != name) return refuse_answer(kFunction, "invalid username");
    if (static_cast<int64_t>(record->get_timestamp()) <= 0) {
      return refuse_answer(kFunction, "invalid timestamp");
    }
    newest = std::max(newest, record->get_timestamp());
    const uint64_t id = record->get_object_id();
    if (index_->find_object_record(static_cast<int64_t>(id)) == kNoRecord) {
      // An object refused for another member's content, or deleted since the record was
      // sent, leaves its private data nowhere to go: skipped, its timestamp still counted so
      // that the next synchronisation does not bring it again.
      if (!is_deleted_object(id) && !is_refused_object(id)) {
        return refuse_answer(kFunction, "invalid id " + std::to_string(id));
      }
      vaulder::WriteLogLine(std::string(kFunction) + ": private data of object " +
                            std::to_string(id) + " skipped");
      continue;
    }
    write_object_private_data(*record);
  }
  if (static_cast<int64_t>(newest) > fetch_last_known_object_private_data_timestamp()) {
    write_last_known_object_private_data_timestamp(static_cast<int64_t>(newest));
  }
  commit_transaction();
  return true;
}

void vaulder_database::remember_deleted_object(uint64_t object_id) {
  critical_section_guard lock(&section_);
  deleted_objects_.SetAt(object_id, 1);
}

bool vaulder_database::is_deleted_object(uint64_t object_id) {
  critical_section_guard lock(&section_);
  uint8_t value = 0;
  return deleted_objects_.Lookup(object_id, value);
}

void vaulder_database::get_object_audit_timestamps(const std::vector<uint64_t>& object_ids,
                                                   std::vector<int32_t>& numbers) {
  static constexpr char kFunction[] = "vaulder_database::get_object_audit_timestamps";
  critical_section_guard lock(&section_);
  if (!numbers.empty()) VAULDER_FATAL(kFunction);
  for (const uint64_t id : object_ids) {
    const vaulder_record_pointer<vaulder_object> object = fetch_object_cached(id);
    numbers.push_back(object && !object->get_audits().empty()
                          ? object->get_audits().back()->get_audit_number()
                          : 0);
  }
}
