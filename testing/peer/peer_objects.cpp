// The office's objects: made with the record code's actions as the members' clients would
// make them, merged into the server's records with the record code's checks, paged out to
// synchronisations, uploaded and downloaded in chunks.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_peer {

namespace {

// Bytes [offset, offset + length) of the content of a version the office made itself: a
// pattern of its object and version.
std::vector<uint8_t> pattern_content(uint64_t id, uint32_t version_id, uint64_t offset,
                                     uint64_t length) {
  std::vector<uint8_t> out(static_cast<size_t>(length));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(id * 31 + version_id * 7 + offset + i);
  }
  return out;
}

// Creates a version (delta of `parent`, 0: full) and uploads it in `chunks` chunks of
// `chunk_size` bytes, the last one completing it; no chunk with `chunks` 0.
void add_version(vaulder_crypto_manager& manager, vaulder_object& object, vaulder_user& user,
                 uint32_t parent, int chunks, int32_t chunk_size,
                 vaulder_serialized_object& metadata) {
  uint32_t id = 0;
  object.action_create_version(manager, user, 3, parent, &metadata, &id);
  for (int i = 0; i < chunks; ++i) {
    const bool last = i + 1 == chunks;
    object.action_upload_version_chunk(
        manager, user, id, last ? ClearBuffer("stream metadata") : ClearBuffer(),
        last ? ClearBuffer("stream hmac") : ClearBuffer(), chunk_size, last, (i + 1.0) / chunks);
  }
}

}  // namespace

void office::make_objects() {
  for (const auto& user : users_) database_.store_user(*user);
  database_.set_current_user(users_[0]->get_username());
  // Every user's key set has been accepted by now.
  const int64_t share_time = last_timestamp_;
  // Members yet to log in (no key set) take no part: nobody can share a key with them. Kept by
  // name: closing a user's keys after each action replaces the user's record.
  std::vector<std::string> members;
  for (const auto& user : users_) {
    if (user->get_key_set_count() > 0) members.push_back(user->get_username());
  }
  const size_t n = members.size();
  // Every object of a creator takes one object key, wrapped once for each member, so that an
  // office of 1,000 members and 10,000 objects wraps a million keys rather than ten million,
  // and the server holds each creator's entries once (object_records). The key comes from the
  // creator's first object shared with every member; until that is made, from a record made
  // for the key alone and never stored (dropped once that object is made). Each object is
  // otherwise made and signed as its creator's client makes it.
  std::map<std::string, uint64_t> key_source;
  std::map<std::string, std::unique_ptr<vaulder_object>> made_source;
  vaulder_object_share_list everyone;
  for (size_t i = 0; i < n; ++i) {
    everyone.set_permissions(members[i], vaulder_object_share_list::kAuthor);
  }
  for (int32_t index = 1; index <= options_.object_count; ++index) {
    const uint64_t id = static_cast<uint64_t>(index);
    const size_t creator = static_cast<size_t>(index - 1) % n;
    vaulder_object_share_list list;
    for (size_t i = 0; i < n; ++i) {
      if (index % 3 == 0 && n >= 4 && i == (creator + n - 1) % n) continue;
      list.set_permissions(members[i], i == creator ? vaulder_object_share_list::kManager
                                                    : vaulder_object_share_list::kAuthor);
    }
    const std::string text = "object " + std::to_string(index);
    std::string refusal;
    const auto act = [&](size_t actor, const object_action& action) {
      const std::string& name = members[(creator + actor) % n];
      auto change = prepare_locked(id, name, action, true);
      close_keys_locked(name);
      if (!accept_locked(*change, &refusal))
        VAULDER_FATAL_TEXT("office::make_objects", refusal.c_str());
    };
    const std::string& creator_name = members[creator];
    act(0, [&](vaulder_object& o, vaulder_user& u) {
      const auto header = make_header(1, text);
      const auto metadata = make_metadata(1, text);
      vaulder_object_unique_id unique_id;
      unique_id.make(manager_, 0, make_unique_id_texts(1, text));
      const auto stored = key_source.find(creator_name);
      std::unique_ptr<vaulder_object> held =
          stored != key_source.end() ? objects_.whole(stored->second) : nullptr;
      const vaulder_object* source = held.get();
      if (source == nullptr && made_source.count(creator_name) == 0 &&
          list.get_entries().size() == n) {
        // The creator's first object, shared with every member: the key source from now on.
        if (!o.action_create(manager_, u, list, share_time, database_, 1, header.get(),
                             metadata.get(), unique_id, 7, nullptr, false)) {
          VAULDER_FATAL_TEXT("office::make_objects", "the office's keys were refused");
        }
        return;
      }
      if (source == nullptr) {
        std::unique_ptr<vaulder_object>& made = made_source[creator_name];
        if (made == nullptr) {
          made = std::make_unique<vaulder_object>();
          everyone.set_manager(creator_name);
          if (!made->action_create(manager_, u, everyone, share_time, database_, 1, header.get(),
                                   metadata.get(), unique_id, 7, nullptr, false)) {
            VAULDER_FATAL_TEXT("office::make_objects", "the office's keys were refused");
          }
          everyone.set_permissions(creator_name, vaulder_object_share_list::kAuthor);
        }
        source = made.get();
      }
      reuse_object_key(o, u, *source, list, share_time, unique_id, *header, *metadata);
    });
    if (key_source.count(creator_name) == 0 && list.get_entries().size() == n) {
      key_source[creator_name] = id;
      made_source.erase(creator_name);
    }
    const auto version_metadata = make_version_metadata(1, 3);
    act(1, [&](vaulder_object& o, vaulder_user& u) {
      add_version(manager_, o, u, 0, 2, 500 + 10 * index, *version_metadata);
    });
    act(2, [&](vaulder_object& o, vaulder_user& u) {
      add_version(manager_, o, u, 1, 1, 300, *version_metadata);
    });
    if (index == options_.object_count) {
      act(1, [&](vaulder_object& o, vaulder_user& u) {
        add_version(manager_, o, u, 2, 0, 0, *version_metadata);
      });
    }
    add_contents_locked(id);
  }
}

void office::reuse_object_key(vaulder_object& o, vaulder_user& creator,
                              const vaulder_object& source, const vaulder_object_share_list& list,
                              int64_t share_time, const vaulder_object_unique_id& unique_id,
                              vaulder_serialized_object& header,
                              vaulder_serialized_object& metadata) {
  using records_testing::object_access;
  // Made for the creator alone (one wrapping), then given the source's key: the header
  // encrypted and signed anew under it, the whole share list signed, the source's key entries
  // of the list's readers.
  vaulder_object_share_list own;
  own.set_permissions(creator.get_username(), vaulder_object_share_list::kManager);
  vaulder_object keyed;
  vaulder_object::symmetric_reference key;
  if (!o.action_create(manager_, creator, own, share_time, database_, 1, &header, &metadata,
                       unique_id, 7, nullptr, false) ||
      !keyed.localize_object_key(manager_, creator, database_, source) ||
      !keyed.open_object_key(manager_, creator, key)) {
    VAULDER_FATAL_TEXT("office::make_objects", "the office's keys were refused");
  }
  o.set_header_metadata(key, manager_, &header, &metadata);
  o.sign_header_metadata_unique_id(manager_, creator);
  list.copy_to(object_access::share_list(o));
  object_access::share_list(o).set_list_version(1);
  o.sign_share_list(manager_, creator);
  vaulder_object::key_array& entries = object_access::object_keys(o);
  entries.clear();
  for (const auto& entry : source.get_object_keys()) {
    uint32_t word = 0;
    if (list.get_permissions(entry->get_recipient_user_name(), &word) &&
        (word & vaulder_object_share_list::kReader) != 0) {
      entries.push_back(std::make_unique<vaulder_object_key>(*entry));
    }
  }
}

void office::add_contents_locked(uint64_t id) {
  for (const auto& version : objects_.bare(id)->get_versions()) {
    const uint32_t version_id = version->get_version_id();
    const auto uploaded = contents_.find(id);
    if (uploaded != contents_.end() && uploaded->second.count(version_id) != 0) continue;
    pattern_sizes_[id].emplace(version_id, version->get_size());
  }
}

void office::held_content::append(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  if (blocks_.empty() || blocks_.back()->capacity() - last_used_ < n) {
    // About double what is held, and large blocks past a megabyte: few blocks, and a large
    // upload's pages made ahead.
    constexpr size_t kPage = 4096;
    const size_t wanted =
        size_ >= (uint64_t{1} << 20) && n <= content_block::kLarge
            ? content_block::kLarge
            : (std::max<size_t>(n, static_cast<size_t>(size_)) + kPage - 1) / kPage * kPage;
    blocks_.push_back(take_content_block(wanted));
    last_used_ = 0;
  }
  uint8_t* at = blocks_.back()->data() + last_used_;
  std::memcpy(at, bytes, n);
  last_used_ += n;
  if (!runs_.empty() && runs_.back().first + runs_.back().second == at) {
    runs_.back().second += n;
  } else {
    starts_.push_back(size_);
    runs_.emplace_back(at, n);
  }
  size_ += n;
}

void office::held_content::read(uint64_t start, uint64_t length, ClearBuffer& out) const {
  // The last run that starts at or before `start`, then on run by run.
  size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), start) -
                                 starts_.begin());
  i = i == 0 ? 0 : i - 1;
  out.Preallocate(static_cast<uint32_t>(out.GetSize() + length));  // one allocation for all runs
  for (; length > 0 && i < runs_.size(); ++i) {
    const uint64_t within = start - starts_[i];
    const uint64_t take = std::min<uint64_t>(length, runs_[i].second - within);
    out.Append(runs_[i].first + within, static_cast<uint32_t>(take));
    start += take;
    length -= take;
  }
}

std::vector<uint8_t> office::held_content::all() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(size_);
  for (const auto& [data, size] : runs_) bytes.insert(bytes.end(), data, data + size);
  return bytes;
}

bool office::holds_range_locked(uint64_t id, uint32_t version_id, int64_t offset,
                                uint32_t length) const {
  if (offset < 0) return false;
  uint64_t size = 0;
  const auto uploaded = contents_.find(id);
  const auto patterned = pattern_sizes_.find(id);
  if (uploaded != contents_.end() && uploaded->second.count(version_id) != 0) {
    size = uploaded->second.at(version_id).size();
  } else if (patterned != pattern_sizes_.end() && patterned->second.count(version_id) != 0) {
    size = static_cast<uint64_t>(patterned->second.at(version_id));
  } else {
    return false;
  }
  // The offset is below 2^63 and the length below 2^32: the sum cannot wrap.
  return static_cast<uint64_t>(offset) + length <= size;
}

void office::append_content_locked(uint64_t id, uint32_t version_id, uint64_t offset,
                                   uint32_t length, ClearBuffer& out) const {
  const auto uploaded = contents_.find(id);
  if (uploaded != contents_.end()) {
    const auto version = uploaded->second.find(version_id);
    if (version != uploaded->second.end()) {
      version->second.read(offset, length, out);
      return;
    }
  }
  const std::vector<uint8_t> bytes = pattern_content(id, version_id, offset, length);
  out.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

vaulder_user& office::user_locked(const std::string& user_name) const {
  for (const auto& user : users_) {
    if (user->get_username() == user_name) return *user;
  }
  VAULDER_FATAL_TEXT("office::user_locked", "unknown user");
}

vaulder_user& office::acting_user_locked(const std::string& user_name) {
  vaulder_user& user = user_locked(user_name);
  // Opens only what is closed: with the passphrase and master keys kept open
  // (close_keys_locked), nothing is derived from the passphrase again.
  records_testing::fast_hashing fast;
  user.open_master_keys(manager_, passphrase(user_name));
  return user;
}

void office::close_keys_locked(const std::string& user_name) {
  const size_t index = user_index_locked(user_name);
  if (index < kOpenUsers || index >= users_.size()) return;
  // Only the key sets' handles hold engine sessions. The passphrase and master keys stay open:
  // opening them derives keys from the passphrase, which would be most of a large office's
  // making (three members act on every object).
  vaulder_user& user = *users_[index];
  for (int32_t i = 0; i < user.get_key_set_count(); ++i) {
    vaulder_key_set& key_set = user.get_key_set(i);
    vaulder_key_set closed(key_set);
    key_set.copy_to(closed);  // the public part again, and no handles
    key_set = closed;
  }
}

const vaulder_object* office::visible_locked(uint64_t id, const std::string& reader) const {
  return objects_.key(id, reader) != nullptr ? objects_.bare(id) : nullptr;
}

std::unique_ptr<vaulder_object> office::prepare_locked(uint64_t id, const std::string& actor,
                                                       const object_action& action, bool making) {
  vaulder_user& user = acting_user_locked(actor);
  auto copy = std::make_unique<vaulder_object>();
  int32_t last = 0;
  const std::unique_ptr<vaulder_object> held = objects_.whole(id);
  if (held != nullptr && making) {
    // While the office makes its objects every audit of the held record is one it made and
    // checked when it accepted the change, and no lock is held: the actor takes its key entry
    // from a copy instead of verifying each signature once more (most of a large office's
    // making). The office still checks every change it accepts.
    copy = held->clone();
    if (!copy->localize_object_key(manager_, user, database_, *held)) {
      VAULDER_FATAL_TEXT("office::prepare_change", "the server's record does not localize");
    }
  } else if (held != nullptr) {
    // The actor's client holds the record with its own key entry opened for it.
    bool rolled_back = false;
    if (!copy->merge_change(manager_, database_, &user, *held, true, true, &rolled_back)) {
      VAULDER_FATAL_TEXT("office::prepare_change", "the server's record does not localize");
    }
  }
  if (held != nullptr) {
    last = copy->get_audits().back()->get_audit_number();
  }
  action(*copy, user);
  std::unique_ptr<vaulder_object> change = copy->get_change(actor, last, true);
  change->set_object_id(id);
  return change;
}

std::unique_ptr<vaulder_object> office::merged_locked(vaulder_object& change,
                                                      std::string* refusal) {
  std::unique_ptr<vaulder_object> merged = objects_.whole(change.get_object_id());
  if (merged == nullptr) merged = std::make_unique<vaulder_object>();
  change.set_timestamp(static_cast<uint64_t>(next_timestamp_locked()));
  change.set_audit_timestamps(audit_time_ != 0 ? audit_time_ : server_time());
  bool rolled_back = false;
  if (!merged->merge_change(manager_, database_, nullptr, change, false, true, &rolled_back)) {
    *refusal = "invalid change";
    return nullptr;
  }
  return merged;
}

bool office::accept_locked(vaulder_object& change, std::string* refusal) {
  std::unique_ptr<vaulder_object> merged = merged_locked(change, refusal);
  if (merged == nullptr) return false;
  objects_.put(change.get_object_id(), std::move(merged));
  return true;
}

std::vector<office::changed_object> office::objects_after(int64_t timestamp, size_t count,
                                                          const std::string& reader,
                                                          bool* more) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first count + 1 visible records after the timestamp, in order, and every deletion
  // after it: together they hold the page's entries and tell whether more follow.
  std::vector<changed_object> all;
  const auto& stamps = objects_.by_timestamp();
  for (auto entry = stamps.upper_bound(timestamp); entry != stamps.end() && all.size() <= count;
       ++entry) {
    if (visible_locked(entry->second, reader) != nullptr) {
      all.push_back({entry->second, entry->first, false});
    }
  }
  for (const auto& [id, stamp] : deleted_) {
    if (stamp > timestamp) all.push_back({id, stamp, true});
  }
  std::sort(all.begin(), all.end(), [](const changed_object& a, const changed_object& b) {
    return a.timestamp < b.timestamp;
  });
  *more = all.size() > count;
  if (*more) all.resize(count);
  return all;
}

bool office::object_for(uint64_t id, int32_t newest_audit_number, const std::string& reader,
                        std::unique_ptr<vaulder_object>& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  out.reset();
  const vaulder_object* record = visible_locked(id, reader);
  if (record == nullptr) return true;
  const int32_t newest = record->get_audits().back()->get_audit_number();
  if (newest_audit_number < 0 || newest_audit_number > newest) return false;
  if (newest_audit_number == 0) {
    out = objects_.whole(id);
    out->desynchronize_versions();
  } else {
    out = objects_.whole(id)->get_change(reader, newest_audit_number, true);
  }
  return true;
}

std::unique_ptr<vaulder_object> office::object_copy(uint64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<vaulder_object> copy = objects_.whole(id);
  if (copy != nullptr) copy->desynchronize_versions();
  return copy;
}

size_t office::held_key_entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return objects_.key_entries();
}

std::vector<uint8_t> office::version_content(uint64_t id, uint32_t version_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto object = contents_.find(id);
  if (object != contents_.end()) {
    const auto version = object->second.find(version_id);
    if (version != object->second.end()) return version->second.all();
  }
  const auto patterned = pattern_sizes_.find(id);
  if (patterned == pattern_sizes_.end()) return {};
  const auto version = patterned->second.find(version_id);
  if (version == patterned->second.end()) return {};
  return pattern_content(id, version_id, 0, static_cast<uint64_t>(version->second));
}

std::unique_ptr<vaulder_object> office::prepare_change(uint64_t id, const std::string& actor,
                                                       const object_action& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  return prepare_locked(id, actor, action);
}

void office::change_object(uint64_t id, const std::string& actor, const object_action& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto change = prepare_locked(id, actor, action);
  std::string refusal;
  if (!accept_locked(*change, &refusal)) {
    VAULDER_FATAL_TEXT("office::change_object", refusal.c_str());
  }
  add_contents_locked(id);
}

bool office::accept_upload(const std::string& sender, const vaulder_object& change,
                           const uint8_t* chunk, uint32_t chunk_size, int64_t* timestamp,
                           std::string* refusal, std::vector<object_notice>* notices) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A client may only send what its own user signed.
  for (const auto& audit : change.get_audits()) {
    if (audit->get_user_name() != sender) {
      *refusal = "invalid sender";
      return false;
    }
  }
  const uint64_t id = change.get_object_id();
  const vaulder_object* record = visible_locked(id, sender);
  if (record == nullptr) {
    *refusal = "unknown object";
    return false;
  }
  if (record->get_versions().empty() || change.get_audits().empty()) {
    *refusal = "invalid change";
    return false;
  }
  const vaulder_object_version& before = *record->get_versions().back();
  const uint32_t version_id = before.get_version_id();
  const int64_t size_before = before.get_size();
  std::unique_ptr<vaulder_object> taken = change.clone();
  std::unique_ptr<vaulder_object> merged = merged_locked(*taken, refusal);
  if (merged == nullptr) return false;
  // The chunk must be exactly what the change adds to the version it uploads.
  const vaulder_object_version* after = merged->fetch_version(version_id, nullptr, true);
  if (after == nullptr || after->get_size() - size_before != int64_t{chunk_size}) {
    *refusal = "invalid chunk size";
    return false;
  }
  std::map<uint64_t, std::unique_ptr<vaulder_object>> held;
  held[id] = objects_.whole(id);
  objects_.put(id, std::move(merged));
  held_content& content = contents_[id][version_id];
  // A version the office made takes the upload after its pattern, now held.
  auto patterned = pattern_sizes_.find(id);
  if (patterned != pattern_sizes_.end() && patterned->second.count(version_id) != 0) {
    const std::vector<uint8_t> pattern =
        pattern_content(id, version_id, 0, static_cast<uint64_t>(patterned->second.at(version_id)));
    content = held_content{};
    content.append(pattern.data(), pattern.size());
    patterned->second.erase(version_id);
  }
  content.append(chunk, chunk_size);
  *timestamp = static_cast<int64_t>(taken->get_timestamp());
  change_notices_locked(sender, held, notices);
  return true;
}

bool office::read_versions(uint64_t id, const std::string& reader,
                           const std::vector<int32_t>& version_ids,
                           const std::vector<int64_t>& offsets,
                           const std::vector<uint32_t>& lengths, ClearBuffer& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  out.Clear();
  if (visible_locked(id, reader) == nullptr || offsets.size() != version_ids.size() ||
      lengths.size() != version_ids.size()) {
    return false;
  }
  // Every range is checked before anything is allocated: a refused request must not cost a
  // block of the size it asked for, nor may an answer be made that no message can carry. Then
  // one block for the whole answer, since growing it piece by piece would copy (and wipe) it
  // again.
  uint64_t total = 0;
  for (size_t i = 0; i < version_ids.size(); ++i) {
    if (!holds_range_locked(id, static_cast<uint32_t>(version_ids[i]), offsets[i], lengths[i])) {
      return false;
    }
    total += lengths[i];
    if (total > kMaximumReadBytes) return false;
  }
  out.Preallocate(static_cast<uint32_t>(total));
  for (size_t i = 0; i < version_ids.size(); ++i) {
    append_content_locked(id, static_cast<uint32_t>(version_ids[i]),
                          static_cast<uint64_t>(offsets[i]), lengths[i], out);
  }
  return true;
}

void office::delete_object(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  objects_.erase(id);
  contents_.erase(id);
  pattern_sizes_.erase(id);
  deleted_[id] = next_timestamp_locked();
}

}  // namespace vaulder::test_peer
