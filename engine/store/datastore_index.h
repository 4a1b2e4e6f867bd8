// The record store's in-memory index: record numbers to slots, free slots by offset, end and
// size, the byte totals that decide compaction, record-number allocation, and the owner's
// attached object. It is also the object of the store's index file.
//
// Index file (".dat_index"): one serialization envelope holding this object (class tag 97,
// version 2); varint32/varint64 are the serializer's base-128 varints:
//   index   = record-count:varint32 { number:varint32 offset:varint64 size:varint32 }
//             (ascending number)
//             by-offset-count:varint32 { offset:varint64 size:varint32 } (ascending offset)
//             by-end-count:varint32 { end:varint64 offset:varint64 } (ascending end)
//             by-size-count:varint32 { size:varint32 offset:varint64 } (map order)
//             end-offset:varint64 last-record-number:varint32
//             record-bytes:varint64 free-bytes:varint64
//             attached:(varint class tag, 0 = none; then varint version and members of the
//             engine class of that tag)
// Reading refills each map from its entries (a repeated key overwrites; by-size entries are
// inserted in stored order, each after the blocks of its size already there, so blocks of
// one size read back in the order they were written). A file that
// decodes is still only trusted after is_consistent() and the end-offset check of the store.
//
// No lock of its own: the store's owner serialises every call.
#ifndef ENGINE_STORE_DATASTORE_INDEX_H
#define ENGINE_STORE_DATASTORE_INDEX_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/serialization/serialized_class.h"
#include "engine/store/datastore.h"

class vaulder_datastore::index final
    : public vaulder::serialized_class<vaulder_datastore::index, 97, 2, 2> {
 public:
  struct record_data {
    uint64_t offset;
    uint32_t size;
  };

  index() = default;
  index(const index&) = delete;
  index& operator=(const index&) = delete;
  ~index() override;

  // last record number + 1, which becomes the last; fatal at 0xFFFFFFFE and above.
  uint32_t get_next_record_number();

  // Each fatal on a broken invariant (see the store's contract).
  void add_record_data(uint32_t number, uint64_t offset, uint32_t size);
  record_data lookup_record_data(uint32_t number) const;
  bool contains_record(uint32_t number) const { return records_.count(number) != 0; }
  void remove_record_data(uint32_t number);
  void add_freespace_data(uint64_t offset, uint32_t size);
  void remove_freespace_data(uint64_t offset, uint32_t size);

  // The first block of the smallest sufficient size (among equals, the one added last).
  bool get_best_fit_freespace_data(uint32_t size, uint64_t* offset, uint32_t* block_size) const;
  // The free block that ends exactly at `offset`.
  bool get_end_adjacent_freespace_data(uint64_t offset, uint64_t* block_offset,
                                       uint32_t* block_size) const;
  // The free block that starts exactly at `offset`.
  bool get_start_adjacent_freespace_data(uint64_t offset, uint32_t* block_size) const;
  uint32_t get_freespace_count() const;
  uint32_t get_record_count() const { return static_cast<uint32_t>(records_.size()); }

  // Iteration in ascending record number. A position is the smallest record number still to
  // visit, so it stays valid while records come and go; kEndPosition marks the end.
  static constexpr uint64_t kEndPosition = UINT64_MAX;
  uint64_t get_record_number_iterator() const;
  uint32_t get_next_record_number(uint64_t& position) const;

  uint64_t get_end_offset() const { return end_offset_; }
  void set_end_offset(uint64_t end);
  uint32_t get_last_record_number() const { return last_record_number_; }
  uint64_t get_record_bytes() const { return record_bytes_; }
  uint64_t get_free_bytes() const { return free_bytes_; }

  // A transaction's changes: from start_undo every change is recorded until drop_undo (a
  // commit) or undo (an abort), which takes them back in reverse order, so the index is again
  // exactly what it was, its record numbers and the order of free blocks of equal size
  // included. (A rebuild would number the records afresh: the index file of the next close
  // would change, and with it which block a later write takes.)
  void start_undo();
  void drop_undo();
  void undo();

  // The owner's object, written with the index; not owned while attached for writing.
  void attach_object(vaulder_serialized_object* object) { attached_ = object; }
  void detach_object() { attached_ = nullptr; }
  // The object read with the index (null when none); ownership passes to the caller.
  std::unique_ptr<vaulder_serialized_object> take_attached_object();

  // True when the maps describe a main file of `file_size` bytes: records and free blocks
  // tile [0, end) with no gap or overlap, end = file_size, the three free maps hold the same
  // blocks, record sizes are at most 0x4000000, the totals are the sums, and the last record
  // number is at least every record number. An index read from disk is used only then.
  bool is_consistent(uint64_t file_size) const;

  void bufferize(vaulder_serializer& serializer) override;

  // The free blocks in ascending offset and the by-size order, for tests and checks.
  const std::map<uint64_t, uint32_t>& free_by_offset() const { return free_by_offset_; }
  const std::multimap<uint32_t, uint64_t>& free_by_size() const { return free_by_size_; }
  const std::map<uint32_t, record_data>& records() const { return records_; }

 private:
  void store_members(vaulder_serializer& serializer);
  void load_members(vaulder_serializer& serializer);
  void check_free_counts(const char* function) const;
  // Puts a removed free block back where it stood among the blocks of its size: before the
  // block at `next_offset` when `has_next`, else after the last of its size.
  void restore_freespace_data(uint64_t offset, uint32_t size, bool has_next, uint64_t next_offset);

  struct undo_step {
    enum class kind : uint8_t {
      kRecordAdded,
      kRecordRemoved,
      kFreeAdded,
      kFreeRemoved,
      kEndOffset,
      kLastNumber
    };
    kind what;
    bool has_next;
    uint32_t number_or_size;
    uint64_t offset;
    uint64_t value;  // the old end offset or last number; the next block's offset
  };
  static constexpr size_t kKeptUndoSteps = 4096;
  void release_undo();
  void record_undo(const undo_step& step) {
    if (recording_) undo_.push_back(step);
  }

  std::map<uint32_t, record_data> records_;
  std::map<uint64_t, uint32_t> free_by_offset_;
  std::map<uint64_t, uint64_t> free_by_end_;
  std::multimap<uint32_t, uint64_t> free_by_size_;
  uint64_t end_offset_ = 0;
  uint32_t last_record_number_ = 1;
  uint64_t record_bytes_ = 0;
  uint64_t free_bytes_ = 0;
  // The record a scan visited last and the one after it, trusted while generation_ (bumped by
  // every change of the record map) is unchanged: a full scan then costs one step per record
  // instead of two searches.
  uint64_t generation_ = 0;
  mutable uint64_t cache_generation_ = UINT64_MAX;
  mutable std::map<uint32_t, record_data>::const_iterator cache_current_;
  mutable std::map<uint32_t, record_data>::const_iterator cache_next_;
  vaulder_serialized_object* attached_ = nullptr;
  std::unique_ptr<vaulder_serialized_object> loaded_attached_;
  bool recording_ = false;
  std::vector<undo_step> undo_;
};

// Registers vaulder_datastore::index with the engine's object builder.
void register_store_classes();

#endif  // ENGINE_STORE_DATASTORE_INDEX_H
