// vaulder_record_pointer<T>: the local database's counted reference to a record it caches.
//
// Filling or copying one adds a reference to the record; releasing one (reset, assignment,
// destruction) drops it through vaulder_record::decrement_reference_count, which deletes the
// record when the last reference goes. A moved-from pointer is empty and holds nothing.
//
// Every fill, copy and release happens under the local database's lock: neither the pointer
// nor the count is atomic, and counted records never leave the database.
#ifndef ENGINE_RECORDS_RECORD_POINTER_H
#define ENGINE_RECORDS_RECORD_POINTER_H

#include <type_traits>
#include <utility>

#include "engine/records/record.h"

template <class T>
class vaulder_record_pointer {
  static_assert(std::is_base_of_v<vaulder_record, T>);

 public:
  vaulder_record_pointer() = default;
  // Takes one counted reference on `record` (which may be null).
  explicit vaulder_record_pointer(T* record) : record_(record) { add(); }
  vaulder_record_pointer(const vaulder_record_pointer& other) : record_(other.record_) { add(); }
  vaulder_record_pointer(vaulder_record_pointer&& other) noexcept
      : record_(std::exchange(other.record_, nullptr)) {}
  vaulder_record_pointer& operator=(const vaulder_record_pointer& other) {
    if (this != &other) {
      T* const previous = std::exchange(record_, other.record_);
      add();
      release(previous);
    }
    return *this;
  }
  vaulder_record_pointer& operator=(vaulder_record_pointer&& other) noexcept {
    if (this != &other) release(std::exchange(record_, std::exchange(other.record_, nullptr)));
    return *this;
  }
  ~vaulder_record_pointer() { release(record_); }

  // Drops the reference held, if any; the pointer is empty afterwards.
  void reset() { release(std::exchange(record_, nullptr)); }
  // Replaces the held reference by one on `record`.
  void reset(T* record) { *this = vaulder_record_pointer(record); }

  T* get() const { return record_; }
  T* operator->() const { return record_; }
  T& operator*() const { return *record_; }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  void add() {
    if (record_ != nullptr) record_->add_reference();
  }
  static void release(T* record) {
    if (record != nullptr) record->decrement_reference_count();
  }

  T* record_ = nullptr;
};

#endif  // ENGINE_RECORDS_RECORD_POINTER_H
