// vaulder::record_cache<T>: the local database's cache of the most recently used records of
// one kind, at most 64, most recent first, each found by its record number.
//
// Order rules, which the database's fetch and write paths rely on:
// - a hit at position i > 0 swaps the record with the one at position 0; the records between
//   keep their places;
// - a new record enters at position 0 and the others shift back by one; when 64 are held, the
//   one at position 63 is released first;
// - replacing a held record puts the new one where the old one was, then swaps it to the
//   front as a hit does.
// The cache holds one counted reference to each record, so a record stays alive while cached
// or held by a caller, and a record dropped from the cache lives on in its other holders.
//
// Not locked: used under the local database's critical section only.
#ifndef ENGINE_DATABASE_RECORD_CACHE_H
#define ENGINE_DATABASE_RECORD_CACHE_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/records/record_pointer.h"

namespace vaulder {

template <class T>
class record_cache {
 public:
  static constexpr size_t kCapacity = 64;

  // The record of `record_number`, moved to the front; empty when it is not cached.
  vaulder_record_pointer<T> find(uint32_t record_number) {
    const size_t i = position_of(record_number);
    if (i == entries_.size()) return {};
    to_front(i);
    return entries_.front();
  }

  // Puts `record` at the front (the oldest leaves a full cache).
  void insert(vaulder_record_pointer<T> record) {
    if (entries_.size() == kCapacity) entries_.pop_back();
    entries_.insert(entries_.begin(), std::move(record));
  }

  // Replaces the cached record of the same number and moves it to the front, or inserts it.
  void store(vaulder_record_pointer<T> record) {
    const size_t i = position_of(static_cast<uint32_t>(record->get_record_number()));
    if (i == entries_.size()) {
      insert(std::move(record));
      return;
    }
    entries_[i] = std::move(record);
    to_front(i);
  }

  // Releases the first cached record of that number, if any.
  void remove(uint32_t record_number) {
    const size_t i = position_of(record_number);
    if (i != entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  void clear() { entries_.clear(); }

  size_t size() const { return entries_.size(); }
  // The record at `position` (< size()), most recent first.
  const vaulder_record_pointer<T>& at(size_t position) const { return entries_[position]; }

 private:
  size_t position_of(uint32_t record_number) const {
    size_t i = 0;
    while (i < entries_.size() &&
           static_cast<uint32_t>(entries_[i]->get_record_number()) != record_number) {
      ++i;
    }
    return i;
  }
  void to_front(size_t i) {
    if (i != 0) std::swap(entries_[0], entries_[i]);
  }

  std::vector<vaulder_record_pointer<T>> entries_;
};

}  // namespace vaulder

#endif  // ENGINE_DATABASE_RECORD_CACHE_H
