// The local database index's stored form (grammar in database_index.h) and the check that a
// stored index can stand for the store it was found with.
#include <algorithm>

#include "engine/database/database_index.h"
#include "engine/serialization/serializer.h"

namespace {

// Writes a map's count, then each entry through `entry`.
template <class Map, class Entry>
void write_map(vaulder_serializer& serializer, const Map& map, Entry entry) {
  // The count is written as 32 bits, and the range loop follows the container's own order, so the
  // stored bytes depend on the entries and, for equal keys of the multimap, on their insertion
  // order.
  serializer.write_varint32(static_cast<uint32_t>(map.size()));
  for (const auto& element : map) entry(element);
}

// Reads a count, then calls `entry` that many times; a count past the input ends in the
// serialization exception of the read that runs out.
template <class Entry>
void read_map(vaulder_serializer& serializer, Entry entry) {
  // The count comes from the file and is not used to reserve memory: a damaged count such as
  // 4000000000 costs only the entries that can really be read.
  const uint32_t count = serializer.read_varint32();
  for (uint32_t i = 0; i < count; ++i) entry();
}

void write_name(vaulder_serializer& serializer, const std::string& name) {
  // The serializer's bufferize both reads and writes through its argument, so it gets a modifiable
  // copy and the map's key stays untouched.
  std::string copy = name;
  serializer.bufferize(copy);
}

std::string read_name(vaulder_serializer& serializer) {
  std::string name;
  serializer.bufferize(name);
  return name;
}

void write_bool(vaulder_serializer& serializer, bool value) { serializer.bufferize(value); }

bool read_bool(vaulder_serializer& serializer) {
  bool value = false;
  serializer.bufferize(value);
  return value;
}

// Map 7, 12 and the second map of 16: (varint64 key, varint32 record number).
void write_by_u64(vaulder_serializer& serializer, const std::map<uint64_t, uint32_t>& map) {
  write_map(serializer, map, [&](const auto& e) {
    serializer.write_varint64(e.first);
    serializer.write_varint32(e.second);
  });
}

void read_by_u64(vaulder_serializer& serializer, std::map<uint64_t, uint32_t>& map) {
  map.clear();
  read_map(serializer, [&] {
    // The key needs its own statement. In an assignment C++ evaluates the right side first, so
    // with both reads on one line the stored pair 5, 7 would come back as key 7, record 5. The
    // other loaders keep to the same pattern.
    const uint64_t key = serializer.read_varint64();
    map[key] = serializer.read_varint32();
  });
}

// Map 8 and the third map of 16: (varint32 record number, varint64 value).
void write_u64_by_record(vaulder_serializer& serializer, const std::map<uint32_t, uint64_t>& map) {
  write_map(serializer, map, [&](const auto& e) {
    serializer.write_varint32(e.first);
    serializer.write_varint64(e.second);
  });
}

void read_u64_by_record(vaulder_serializer& serializer, std::map<uint32_t, uint64_t>& map) {
  map.clear();
  read_map(serializer, [&] {
    const uint32_t key = serializer.read_varint32();
    map[key] = serializer.read_varint64();
  });
}

// Maps 6 and 9: (string name, varint32 record number).
void write_by_name(vaulder_serializer& serializer, const std::map<std::string, uint32_t>& map) {
  write_map(serializer, map, [&](const auto& e) {
    write_name(serializer, e.first);
    serializer.write_varint32(e.second);
  });
}

void read_by_name(vaulder_serializer& serializer, std::map<std::string, uint32_t>& map) {
  map.clear();
  read_map(serializer, [&] {
    std::string name = read_name(serializer);
    // The record number is read before the subscript creates the entry, so a read that throws here
    // leaves no name without a record.
    map[std::move(name)] = serializer.read_varint32();
  });
}

}  // namespace

void vaulder_database::index::bufferize(vaulder_serializer& serializer) {
  if (serializer.is_storing()) {
    store_members(serializer);
  } else {
    load_members(serializer);
  }
}

// Nothing in the stream marks where a map starts, so the order of writes must match load_members
// exactly, and an empty map still writes its count. An index of type 1 with no records named and
// no entries takes 28 bytes here: 1 for the type, 5 for each of the three 0x80000000 numbers and 1
// for each of the twelve counts.
void vaulder_database::index::store_members(vaulder_serializer& s) {
  s.write_varint32(database_type_);
  s.write_varint32(global_values_record);
  s.write_varint32(office_data_record);
  s.write_varint32(share_groups_record);
  write_map(s, persistent_states_, [&](const auto& e) {
    s.write_varint32(e.first);
    s.write_varint32(e.second);
  });
  write_by_name(s, users_);
  write_by_u64(s, users_by_timestamp_);
  write_u64_by_record(s, user_timestamps_);
  write_by_name(s, user_activities_);
  write_map(s, objects_, [&](const auto& e) {
    // The cast keeps the bits, and load_members casts back. Entries go out in signed order, so id
    // -1 is written as 0xFFFFFFFFFFFFFFFF, ahead of id 0.
    s.write_varint64(static_cast<uint64_t>(e.first));
    s.write_varint32(e.second.object_type);
    s.write_varint32(e.second.record_number);
  });
  write_map(s, unique_ids_, [&](const auto& e) {
    s.write_varint32(e.first);
    s.write_varint32(e.second);
  });
  write_by_u64(s, objects_by_secondary_);
  write_map(s, object_details_, [&](const auto& e) {
    s.write_varint32(e.first);
    s.write_varint64(e.second.secondary_value);
    write_bool(s, e.second.unique_id_null);
    s.write_varint32(e.second.approximation);
  });
  write_by_u64(s, deleted_objects_);
  write_map(s, cached_versions_, [&](const auto& e) {
    s.write_varint64(static_cast<uint64_t>(e.first.first));
    s.write_varint32(static_cast<uint32_t>(e.first.second));
    s.write_varint32(e.second);
  });
  write_map(s, private_data_, [&](const auto& e) {
    write_name(s, e.first);
    write_by_u64(s, e.second.by_object);
    write_by_u64(s, e.second.by_timestamp);
    write_u64_by_record(s, e.second.timestamps);
  });
}

// Members are replaced one after another as they are read. If a read throws midway, the earlier
// ones hold the new values and the later ones still the old, so the index must then be discarded.
void vaulder_database::index::load_members(vaulder_serializer& s) {
  // Assigned directly, not through set_database_type, because a foreign type in a file must not be
  // fatal; the value is judged later through peek_database_type.
  database_type_ = s.read_varint32();
  global_values_record = s.read_varint32();
  office_data_record = s.read_varint32();
  share_groups_record = s.read_varint32();
  persistent_states_.clear();
  read_map(s, [&] {
    const uint32_t kind = s.read_varint32();
    persistent_states_[kind] = s.read_varint32();
  });
  read_by_name(s, users_);
  read_by_u64(s, users_by_timestamp_);
  read_u64_by_record(s, user_timestamps_);
  read_by_name(s, user_activities_);
  objects_.clear();
  read_map(s, [&] {
    const auto id = static_cast<int64_t>(s.read_varint64());
    object_entry entry;
    entry.object_type = s.read_varint32();
    entry.record_number = s.read_varint32();
    objects_[id] = entry;
  });
  unique_ids_.clear();
  read_map(s, [&] {
    const uint32_t approximation = s.read_varint32();
    // The approximation is read beforehand because the order in which function arguments are
    // evaluated is not fixed. emplace puts an equal key after those already present, which
    // preserves the stored insertion order.
    unique_ids_.emplace(approximation, s.read_varint32());
  });
  read_by_u64(s, objects_by_secondary_);
  object_details_.clear();
  read_map(s, [&] {
    const uint32_t record_number = s.read_varint32();
    object_details details;
    details.secondary_value = s.read_varint64();
    details.unique_id_null = read_bool(s);
    details.approximation = s.read_varint32();
    object_details_[record_number] = details;
  });
  read_by_u64(s, deleted_objects_);
  cached_versions_.clear();
  read_map(s, [&] {
    const auto id = static_cast<int64_t>(s.read_varint64());
    const auto version = static_cast<int32_t>(s.read_varint32());
    cached_versions_[{id, version}] = s.read_varint32();
  });
  private_data_.clear();
  read_map(s, [&] {
    // A name that occurs twice reaches the same entry, and each of the three reads clears its map
    // first, so the last occurrence replaces the earlier one whole instead of merging with it.
    private_data_maps& maps = private_data_[read_name(s)];
    read_by_u64(s, maps.by_object);
    read_by_u64(s, maps.by_timestamp);
    read_u64_by_record(s, maps.timestamps);
  });
}

// No record is decoded: the agreement is shown by comparing and counting record numbers. The
// checks build on each other, so their order matters, and the first that fails supplies the
// reason.
bool vaulder_database::index::check_against_store(const vaulder_datastore::index& store,
                                                  std::string* failure) const {
  const auto refuse = [failure](const char* why) {
    *failure = why;
    return false;
  };
  bool type_2_entries =
      !users_by_timestamp_.empty() || !user_timestamps_.empty() || !objects_by_secondary_.empty();
  for (const auto& [name, maps] : private_data_) {
    type_2_entries = type_2_entries || !maps.by_timestamp.empty() || !maps.timestamps.empty();
  }
  if (type_2_entries) return refuse("index holds entries of another database type");
  if (!has_single_records(failure)) return false;

  // Every record of the store is of one kind and indexed under one key: the numbers the index
  // names must be exactly the store's record numbers, each named once.
  std::vector<uint32_t> numbers;
  numbers.reserve(store.get_record_count());
  for (const uint32_t single : {global_values_record, office_data_record, share_groups_record}) {
    if (single != kNoRecord) numbers.push_back(single);
  }
  for (const auto& e : persistent_states_) numbers.push_back(e.second);
  for (const auto& e : users_) numbers.push_back(e.second);
  for (const auto& e : user_activities_) numbers.push_back(e.second);
  // Only objects_ contributes the objects' numbers. object_details_ and unique_ids_ name the same
  // records again and would look like duplicates, so they are compared separately below.
  for (const auto& e : objects_) numbers.push_back(e.second.record_number);
  for (const auto& e : deleted_objects_) numbers.push_back(e.second);
  for (const auto& e : cached_versions_) numbers.push_back(e.second);
  for (const auto& [name, maps] : private_data_) {
    for (const auto& e : maps.by_object) numbers.push_back(e.second);
  }
  for (const uint32_t number : numbers) {
    if (!store.contains_record(number)) return refuse("index names a record the store lacks");
  }
  // Sorting brings equal numbers together, which adjacent_find needs in order to see them.
  std::sort(numbers.begin(), numbers.end());
  if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) {
    return refuse("index names a record twice");
  }
  // All numbers are now known to exist in the store and to be distinct, so equal counts mean that
  // none is left out. For store records 1, 2, 3, the list 1, 2, 2 fails the test above and the
  // list 1, 2 fails here.
  if (numbers.size() != store.get_record_count()) return refuse("index leaves records out");

  // The object maps describe the same objects.
  if (object_details_.size() != objects_.size()) return refuse("object maps disagree");
  // Counts the objects whose unique id is not null; each of them must have one entry in
  // unique_ids_. The objects' record numbers are distinct by now, so equal sizes plus a successful
  // lookup for each object match the two maps one to one.
  size_t unique_ids = 0;
  for (const auto& [id, entry] : objects_) {
    const auto details = object_details_.find(entry.record_number);
    if (details == object_details_.end()) return refuse("object maps disagree");
    if (!details->second.unique_id_null) ++unique_ids;
  }
  if (unique_ids != unique_ids_.size()) return refuse("object maps disagree");
  numbers.clear();
  for (const auto& [approximation, number] : unique_ids_) {
    const auto details = object_details_.find(number);
    // The end test must come first, since the other two dereference the iterator.
    if (details == object_details_.end() || details->second.unique_id_null ||
        details->second.approximation != approximation) {
      return refuse("object maps disagree");
    }
    numbers.push_back(number);
  }
  // Equal counts alone would accept an entry named twice in place of a missing one: with objects
  // at records 4 and 7, the entries 4, 4 also number two. Refusing repeats rules that out.
  std::sort(numbers.begin(), numbers.end());
  if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) {
    return refuse("object maps disagree");
  }
  for (const auto& e : cached_versions_) {
    // Versions are stored as unsigned 32-bit values, so a stored 0xFFFFFFFF loads as -1 and is
    // refused here.
    if (e.first.second < 0) return refuse("negative version number");
  }
  return true;
}
