// The server's object records by id, with their ids by server timestamp, so that a page of a
// synchronisation ("the objects changed after T, oldest first") costs what the page holds, not
// what the office holds. Not locked: the office's mutex guards it.
#ifndef TESTING_PEER_OBJECT_RECORDS_H
#define TESTING_PEER_OBJECT_RECORDS_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/records/object.h"

namespace vaulder::test_peer {

class object_records {
 public:
  using by_id = std::map<uint64_t, std::unique_ptr<vaulder_object>>;
  using const_iterator = by_id::const_iterator;

  // Holds `record` as object `id`, in place of any record held before.
  void put(uint64_t id, std::unique_ptr<vaulder_object> record) {
    erase(id);
    stamps_.emplace(static_cast<int64_t>(record->get_timestamp()), id);
    records_[id] = std::move(record);
  }
  void erase(uint64_t id) {
    const auto found = records_.find(id);
    if (found == records_.end()) return;
    const auto [first, last] =
        stamps_.equal_range(static_cast<int64_t>(found->second->get_timestamp()));
    for (auto stamp = first; stamp != last; ++stamp) {
      if (stamp->second == id) {
        stamps_.erase(stamp);
        break;
      }
    }
    records_.erase(found);
  }

  const_iterator find(uint64_t id) const { return records_.find(id); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }
  bool empty() const { return records_.empty(); }
  // The highest id held; the records must not be empty.
  uint64_t last_id() const { return records_.rbegin()->first; }
  const vaulder_object& at(uint64_t id) const { return *records_.at(id); }

  // Server timestamp -> id, ascending.
  const std::multimap<int64_t, uint64_t>& by_timestamp() const { return stamps_; }

 private:
  by_id records_;
  std::multimap<int64_t, uint64_t> stamps_;
};

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_OBJECT_RECORDS_H
