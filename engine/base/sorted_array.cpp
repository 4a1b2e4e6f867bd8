/*
 * Adapts the templated binary search to untyped arrays, and builds sorted id sets and three-way
 * comparators around it. A search turns each index into a byte address and lets the comparator
 * read the element there. Inserting and removing ids share one lookup, which gives right answers
 * only while the vector is ascending.
 */
#include "engine/base/sorted_array.h"

#include <algorithm>

namespace vaulder {

namespace {

// Compares instead of subtracting, so extremes such as INT64_MIN against INT64_MAX cannot
// overflow.
template <typename T>
int Sign(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Bytes outside A to Z, including those of multi-byte UTF-8 characters, pass through unchanged;
// 'B' becomes 66 - 65 + 97 = 98, which is 'b'.
unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int sorted_array_search(int count, const void* key, size_t element_size, const void* array,
                        SortedArrayCompare compare, int* insertion_point) {
  const auto* base = static_cast<const unsigned char*>(array);
  return sorted_search(
      count, [&](int i) { return compare(base + static_cast<size_t>(i) * element_size, key); },
      insertion_point);
}

int CompareBytes(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders as unsigned char.
  return Sign(a.compare(b), 0);
}

int CompareStrings(const void* a, const void* b) {
  return CompareBytes(*static_cast<const std::string*>(a), *static_cast<const std::string*>(b));
}

int CompareStringsNoCase(const void* a, const void* b) {
  const std::string& x = *static_cast<const std::string*>(a);
  const std::string& y = *static_cast<const std::string*>(b);
  const size_t common = std::min(x.size(), y.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char cx = FoldAscii(static_cast<unsigned char>(x[i]));
    const unsigned char cy = FoldAscii(static_cast<unsigned char>(y[i]));
    if (cx != cy) return Sign(cx, cy);
  }
  // With the common prefix equal, the shorter string sorts first: "ab" before "ABC".
  return Sign(x.size(), y.size());
}

int CompareInt64(const void* a, const void* b) {
  return Sign(*static_cast<const int64_t*>(a), *static_cast<const int64_t*>(b));
}

int CompareInt(const void* a, const void* b) {
  return Sign(*static_cast<const int32_t*>(a), *static_cast<const int32_t*>(b));
}

// *index is written in both cases, so callers can erase or insert there: in {1, 5}, id 5 gives
// true and 1, id 3 gives false and 1.
bool FindSortedId(const std::vector<int64_t>& ids, int64_t id, int* index) {
  int insertion_point = -1;
  const int found = sorted_array_search(static_cast<int>(ids.size()), &id, sizeof(int64_t),
                                        ids.data(), &CompareInt64, &insertion_point);
  *index = found >= 0 ? found : insertion_point;
  return found >= 0;
}

void InsertSortedId(std::vector<int64_t>* ids, int64_t id) {
  int index = 0;
  if (!FindSortedId(*ids, id, &index)) ids->insert(ids->begin() + index, id);
}

void RemoveSortedId(std::vector<int64_t>* ids, int64_t id) {
  int index = 0;
  if (FindSortedId(*ids, id, &index)) ids->erase(ids->begin() + index);
}

}  // namespace vaulder
