// The members' object requests as the server takes them: new objects, changes, private data
// of objects and deletions, each checked with the record code and taken whole or not at all,
// and what the other members must hear of them. A client's lock token stays with the client:
// the stored record keeps none, so no other installation takes that lock for its own.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "engine/records/share_list.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_peer {

namespace {

// The request methods hold the office's mutex from start to end and report a refusal as text in
// *refusal with the result false. To take a batch whole or not at all, create_objects() merges
// every object before it stores one, set_object_private_data() and delete_objects() check the full
// list first, and modify_objects(), which stores as it goes, puts the old records back. What other
// members must hear is gathered per reader in object_notice, without the sender. Methods ending in
// _locked expect the mutex to be held already.
bool refuse(std::string* refusal, const char* text) {
  *refusal = text;
  return false;
}

// A client may only send what its own user signed.
bool signed_by(const vaulder_object& object, const std::string& sender) {
  // An object without audits counts as unsigned; without this line the loop below would let it
  // pass.
  if (object.get_audits().empty()) return false;
  for (const auto& audit : object.get_audits()) {
    if (audit->get_user_name() != sender) return false;
  }
  return true;
}

// Takes the last audit as the newest, which relies on the audits being kept in rising order; 0
// means there are none.
int32_t newest_audit(const vaulder_object& object) {
  return object.get_audits().empty() ? 0 : object.get_audits().back()->get_audit_number();
}

}  // namespace

// Looks through every stored record except `id` itself, so a change that keeps its object's unique
// id is not its own duplicate. A new object passes 0, which excludes nothing, as ids are given
// from 1 up. A null or empty unique id is never taken, so many objects may go without one.
bool office::unique_id_taken_locked(const vaulder_object_unique_id& unique_id, uint64_t id) const {
  if (unique_id.is_null() || unique_id.get_id().GetSize() == 0) return false;
  bool taken = false;
  objects_.for_each_bare([&](uint64_t stored_id, const vaulder_object& record) {
    taken = taken || (stored_id != id && !record.get_unique_id().is_null() &&
                      record.get_unique_id().get_id() == unique_id.get_id());
  });
  return taken;
}

// Keeps a copy as the owner's only record for object `id`, found in two ways: private_data_ holds
// it by timestamp, private_data_stamps_ leads from owner and id to that timestamp. Both must
// change together. Returns the new timestamp.
int64_t office::store_private_data_locked(const vaulder_object_private_data& record, uint64_t id) {
  const std::string owner = record.get_username();
  auto& held = private_data_[owner];
  const auto stamp = private_data_stamps_.find({owner, id});
  // The old record lies under its old timestamp and must go by that key: if object 5 was stamped
  // 40 and is now stamped 57, skipping this would leave the owner two records for it.
  if (stamp != private_data_stamps_.end()) held.erase(stamp->second);
  auto stored = record.clone();
  // Private data sent along with a new object carries id 0, so the real id is set on the copy.
  stored->set_object_id(id);
  stored->set_timestamp(static_cast<uint64_t>(next_timestamp_locked()));
  const auto timestamp = static_cast<int64_t>(stored->get_timestamp());
  held[timestamp] = std::move(stored);
  private_data_stamps_[{owner, id}] = timestamp;
  return timestamp;
}

bool office::create_objects(
    const std::string& sender, const std::vector<std::unique_ptr<vaulder_object>>& objects,
    const std::vector<bool>& flags,
    const std::vector<std::unique_ptr<vaulder_object_private_data>>& private_data,
    std::vector<uint64_t>* ids, std::vector<int64_t>* timestamps,
    std::vector<int64_t>* private_data_timestamps, std::string* refusal,
    std::vector<object_notice>* notices) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The three lists run in parallel and are indexed together below, so their sizes must agree.
  if (objects.empty() || flags.size() != objects.size() || private_data.size() != objects.size()) {
    return refuse(refusal, "invalid request");
  }
  // Deleted ids count too, so an id is not given twice: with 12 the last stored and 15 the last
  // deleted, a batch of two gets 16 and 17. A refused batch uses up no ids, since the counter is
  // local.
  uint64_t next_id = 1;
  if (!objects_.empty()) next_id = std::max(next_id, objects_.last_id() + 1);
  if (!deleted_.empty()) next_id = std::max(next_id, deleted_.rbegin()->first + 1);
  std::vector<std::unique_ptr<vaulder_object>> merged;
  std::vector<std::unique_ptr<vaulder_object>> taken;
  std::set<std::string> batch_ids;
  for (size_t i = 0; i < objects.size(); ++i) {
    const vaulder_object& object = *objects[i];
    // The office gives the id, so a new object must come with 0.
    if (object.get_object_id() != 0 || !signed_by(object, sender)) {
      return refuse(refusal, "invalid object");
    }
    if (private_data[i] != nullptr &&
        (private_data[i]->get_username() != sender || private_data[i]->get_object_id() != 0)) {
      return refuse(refusal, "invalid private data");
    }
    const vaulder_object_unique_id& unique_id = object.get_unique_id();
    if (!unique_id.is_null() && unique_id.get_id().GetSize() != 0) {
      const ClearBuffer& bytes = unique_id.get_id();
      // Two different checks: batch_ids catches objects of this request that share a unique id,
      // which the scan cannot see as none of them is stored yet. An object's flag skips only the
      // scan of stored records, never the check within the batch.
      if (!batch_ids.emplace(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize())
               .second ||
          (!flags[i] && unique_id_taken_locked(unique_id, 0))) {
        return refuse(refusal, "duplicate id");
      }
    }
    taken.push_back(object.clone());
    taken.back()->set_object_id(next_id++);
    taken.back()->clear_lock_token();
    merged.push_back(merged_locked(*taken.back(), refusal));
    if (merged.back() == nullptr) return false;
  }
  // Nothing is refused from here on, so the result lists are filled only for a batch that is
  // taken.
  for (size_t i = 0; i < taken.size(); ++i) {
    const uint64_t id = taken[i]->get_object_id();
    ids->push_back(id);
    timestamps->push_back(static_cast<int64_t>(taken[i]->get_timestamp()));
    // 0 stands for no private data and keeps this list in step with the ids.
    private_data_timestamps->push_back(
        private_data[i] != nullptr ? store_private_data_locked(*private_data[i], id) : 0);
    objects_.put(id, std::move(merged[i]));
    add_contents_locked(id);
  }
  for (const auto& user : users_) {
    const std::string& reader = user->get_username();
    if (reader == sender) continue;
    object_notice notice{reader, {}, {}};
    for (const uint64_t id : *ids) {
      if (visible_locked(id, reader) != nullptr) {
        notice.objects.push_back(objects_.whole(id));
        notice.objects.back()->desynchronize_versions();
      }
    }
    if (!notice.objects.empty()) notices->push_back(std::move(notice));
  }
  return true;
}

bool office::modify_objects(
    const std::string& sender, const std::vector<std::unique_ptr<vaulder_object>>& changes,
    const std::vector<bool>& flags,
    const std::vector<std::unique_ptr<vaulder_object_private_data>>& private_data,
    std::vector<int64_t>* timestamps, std::vector<int64_t>* private_data_timestamps,
    std::string* refusal, std::vector<object_notice>* notices) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (changes.empty() || flags.size() != changes.size() || private_data.size() != changes.size()) {
    return refuse(refusal, "invalid request");
  }
  // The records as they were, put back when a later change of the batch is refused.
  std::map<uint64_t, std::unique_ptr<vaulder_object>> before;
  // Moves the saved records back into the store, so it may run only once; each caller returns
  // right after it. Private data needs no undoing, as it is stored only after the whole batch has
  // passed.
  const auto restore = [&] {
    for (auto& [id, record] : before) objects_.put(id, std::move(record));
  };
  std::vector<int64_t> stamps;
  for (size_t i = 0; i < changes.size(); ++i) {
    const uint64_t id = changes[i]->get_object_id();
    if (visible_locked(id, sender) == nullptr || !signed_by(*changes[i], sender)) {
      restore();
      return refuse(refusal, "invalid change");
    }
    if (private_data[i] != nullptr &&
        (private_data[i]->get_username() != sender || private_data[i]->get_object_id() != id)) {
      restore();
      return refuse(refusal, "invalid private data");
    }
    if (!flags[i] && unique_id_taken_locked(changes[i]->get_unique_id(), id)) {
      restore();
      return refuse(refusal, "duplicate id");
    }
    // Saved only at the first change of an object. If a batch changes object 5 twice, saving again
    // at the second would keep the half-changed record, and a refusal would bring that one back.
    if (before.count(id) == 0) before[id] = objects_.whole(id);
    std::unique_ptr<vaulder_object> taken = changes[i]->clone();
    taken->clear_lock_token();
    std::unique_ptr<vaulder_object> merged = merged_locked(*taken, refusal);
    if (merged == nullptr) {
      restore();
      return false;
    }
    // Stored at once, so that a second change to the same object in this batch is merged with this
    // one.
    objects_.put(id, std::move(merged));
    stamps.push_back(static_cast<int64_t>(taken->get_timestamp()));
  }
  *timestamps = stamps;
  for (size_t i = 0; i < changes.size(); ++i) {
    const uint64_t id = changes[i]->get_object_id();
    private_data_timestamps->push_back(
        private_data[i] != nullptr ? store_private_data_locked(*private_data[i], id) : 0);
  }
  // `before` has each changed object once, so a reader gets one entry for an object even when the
  // batch changed it several times.
  change_notices_locked(sender, before, notices);
  return true;
}

void office::change_notices_locked(
    const std::string& sender, const std::map<uint64_t, std::unique_ptr<vaulder_object>>& before,
    std::vector<object_notice>* notices) const {
  // A member who held an object before gets the audits after the ones it held (a member taken
  // off the share list learns so and drops the object); one who gains it gets it whole.
  for (const auto& user : users_) {
    const std::string& reader = user->get_username();
    if (reader == sender) continue;
    object_notice notice{reader, {}, {}};
    for (const auto& [id, old_record] : before) {
      // The old record is asked first, because a member this change removes has a key only there.
      // A reader with a key in neither record gets no entry for the object.
      if (old_record->fetch_key(reader, true) != nullptr) {
        // If the old record ended at audit 4 and the stored one now ends at 6, the reader gets
        // audits 5 and 6.
        notice.objects.push_back(
            objects_.whole(id)->get_change(reader, newest_audit(*old_record), true));
      } else if (objects_.key(id, reader) != nullptr) {
        notice.objects.push_back(objects_.whole(id));
        notice.objects.back()->desynchronize_versions();
      }
    }
    if (!notice.objects.empty()) notices->push_back(std::move(notice));
  }
}

bool office::set_object_private_data(
    const std::string& sender,
    const std::vector<std::unique_ptr<vaulder_object_private_data>>& records,
    std::vector<int64_t>* timestamps, std::string* refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (records.empty()) return refuse(refusal, "invalid request");
  // The full list is checked before anything is stored, as a replaced record could not be brought
  // back.
  for (const auto& record : records) {
    if (record == nullptr || record->get_username() != sender ||
        visible_locked(record->get_object_id(), sender) == nullptr) {
      return refuse(refusal, "invalid private data");
    }
  }
  for (const auto& record : records) {
    timestamps->push_back(store_private_data_locked(*record, record->get_object_id()));
  }
  return true;
}

bool office::delete_objects(const std::string& sender, const std::vector<uint64_t>& ids,
                            int64_t* timestamp, std::string* refusal,
                            std::vector<object_notice>* notices) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ids.empty()) return refuse(refusal, "invalid request");
  for (const uint64_t id : ids) {
    // This must come before the rights check, which uses the share list of a stored object.
    if (visible_locked(id, sender) == nullptr) return refuse(refusal, "unknown object");
    if (!objects_.share_list(id)->has_rights(sender, vaulder_object_share_list::kDelete)) {
      return refuse(refusal, "not allowed to delete");
    }
  }
  // Gathered before the erasing below: afterwards the records that tell who could see the objects
  // are gone.
  for (const auto& user : users_) {
    const std::string& reader = user->get_username();
    if (reader == sender) continue;
    object_notice notice{reader, {}, {}};
    for (const uint64_t id : ids) {
      if (visible_locked(id, reader) != nullptr) notice.object_ids.push_back(id);
    }
    if (!notice.object_ids.empty()) notices->push_back(std::move(notice));
  }
  *timestamp = next_timestamp_locked();
  // The ids of one request share a single timestamp. deleted_ keeps them after the records are
  // gone, which also holds new ids above them.
  for (const uint64_t id : ids) {
    objects_.erase(id);
    contents_.erase(id);
    pattern_sizes_.erase(id);
    deleted_[id] = *timestamp;
  }
  return true;
}

// A stored record comes first; failing that, one is made on demand for the owners and object ids
// the office was set up with. Null when neither applies. The caller gets a copy of its own.
std::unique_ptr<vaulder_object_private_data> office::object_private_data(const std::string& owner,
                                                                         uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto stamp = private_data_stamps_.find({owner, id});
  if (stamp != private_data_stamps_.end())
    return private_data_.at(owner).at(stamp->second)->clone();
  const size_t rank = made_private_data_rank_locked(owner);
  // A rank equal to the list's size means the owner is not in it. Testing for 0 also keeps `id -
  // 1` below from wrapping round; object 1 has index 0.
  if (rank == made_private_data_owners_.size() || id == 0 || id > made_private_data_objects_) {
    return nullptr;
  }
  std::unique_ptr<vaulder_object_private_data> made =
      hold_made_private_data_locked(acting_user_locked(owner), rank, static_cast<size_t>(id - 1))
          .clone();
  close_keys_locked(owner);
  return made;
}

// Takes the mutex, which one thread cannot take twice, so office code that already holds it reads
// last_timestamp_ directly.
int64_t office::last_timestamp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_timestamp_;
}

void office::set_audit_time(int64_t time) {
  std::lock_guard<std::mutex> lock(mutex_);
  audit_time_ = time;
}

// 0 means not set, so set_audit_time(0) goes back to the server's time. server_time() runs with
// the mutex held here and must not take it.
int64_t office::audit_time() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return audit_time_ != 0 ? audit_time_ : server_time();
}

}  // namespace vaulder::test_peer
