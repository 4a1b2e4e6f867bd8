// Sorted arrays of owned records keyed by a name: the signatures of a key set, the
// distributed halves and the splits of the master keys.
//
// The arrays are kept in ascending byte-wise order of the names (unsigned bytes, UTF-8),
// without null elements and without two records of one name. The names come from the
// records themselves through `name_of`.
#ifndef ENGINE_OBJECTS_OWNED_SORTED_ARRAY_H
#define ENGINE_OBJECTS_OWNED_SORTED_ARRAY_H

#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/sorted_array.h"

namespace vaulder {

// The index of the record named `name`, or -1 with `*insertion_point` set to where a record
// of that name belongs.
template <class T, class NameOf>
int find_owned_by_name(const std::vector<std::unique_ptr<T>>& records, std::string_view name,
                       NameOf name_of, int* insertion_point) {
  return sorted_search(
      static_cast<int>(records.size()),
      [&](int i) { return CompareBytes(name_of(*records[static_cast<size_t>(i)]), name); },
      insertion_point);
}

// The record named `name`, or null.
template <class T, class NameOf>
T* get_owned_by_name(const std::vector<std::unique_ptr<T>>& records, std::string_view name,
                     NameOf name_of) {
  int insertion_point = -1;
  const int index = find_owned_by_name(records, name, name_of, &insertion_point);
  return index < 0 ? nullptr : records[static_cast<size_t>(index)].get();
}

// Puts `record` in the place of the record of the same name (which is deleted) or inserts it
// at its sorted place. Answers the record.
template <class T, class NameOf>
T* put_owned_by_name(std::vector<std::unique_ptr<T>>& records, std::unique_ptr<T> record,
                     NameOf name_of) {
  int insertion_point = -1;
  const int index = find_owned_by_name(records, name_of(*record), name_of, &insertion_point);
  T* placed = record.get();
  if (index >= 0) {
    records[static_cast<size_t>(index)] = std::move(record);
  } else {
    records.insert(records.begin() + insertion_point, std::move(record));
  }
  return placed;
}

// True when the array holds no null element and its names ascend strictly. Arrays read from
// bytes that others supply are checked with it before any lookup relies on the order.
template <class T, class NameOf>
bool is_sorted_by_unique_name(const std::vector<std::unique_ptr<T>>& records, NameOf name_of) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] == nullptr) return false;
    if (i > 0 && CompareBytes(name_of(*records[i - 1]), name_of(*records[i])) >= 0) return false;
  }
  return true;
}

}  // namespace vaulder

#endif  // ENGINE_OBJECTS_OWNED_SORTED_ARRAY_H
