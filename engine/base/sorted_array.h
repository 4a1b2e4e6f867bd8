// Binary search over sorted arrays, sorted id sets, and the comparators that go with them.
//
// Searches answer the index of the FIRST element equal to the key (with the insertion point
// set to -1), or -1 with the insertion point set to the index at which the key would be
// inserted to keep the order. Strings compare byte-wise as unsigned bytes (UTF-8 order).
#ifndef ENGINE_BASE_SORTED_ARRAY_H
#define ENGINE_BASE_SORTED_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaulder {

// compare(element, key) < 0, 0, > 0 as the element sorts before, equal to or after the key.
using SortedArrayCompare = int (*)(const void* element, const void* key);

// The search core: compare_at(i) compares element i with the key.
template <typename CompareAt>
int sorted_search(int count, CompareAt compare_at, int* insertion_point) {
  *insertion_point = -1;
  if (count <= 0 || compare_at(0) > 0) {
    *insertion_point = 0;
    return -1;
  }
  if (compare_at(count - 1) < 0) {
    *insertion_point = count;
    return -1;
  }
  // Here element lo sorts at or before the key and element hi at or after it.
  int lo = 0;
  int hi = count - 1;
  for (;;) {
    const int mid = (lo + hi) / 2;
    if (compare_at(mid) > 0) {
      if (hi == mid) break;
      hi = mid;
    } else {
      if (lo == mid) break;
      lo = mid;
    }
  }
  for (const int at : {lo, hi}) {
    if (compare_at(at) == 0) {
      int first = at;
      while (first > 0 && compare_at(first - 1) == 0) --first;
      return first;
    }
  }
  *insertion_point = lo + 1;
  return -1;
}

// Over `count` elements of `element_size` bytes at `array`.
int sorted_array_search(int count, const void* key, size_t element_size, const void* array,
                        SortedArrayCompare compare, int* insertion_point);

// Over records sorted by name, `name_of(record)` giving a record's name.
template <typename Record, typename NameOf>
int find_sorted_by_name(const std::vector<Record*>& records, std::string_view name, NameOf name_of,
                        int* insertion_point);

// Ascending, duplicate-free sets of 64-bit ids. FindSortedId: true and the index when found,
// else false and the insertion point.
bool FindSortedId(const std::vector<int64_t>& ids, int64_t id, int* index);
void InsertSortedId(std::vector<int64_t>* ids, int64_t id);
void RemoveSortedId(std::vector<int64_t>* ids, int64_t id);

// Comparators over pointers to two values: std::string (byte-wise; NoCase folds ASCII letters
// only), int64_t and int32_t. Each answers -1, 0 or 1.
int CompareStrings(const void* a, const void* b);
int CompareStringsNoCase(const void* a, const void* b);
int CompareInt64(const void* a, const void* b);
int CompareInt(const void* a, const void* b);

// Byte-wise three-way comparison of two texts (-1, 0, 1).
int CompareBytes(std::string_view a, std::string_view b);

template <typename Record, typename NameOf>
int find_sorted_by_name(const std::vector<Record*>& records, std::string_view name, NameOf name_of,
                        int* insertion_point) {
  return sorted_search(
      static_cast<int>(records.size()),
      [&](int i) { return CompareBytes(name_of(*records[static_cast<size_t>(i)]), name); },
      insertion_point);
}

}  // namespace vaulder

#endif  // ENGINE_BASE_SORTED_ARRAY_H
