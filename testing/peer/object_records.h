// The server's object records by id, with their ids by server timestamp, so that a page of a
// synchronisation ("the objects changed after T, oldest first") costs what the page holds, not
// what the office holds. Not locked: the office's mutex guards it.
//
// What grows with the members is held once: a record is held without its key entries, its
// share list and its audits' share-list changes, beside references to lists that every record
// carrying equal ones shares. The office gives many objects of one creator the same object key
// for the same members, so an office of a thousand members holds a thousand key entries per
// creator and list, not per object, and its memory grows with the key shares it holds.
#ifndef TESTING_PEER_OBJECT_RECORDS_H
#define TESTING_PEER_OBJECT_RECORDS_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/records/object.h"
#include "engine/records/share_list.h"
#include "engine/records/share_list_change.h"

namespace vaulder::test_peer {

class object_records {
 public:
  // One shared list of key entries, recipients ascending as a record holds them.
  using key_list = vaulder_object::key_array;

  // Holds `record` as object `id`, in place of any record held before.
  void put(uint64_t id, std::unique_ptr<vaulder_object> record);
  void erase(uint64_t id);

  bool contains(uint64_t id) const { return records_.count(id) != 0; }
  bool empty() const { return records_.empty(); }
  // The highest id held; the records must not be empty.
  uint64_t last_id() const { return records_.rbegin()->first; }

  // The record as held, null when none is: without its key entries, share list and audits'
  // share-list changes. For the rest of what a record says of itself: its audits, versions,
  // unique id.
  const vaulder_object* bare(uint64_t id) const;
  // `reader`'s key entry of object `id`, null when the object is not held or has none.
  const vaulder_object_key* key(uint64_t id, const std::string& reader) const;
  // The share list of object `id`, null when the object is not held.
  const vaulder_object_share_list* share_list(uint64_t id) const;
  // A whole copy of object `id`; null when none is held.
  std::unique_ptr<vaulder_object> whole(uint64_t id) const;

  // Every held record, bare, by id.
  template <typename Visit>
  void for_each_bare(Visit visit) const {
    for (const auto& [id, held] : records_) visit(id, *held.record);
  }

  // Server timestamp -> id, ascending.
  const std::multimap<int64_t, uint64_t>& by_timestamp() const { return stamps_; }
  // The distinct lists of key entries the held records share, and the entries in them.
  size_t key_lists() const { return keys_.count(); }
  size_t key_entries() const;

 private:
  // Values held once while any record refers to them, found again by a digest of their
  // contents and compared whole.
  template <typename T>
  class pool {
   public:
    std::shared_ptr<const T> intern(T value, uint64_t digest,
                                    const std::function<bool(const T&, const T&)>& same);
    // Forgets the values no record refers to any more.
    void prune();
    size_t count() const;
    template <typename Visit>
    void for_each(Visit visit) const {
      for (const auto& [digest, held] : values_) {
        if (const auto value = held.lock()) visit(*value);
      }
    }

   private:
    std::unordered_multimap<uint64_t, std::weak_ptr<const T>> values_;
  };

  struct held {
    std::unique_ptr<vaulder_object> record;  // bare
    std::shared_ptr<const key_list> keys;
    std::shared_ptr<const vaulder_object_share_list> share_list;
    // Per audit, null where the audit changes no share list.
    std::vector<std::shared_ptr<const vaulder_object_share_list_change>> changes;
  };

  std::map<uint64_t, held> records_;
  std::multimap<int64_t, uint64_t> stamps_;
  pool<key_list> keys_;
  pool<vaulder_object_share_list> share_lists_;
  pool<vaulder_object_share_list_change> changes_;
};

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_OBJECT_RECORDS_H
