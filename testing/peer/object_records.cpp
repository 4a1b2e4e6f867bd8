/*
 * Splits each object record into a bare record and shared, immutable lists, and joins them again
 * on request. put strips the key entries, share list and audit changes from an incoming record,
 * digests each, and hands them to a pool that returns an equal value still alive or keeps the new
 * one. The pools hold weak references, so a list lives while something refers to it, and erase
 * prunes a pool when a list died with its record. The timestamp index must change in step with the
 * record map, so put runs erase before it stores a record under an id.
 */
#include "testing/peer/object_records.h"

#include <algorithm>
#include <utility>

#include "engine/records/testing/fixture_objects.h"

namespace vaulder::test_peer {

namespace {

using records_testing::object_access;

// FNV-1a, 64 bits: a digest to find equal values by, never trusted for equality.
class content_digest {
 public:
  void add(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3ULL;
  }
  // The length follows the bytes so that field borders count: "ab" then "c" feeds ab, 2, c, 1,
  // while "a" then "bc" feeds a, 1, bc, 2.
  void add(const std::string& text) {
    add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    add_number(text.size());
  }
  void add(const ClearBuffer& buffer) {
    add(buffer.GetData(), buffer.GetSize());
    add_number(buffer.GetSize());
  }
  // Feeds the number's bytes in the machine's own order, so a digest has meaning within this
  // process and is not one to store or send.
  void add_number(uint64_t number) {
    for (int i = 0; i < 8; ++i) add(reinterpret_cast<const uint8_t*>(&number) + i, 1);
  }
  void add(const vaulder_object_share_list::entry_array& entries) {
    add_number(entries.size());
    for (const auto& entry : entries) {
      add(entry->get_user_name());
      add_number(entry->get_permissions());
    }
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ULL;
};

// Must not digest anything same_keys ignores: lists that compare equal would then land under
// different digests and be held twice.
uint64_t digest_of(const object_records::key_list& entries) {
  content_digest d;
  d.add_number(entries.size());
  for (const auto& entry : entries) {
    d.add(entry->get_sharer_user_name());
    d.add(entry->get_recipient_user_name());
    d.add_number(static_cast<uint32_t>(entry->get_recipient_key_index()));
    d.add_number(static_cast<uint32_t>(entry->get_sharer_key_index()));
    d.add(entry->get_wrapped_key().public_key);
    d.add(entry->get_wrapped_key().wrapped_key);
  }
  return d.value();
}

uint64_t digest_of(const vaulder_object_share_list& list) {
  content_digest d;
  d.add_number(list.get_list_version());
  d.add(list.get_entries());
  return d.value();
}

// Each array starts with its count, so adding and removing the same entry digest differently: 1,
// entry, 0 against 0, 1, entry.
uint64_t digest_of(const vaulder_object_share_list_change& change) {
  content_digest d;
  d.add(change.get_additions());
  d.add(change.get_removals());
  return d.value();
}

bool same_keys(const object_records::key_list& a, const object_records::key_list& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const vaulder_object_key& x = *a[i];
    const vaulder_object_key& y = *b[i];
    if (x.get_sharer_user_name() != y.get_sharer_user_name() ||
        x.get_recipient_user_name() != y.get_recipient_user_name() ||
        x.get_recipient_key_index() != y.get_recipient_key_index() ||
        x.get_sharer_key_index() != y.get_sharer_key_index() ||
        x.get_wrapped_key() != y.get_wrapped_key()) {
      return false;
    }
  }
  return true;
}

bool same_entries(const vaulder_object_share_list::entry_array& a,
                  const vaulder_object_share_list::entry_array& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i]->get_user_name() != b[i]->get_user_name() ||
        a[i]->get_permissions() != b[i]->get_permissions()) {
      return false;
    }
  }
  return true;
}

bool same_change(const vaulder_object_share_list_change& a,
                 const vaulder_object_share_list_change& b) {
  return same_entries(a.get_additions(), b.get_additions()) &&
         same_entries(a.get_removals(), b.get_removals());
}

}  // namespace

// Several different values may sit under one digest, so `same` decides. On a match the passed
// value is dropped and the held one returned.
template <typename T>
std::shared_ptr<const T> object_records::pool<T>::intern(
    T value, uint64_t digest, const std::function<bool(const T&, const T&)>& same) {
  const auto [first, last] = values_.equal_range(digest);
  // The header has no step because erase already returns the next candidate; stepping again would
  // skip one.
  for (auto candidate = first; candidate != last;) {
    std::shared_ptr<const T> held = candidate->second.lock();
    if (held == nullptr) {
      candidate = values_.erase(candidate);
      continue;
    }
    if (same(*held, value)) return held;
    ++candidate;
  }
  auto made = std::make_shared<const T>(std::move(value));
  values_.emplace(digest, made);
  return made;
}

// make_shared puts the value and its reference counts in one allocation, which a weak reference
// keeps, so that memory is returned when the entry is removed here.
template <typename T>
void object_records::pool<T>::prune() {
  std::erase_if(values_, [](const auto& entry) { return entry.second.expired(); });
}

template <typename T>
size_t object_records::pool<T>::count() const {
  size_t count = 0;
  for (const auto& entry : values_) count += entry.second.expired() ? 0 : 1;
  return count;
}

void object_records::put(uint64_t id, std::unique_ptr<vaulder_object> record) {
  // The record held before goes after the new one took its lists, which are mostly the same.
  held h;
  key_list entries = std::move(object_access::object_keys(*record));
  object_access::object_keys(*record).clear();
  // Digested in a statement of its own: inside the intern call, the move into the parameter could
  // empty `entries` before the digest read it.
  const uint64_t keys_digest = digest_of(entries);
  h.keys = keys_.intern(std::move(entries), keys_digest, same_keys);
  vaulder_object_share_list& list = object_access::share_list(*record);
  h.share_list =
      share_lists_.intern(list, digest_of(list),
                          [](const vaulder_object_share_list& a,
                             const vaulder_object_share_list& b) { return a.equals(b); });
  list = vaulder_object_share_list();
  // Pushes one slot per audit, so changes[i] belongs to audits[i]. With three audits of which the
  // second changes the list, the slots are null, change, null; whole relies on this.
  for (const auto& audit : object_access::audits(*record)) {
    vaulder_object_share_list_change& change = audit->get_share_list_change();
    if (change.empty()) {
      h.changes.push_back(nullptr);
      continue;
    }
    h.changes.push_back(changes_.intern(change, digest_of(change), same_change));
    change.clear();
  }
  erase(id);
  // Reads the timestamp while `record` still owns the object; the next line moves it away.
  stamps_.emplace(static_cast<int64_t>(record->get_timestamp()), id);
  h.record = std::move(record);
  records_[id] = std::move(h);
}

void object_records::erase(uint64_t id) {
  const auto found = records_.find(id);
  if (found == records_.end()) return;
  const auto [first, last] =
      stamps_.equal_range(static_cast<int64_t>(found->second.record->get_timestamp()));
  // Objects may share a timestamp, so the id picks the pair: with (100, 7) and (100, 9), erasing 9
  // passes the first and removes the second. The loop must stop there, as the iterator is no
  // longer valid.
  for (auto stamp = first; stamp != last; ++stamp) {
    if (stamp->second == id) {
      stamps_.erase(stamp);
      break;
    }
  }
  // Weak references, taken before the record goes, show afterwards whether it was the last holder.
  // Shared ones would keep the lists alive and expired() would stay false.
  const std::weak_ptr<const key_list> keys = found->second.keys;
  const std::weak_ptr<const vaulder_object_share_list> list = found->second.share_list;
  std::vector<std::weak_ptr<const vaulder_object_share_list_change>> changes;
  for (const auto& change : found->second.changes) {
    if (change != nullptr) changes.push_back(change);
  }
  records_.erase(found);
  // What another record refers to is kept; what went with this record is forgotten.
  if (keys.expired()) keys_.prune();
  if (list.expired()) share_lists_.prune();
  if (std::any_of(changes.begin(), changes.end(), [](const auto& c) { return c.expired(); })) {
    changes_.prune();
  }
}

// The pointer is good until the next put or erase of this id, which destroys the record.
const vaulder_object* object_records::bare(uint64_t id) const {
  const auto found = records_.find(id);
  return found == records_.end() ? nullptr : found->second.record.get();
}

const vaulder_object_key* object_records::key(uint64_t id, const std::string& reader) const {
  const auto found = records_.find(id);
  if (found == records_.end()) return nullptr;
  const key_list& entries = *found->second.keys;
  // The search needs recipients in ascending order. It finds the first name not below `reader`, so
  // "bob" among "anna" and "carl" lands on "carl", and the comparison below turns that into null.
  const auto entry = std::lower_bound(entries.begin(), entries.end(), reader,
                                      [](const auto& held, const std::string& name) {
                                        return held->get_recipient_user_name() < name;
                                      });
  return entry != entries.end() && (*entry)->get_recipient_user_name() == reader ? entry->get()
                                                                                 : nullptr;
}

const vaulder_object_share_list* object_records::share_list(uint64_t id) const {
  const auto found = records_.find(id);
  return found == records_.end() ? nullptr : found->second.share_list.get();
}

std::unique_ptr<vaulder_object> object_records::whole(uint64_t id) const {
  const auto found = records_.find(id);
  if (found == records_.end()) return nullptr;
  const held& h = found->second;
  std::unique_ptr<vaulder_object> copy = h.record->clone();
  vaulder_object::key_array& entries = object_access::object_keys(*copy);
  entries.reserve(h.keys->size());
  // Entries are copied one by one because the held list is shared with other records; the caller
  // may change its copy freely.
  for (const auto& entry : *h.keys) entries.push_back(std::make_unique<vaulder_object_key>(*entry));
  h.share_list->copy_to(object_access::share_list(*copy));
  vaulder_object::audit_array& audits = object_access::audits(*copy);
  for (size_t i = 0; i < audits.size() && i < h.changes.size(); ++i) {
    if (h.changes[i] != nullptr) h.changes[i]->copy_to(audits[i]->get_share_list_change());
  }
  return copy;
}

// Counts a shared list once: two records with the same list of 1000 entries give 1000, not 2000.
size_t object_records::key_entries() const {
  size_t count = 0;
  keys_.for_each([&](const key_list& entries) { count += entries.size(); });
  return count;
}

}  // namespace vaulder::test_peer
