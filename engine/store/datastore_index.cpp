/*
 * Keeps the record store's bookkeeping in memory: where records lie, which slots are free, and how
 * many bytes each kind takes. A record or free block of n bytes fills a slot of n + 4 bytes, and
 * every end position computed here includes those 4. The three free maps hold the same blocks
 * under different keys, so an add or remove touches all three and then compares their counts.
 * Changes made between start_undo and drop_undo or undo leave steps that undo replays backwards
 * through the same add and remove methods. Broken rules in live use are fatal, while an index
 * loaded by bufferize is judged by is_consistent, which just answers true or false.
 */
#include "engine/store/datastore_index.h"

#include <iterator>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serialization_exception.h"
#include "engine/serialization/serializer.h"

namespace {

// The highest record number that can be handed out: with this as the last number, the next request
// is fatal.
constexpr uint32_t kLastAllocatable = 0xFFFFFFFE;
// Used as an exclusive limit: is_consistent refuses a free block whose size has this bit set.
constexpr uint32_t kFreeBit = 0x80000000;

// Tests the sum without forming it, since a + b would wrap silently. UINT64_MAX - b cannot wrap:
// for a = UINT64_MAX - 3 and b = 4 the limit is UINT64_MAX - 4, so the answer is true.
bool add_overflows(uint64_t a, uint64_t b) { return a > UINT64_MAX - b; }

}  // namespace

// Frees an object that was loaded and not taken, but not one set by attach_object, which is held
// as a plain pointer.
vaulder_datastore::index::~index() = default;

uint32_t vaulder_datastore::index::get_next_record_number() {
  if (last_record_number_ >= kLastAllocatable) {
    VAULDER_FATAL("vaulder_datastore::index::get_next_record_number");
  }
  // The old number is noted before the increment, so an abort gives the number back and the next
  // transaction receives it again.
  record_undo({undo_step::kind::kLastNumber, false, 0, 0, last_record_number_});
  return ++last_record_number_;
}

// Takes any value without comparing it with the slots. The end and the slots may disagree between
// the steps of a change; is_consistent is what compares them.
void vaulder_datastore::index::set_end_offset(uint64_t end) {
  record_undo({undo_step::kind::kEndOffset, false, 0, 0, end_offset_});
  end_offset_ = end;
}

void vaulder_datastore::index::start_undo() {
  undo_.clear();
  recording_ = true;
}

void vaulder_datastore::index::drop_undo() {
  recording_ = false;
  release_undo();
}

void vaulder_datastore::index::release_undo() {
  // clear() leaves the vector's capacity as it was, which is why the capacity is tested
  // separately.
  undo_.clear();
  // The steps of a usual transaction stay allocated for the next one; a large transaction's
  // are given back.
  if (undo_.capacity() > kKeptUndoSteps) std::vector<undo_step>().swap(undo_);
}

// Replays the steps newest first, because a step is valid only in the state that existed right
// after it. A block added and then removed must be put back before its addition can be taken back.
void vaulder_datastore::index::undo() {
  // Must come before the loop: the methods called below record steps themselves, and a push_back
  // into undo_ would invalidate the iterators walking it.
  recording_ = false;
  for (auto step = undo_.rbegin(); step != undo_.rend(); ++step) {
    switch (step->what) {
      case undo_step::kind::kRecordAdded:
        remove_record_data(step->number_or_size);
        break;
      case undo_step::kind::kRecordRemoved:
        // For a removed record the 64-bit value field carries its size, which came from 32 bits,
        // so the cast loses nothing.
        add_record_data(step->number_or_size, step->offset, static_cast<uint32_t>(step->value));
        break;
      case undo_step::kind::kFreeAdded:
        remove_freespace_data(step->offset, step->number_or_size);
        break;
      case undo_step::kind::kFreeRemoved:
        restore_freespace_data(step->offset, step->number_or_size, step->has_next, step->value);
        break;
      case undo_step::kind::kEndOffset:
        end_offset_ = step->value;
        break;
      case undo_step::kind::kLastNumber:
        last_record_number_ = static_cast<uint32_t>(step->value);
        break;
    }
  }
  release_undo();
}

// Differs from add_freespace_data in where the block goes among its equals. If 100 stood before 0
// in size 8 and was removed, next_offset is 0 and the block goes back in front of it;
// add_freespace_data would put it first in any case, which is wrong for a block from the middle or
// the end.
void vaulder_datastore::index::restore_freespace_data(uint64_t offset, uint32_t size, bool has_next,
                                                      uint64_t next_offset) {
  constexpr const char* kFunction = "vaulder_datastore::index::restore_freespace_data";
  // Without a next block the position is just past the last block of this size.
  auto hint = free_by_size_.upper_bound(size);
  if (has_next) {
    hint = free_by_size_.lower_bound(size);
    // A linear walk over the blocks of this size. The neighbour must be there, since undoing in
    // reverse order has already restored anything removed after this block.
    while (hint != free_by_size_.end() && hint->first == size && hint->second != next_offset) {
      ++hint;
    }
    if (hint == free_by_size_.end() || hint->first != size) VAULDER_FATAL(kFunction);
  }
  if (free_by_offset_.count(offset) != 0 || add_overflows(free_bytes_, size)) {
    VAULDER_FATAL(kFunction);
  }
  free_by_offset_.emplace(offset, size);
  free_by_end_[offset + size + 4] = offset;
  // Inserted just before the hint, which keeps equal sizes in their former order.
  free_by_size_.emplace_hint(hint, size, offset);
  check_free_counts(kFunction);
  free_bytes_ += size;
}

void vaulder_datastore::index::add_record_data(uint32_t number, uint64_t offset, uint32_t size) {
  constexpr const char* kFunction = "vaulder_datastore::index::add_record_data";
  // Checked before emplace, which would leave an existing entry alone while the byte total still
  // grew.
  if (records_.count(number) != 0 || add_overflows(record_bytes_, size)) VAULDER_FATAL(kFunction);
  records_.emplace(number, record_data{offset, size});
  record_undo({undo_step::kind::kRecordAdded, false, number, 0, 0});
  ++generation_;
  record_bytes_ += size;
}

// Returns a copy, so the result stays usable after the record is removed. Asking for the number a
// scan has just returned is answered from the cache without a search.
vaulder_datastore::index::record_data vaulder_datastore::index::lookup_record_data(
    uint32_t number) const {
  // The generation is compared first because the cached iterators may point at an erased entry or
  // be unset. At the start cache_generation_ is UINT64_MAX and generation_ is 0, so they do not
  // match.
  if (cache_generation_ == generation_ && cache_current_ != records_.end() &&
      cache_current_->first == number) {
    return cache_current_->second;
  }
  const auto found = records_.find(number);
  if (found == records_.end()) VAULDER_FATAL("vaulder_datastore::index::lookup_record_data");
  return found->second;
}

// Leaves last_record_number_ alone, so removing a record does not make its number available again.
void vaulder_datastore::index::remove_record_data(uint32_t number) {
  constexpr const char* kFunction = "vaulder_datastore::index::remove_record_data";
  const auto found = records_.find(number);
  if (found == records_.end() || record_bytes_ < found->second.size) VAULDER_FATAL(kFunction);
  // Recorded before the erase, while the offset and size can still be read through the iterator.
  record_undo(
      {undo_step::kind::kRecordRemoved, false, number, found->second.offset, found->second.size});
  record_bytes_ -= found->second.size;
  records_.erase(found);
  ++generation_;
}

// Compares counts only, which costs the same for any number of blocks. It does not notice maps of
// equal size that hold different blocks; is_consistent compares those entry by entry.
void vaulder_datastore::index::check_free_counts(const char* function) const {
  if (free_by_offset_.size() != free_by_end_.size() ||
      free_by_offset_.size() != free_by_size_.size()) {
    VAULDER_FATAL(function);
  }
}

// Adds the block as given and does not merge it with free neighbours, which the two adjacent
// lookups can find.
void vaulder_datastore::index::add_freespace_data(uint64_t offset, uint32_t size) {
  constexpr const char* kFunction = "vaulder_datastore::index::add_freespace_data";
  // The end, offset + size + 4, is a map key and must fit in 64 bits.
  if (free_by_offset_.count(offset) != 0 || add_overflows(offset, uint64_t{size} + 4) ||
      add_overflows(free_bytes_, size)) {
    VAULDER_FATAL(kFunction);
  }
  free_by_offset_.emplace(offset, size);
  // Assignment overwrites an equal end. Blocks (10, 6) and (12, 4) would both end at 20, leaving
  // this map one entry short, which the count check below turns into a fatal stop.
  free_by_end_[offset + size + 4] = offset;
  // Inserted right before the blocks of the same size, so best fit takes the newest of them.
  free_by_size_.emplace_hint(free_by_size_.lower_bound(size), size, offset);
  check_free_counts(kFunction);
  free_bytes_ += size;
  record_undo({undo_step::kind::kFreeAdded, false, size, offset, 0});
}

// The caller must pass the exact stored size. The block is found in all three maps before any of
// them is changed.
void vaulder_datastore::index::remove_freespace_data(uint64_t offset, uint32_t size) {
  constexpr const char* kFunction = "vaulder_datastore::index::remove_freespace_data";
  const auto by_offset = free_by_offset_.find(offset);
  if (by_offset == free_by_offset_.end() || by_offset->second != size) VAULDER_FATAL(kFunction);
  const auto by_end = free_by_end_.find(offset + size + 4);
  if (by_end == free_by_end_.end() || by_end->second != offset) VAULDER_FATAL(kFunction);
  // Blocks of one size share a key, so the right one is found by its offset, in time that grows
  // with the number of equals.
  auto by_size = free_by_size_.lower_bound(size);
  while (by_size != free_by_size_.end() && by_size->first == size && by_size->second != offset) {
    ++by_size;
  }
  if (by_size == free_by_size_.end() || by_size->first != size) VAULDER_FATAL(kFunction);
  // The following block of the same size is the only trace of this block's place in the order;
  // undo needs it to choose the same blocks as before.
  const auto next = std::next(by_size);
  const bool has_next = next != free_by_size_.end() && next->first == size;
  record_undo({undo_step::kind::kFreeRemoved, has_next, size, offset, has_next ? next->second : 0});
  free_by_offset_.erase(by_offset);
  free_by_end_.erase(by_end);
  free_by_size_.erase(by_size);
  check_free_counts(kFunction);
  if (free_bytes_ < size) VAULDER_FATAL(kFunction);
  free_bytes_ -= size;
}

// Leaves both outputs untouched when it returns false. The block may be larger than asked for, and
// it stays in the index until remove_freespace_data is called.
bool vaulder_datastore::index::get_best_fit_freespace_data(uint32_t size, uint64_t* offset,
                                                           uint32_t* block_size) const {
  const auto found = free_by_size_.lower_bound(size);
  if (found == free_by_size_.end()) return false;
  if (found->first < size) VAULDER_FATAL("vaulder_datastore::index::get_best_fit_freespace_data");
  *offset = found->second;
  *block_size = found->first;
  return true;
}

// The end map yields the block's offset, and the offset map then yields its size. An end without a
// matching offset means the maps disagree, which is fatal, unlike finding no neighbour.
bool vaulder_datastore::index::get_end_adjacent_freespace_data(uint64_t offset,
                                                               uint64_t* block_offset,
                                                               uint32_t* block_size) const {
  const auto by_end = free_by_end_.find(offset);
  if (by_end == free_by_end_.end()) return false;
  const auto by_offset = free_by_offset_.find(by_end->second);
  if (by_offset == free_by_offset_.end()) {
    VAULDER_FATAL("vaulder_datastore::index::get_end_adjacent_freespace_data");
  }
  *block_offset = by_offset->first;
  *block_size = by_offset->second;
  return true;
}

bool vaulder_datastore::index::get_start_adjacent_freespace_data(uint64_t offset,
                                                                 uint32_t* block_size) const {
  const auto found = free_by_offset_.find(offset);
  if (found == free_by_offset_.end()) return false;
  *block_size = found->second;
  return true;
}

uint32_t vaulder_datastore::index::get_freespace_count() const {
  check_free_counts("vaulder_datastore::index::get_freespace_count");
  return static_cast<uint32_t>(free_by_offset_.size());
}

// Positions have 64 bits although record numbers have 32, so kEndPosition cannot equal a record
// number.
uint64_t vaulder_datastore::index::get_record_number_iterator() const {
  return records_.empty() ? kEndPosition : records_.begin()->first;
}

// Needs a record at or after the position and is fatal otherwise. With records 2, 5 and 9,
// position 2 returns 2 and moves to 5; if 5 is then removed, the changed generation forces a
// search from 5, which returns 9.
uint32_t vaulder_datastore::index::get_next_record_number(uint64_t& position) const {
  // Stays at the end for a position above 32 bits, so kEndPosition is fatal instead of being cut
  // down to 0xFFFFFFFF.
  auto found = records_.end();
  if (cache_generation_ == generation_ && cache_next_ != records_.end() &&
      cache_next_->first == position) {
    found = cache_next_;
  } else if (position <= UINT32_MAX) {
    found = records_.lower_bound(static_cast<uint32_t>(position));
  }
  if (found == records_.end()) VAULDER_FATAL("vaulder_datastore::index::get_next_record_number");
  const auto next = std::next(found);
  // Written even though the method is const, so two readers at once would conflict just as writers
  // do.
  cache_current_ = found;
  cache_next_ = next;
  cache_generation_ = generation_;
  position = next == records_.end() ? kEndPosition : next->first;
  return found->first;
}

// A second call returns null, because the move empties the member.
std::unique_ptr<vaulder_serialized_object> vaulder_datastore::index::take_attached_object() {
  return std::move(loaded_attached_);
}

bool vaulder_datastore::index::is_consistent(uint64_t file_size) const {
  if (end_offset_ != file_size || free_by_offset_.size() != free_by_end_.size() ||
      free_by_offset_.size() != free_by_size_.size()) {
    return false;
  }
  // Every slot as (offset, slot length); record and free slots must tile [0, end).
  std::map<uint64_t, uint64_t> slots;
  uint64_t record_sum = 0;
  for (const auto& [number, data] : records_) {
    // Numbers start at 2 because a new index has 1 as its last number. The emplace fails when two
    // records share an offset.
    if (number < 2 || number > last_record_number_ || data.size > kMaxRecordSize ||
        !slots.emplace(data.offset, uint64_t{data.size} + 4).second) {
      return false;
    }
    record_sum += data.size;
  }
  uint64_t free_sum = 0;
  for (const auto& [offset, size] : free_by_offset_) {
    if (size >= kFreeBit || add_overflows(offset, uint64_t{size} + 4)) return false;
    const auto by_end = free_by_end_.find(offset + size + 4);
    if (by_end == free_by_end_.end() || by_end->second != offset) return false;
    if (!slots.emplace(offset, uint64_t{size} + 4).second) return false;
    free_sum += size;
  }
  // Each by-size entry must name an existing block with the same size.
  for (const auto& [size, offset] : free_by_size_) {
    const auto by_offset = free_by_offset_.find(offset);
    if (by_offset == free_by_offset_.end() || by_offset->second != size) return false;
  }
  // Counts distinct offsets, because a multimap can list one block twice. With blocks A and B, the
  // entries A and A pass the count and the loop above, but give one distinct offset instead of
  // two.
  std::map<uint64_t, uint32_t> distinct_by_size;
  for (const auto& [size, offset] : free_by_size_) distinct_by_size[offset] = size;
  if (distinct_by_size.size() != free_by_offset_.size()) return false;
  uint64_t expected = 0;
  // One comparison finds both faults, as the slots come in ascending offset. After a slot (0, 12)
  // the next must start at 12: 13 would be a gap and 11 an overlap.
  for (const auto& [offset, length] : slots) {
    if (offset != expected || add_overflows(offset, length)) return false;
    expected = offset + length;
  }
  return expected == end_offset_ && record_sum == record_bytes_ && free_sum == free_bytes_ &&
         last_record_number_ >= 1 && last_record_number_ < 0xFFFFFFFF;
}

// The stream carries no field names, so the order of writes here must stay the order of reads in
// load_members.
void vaulder_datastore::index::store_members(vaulder_serializer& s) {
  constexpr const char* kFunction = "vaulder_datastore::index::bufferize";
  const auto checked_count = [&](size_t count) {
    if (count > UINT32_MAX) VAULDER_FATAL(kFunction);
    s.write_varint32(static_cast<uint32_t>(count));
    return count;
  };
  // Counts down the entries written, so that the count already in the stream is proved to match
  // what follows it.
  size_t left = checked_count(records_.size());
  for (const auto& [number, data] : records_) {
    s.write_varint32(number);
    s.write_varint64(data.offset);
    s.write_varint32(data.size);
    --left;
  }
  if (left != 0) VAULDER_FATAL(kFunction);
  left = checked_count(free_by_offset_.size());
  for (const auto& [offset, size] : free_by_offset_) {
    s.write_varint64(offset);
    s.write_varint32(size);
    --left;
  }
  if (left != 0) VAULDER_FATAL(kFunction);
  left = checked_count(free_by_end_.size());
  for (const auto& [end, offset] : free_by_end_) {
    s.write_varint64(end);
    s.write_varint64(offset);
    --left;
  }
  if (left != 0) VAULDER_FATAL(kFunction);
  left = checked_count(free_by_size_.size());
  for (const auto& [size, offset] : free_by_size_) {
    s.write_varint32(size);
    s.write_varint64(offset);
    --left;
  }
  if (left != 0) VAULDER_FATAL(kFunction);
  s.write_varint64(end_offset_);
  s.write_varint32(last_record_number_);
  s.write_varint64(record_bytes_);
  s.write_varint64(free_bytes_);
  if (attached_ == nullptr) {
    s.write_varint32(0);
  } else {
    s.static_bufferize(attached_);
  }
}

// Entries are read one by one as their bytes arrive, so a hostile count costs no memory
// beyond what the file holds.
void vaulder_datastore::index::load_members(vaulder_serializer& s) {
  records_.clear();
  // Raised right after the clear, so that cached iterators are not used even if a read below
  // throws.
  ++generation_;
  free_by_offset_.clear();
  free_by_end_.clear();
  free_by_size_.clear();
  loaded_attached_.reset();
  for (uint32_t n = s.read_varint32(); n > 0; --n) {
    const uint32_t number = s.read_varint32();
    const uint64_t offset = s.read_varint64();
    const uint32_t size = s.read_varint32();
    records_[number] = record_data{offset, size};
  }
  ++generation_;
  for (uint32_t n = s.read_varint32(); n > 0; --n) {
    const uint64_t offset = s.read_varint64();
    free_by_offset_[offset] = s.read_varint32();
  }
  for (uint32_t n = s.read_varint32(); n > 0; --n) {
    // Read into a local first: an assignment evaluates its right side before its left, so two
    // reads in one expression would swap end and offset.
    const uint64_t end = s.read_varint64();
    free_by_end_[end] = s.read_varint64();
  }
  for (uint32_t n = s.read_varint32(); n > 0; --n) {
    const uint32_t size = s.read_varint32();
    const uint64_t offset = s.read_varint64();
    // After the blocks of its size read so far: what is written back is what was read.
    free_by_size_.emplace(size, offset);
  }
  end_offset_ = s.read_varint64();
  last_record_number_ = s.read_varint32();
  record_bytes_ = s.read_varint64();
  free_bytes_ = s.read_varint64();
  // The attached object is optional: class tag 0 stands for none.
  const uint32_t tag = s.read_varint32();
  if (tag == 0) return;
  const uint32_t version = s.read_varint32();
  std::unique_ptr<vaulder_serialized_object> object =
      vaulder_engine_serializer::object_builder(tag);
  // The version is checked before any member is read, because it decides whether this class can
  // read them.
  if (version == 0 || version < object->get_minimum_version() ||
      version > object->get_current_version()) {
    vaulder::throw_serialization_failure(
        "vaulder_datastore::index::bufferize: invalid class version");
  }
  object->set_version(version);
  object->bufferize(s);
  // Kept only once it has been read completely; if bufferize throws, the object is freed and
  // loaded_attached_ stays null.
  loaded_attached_ = std::move(object);
}

void vaulder_datastore::index::bufferize(vaulder_serializer& serializer) {
  if (serializer.is_storing()) {
    store_members(serializer);
  } else {
    load_members(serializer);
  }
}

void register_store_classes() {
  vaulder_engine_serializer::register_class<vaulder_datastore::index>();
}
