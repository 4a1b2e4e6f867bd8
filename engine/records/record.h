// vaulder_record: the second base of the records that the local database keeps as records of
// their own (global values, users, user activity, share groups, office data, objects, deleted
// objects, object private data, cached reconstructed versions, persistent states).
//
// It carries the record store's number for the record and the count of the database's
// counted references (vaulder_record_pointer). Neither takes part in serialization, and
// neither travels with a copy: a constructed, cloned or deserialized record has record number
// kNoRecordNumber and count 0.
//
// Ownership: a record with count 0 belongs to one holder, who deletes it directly. Once the
// database has counted it (count >= 1) the last release deletes it, and deleting it directly
// while a counted reference remains is a broken invariant.
//
// Not locked: the count is a plain integer, changed only under the local database's lock.
#ifndef ENGINE_RECORDS_RECORD_H
#define ENGINE_RECORDS_RECORD_H

#include <cstdint>

class vaulder_record {
 public:
  static constexpr int32_t kNoRecordNumber = static_cast<int32_t>(0x80000000u);

  vaulder_record() = default;
  // A copy is a new record: no record number, no references.
  vaulder_record(const vaulder_record&) {}
  vaulder_record& operator=(const vaulder_record&) { return *this; }
  // A count other than 0 is a broken invariant ("invalid reference count").
  virtual ~vaulder_record();

  // Count + 1; no check.
  void add_reference() { ++reference_count_; }
  // Count - 1. Below 0 is a broken invariant; exactly 0 deletes the whole record through the
  // virtual destructor, so the caller must not touch it afterwards.
  void decrement_reference_count();

  int32_t get_reference_count() const { return reference_count_; }
  int32_t get_record_number() const { return record_number_; }
  // Written by the local database into the records it caches.
  void set_record_number(int32_t record_number) { record_number_ = record_number; }

 private:
  int32_t record_number_ = kNoRecordNumber;
  int32_t reference_count_ = 0;
};

#endif  // ENGINE_RECORDS_RECORD_H
