// vaulder_database::index: the keys by which the local database finds its records (user
// names, object ids and unique ids, persistent state kinds, user and object pairs, object and
// version pairs) mapped to record numbers of the record store, and the record numbers of the
// one-of-a-kind records. It is derived data: rebuilt from every record whenever the store
// renumbers them (a compaction) or a transaction is aborted, kept in step by every write and
// removal, and stored between runs as the object attached to the store's index file.
//
// Stored form (class tag 98, version 2; varint32/varint64 are the serializer's base-128
// varints, string is 0x01 varint-length bytes, bool one byte):
//   index        = type:varint32 global-values:varint32 office-data:varint32
//                  share-groups:varint32
//                  map5 map6 map7 map8 map9 map10 map11 map12 map13 map14 map15 map16
//   mapN         = count:varint32 entry{count}, entries in ascending key order (map 11:
//                  equal keys in insertion order)
//   map5  entry  = kind:varint32 record:varint32                      persistent states
//   map6  entry  = name:string record:varint32                        users
//   map7  entry  = timestamp:varint64 record:varint32                 (type 2 only)
//   map8  entry  = record:varint32 timestamp:varint64                 (type 2 only)
//   map9  entry  = name:string record:varint32                        user activity
//   map10 entry  = object-id:varint64 object-type:varint32 record:varint32  objects
//   map11 entry  = approximation:varint32 record:varint32             unique ids (multi)
//   map12 entry  = secondary:varint64 record:varint32                 (type 2 only)
//   map13 entry  = record:varint32 secondary:varint64 null:bool approximation:varint32
//   map14 entry  = object-id:varint64 record:varint32                 deleted objects
//   map15 entry  = object-id:varint64 version:varint32 record:varint32  cached versions
//   map16 entry  = name:string by-object by-timestamp timestamps      private data by user
//     by-object    = count:varint32 {object-id:varint64 record:varint32}
//     by-timestamp = count:varint32 {timestamp:varint64 record:varint32}  (type 2 only)
//     timestamps   = count:varint32 {record:varint32 timestamp:varint64}  (type 2 only)
// Names order by unsigned bytes; object ids of maps 10 and 15 and version numbers order as
// signed values. Record numbers are 0x80000000 where there is none. Reading empties and
// refills every map; a repeated key overwrites, except in map 11.
//
// This client keeps only databases of type 1: the maps marked type 2 (keyed by server
// timestamps and secondary values) stay empty and are stored with count 0, so the update
// operations take no timestamps; an index of another type, or one whose type-2 maps hold
// entries, is no index of ours (check_against_store).
//
// Failures: the update operations keep the maps in step with our own writes, so an entry that
// contradicts them is a broken invariant (the fatal stop, "vaulder_database::index::<op>").
// Building from the store and checking a stored index answer false with a reason instead:
// those inputs are files, and a damaged file must not stop the client at every start.
//
// Not locked: the database's critical section covers every call.
#ifndef ENGINE_DATABASE_DATABASE_INDEX_H
#define ENGINE_DATABASE_DATABASE_INDEX_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/database.h"
#include "engine/serialization/serialized_class.h"
#include "engine/store/datastore_index.h"

class vaulder_database::index final
    : public vaulder::serialized_class<vaulder_database::index, 98, 2, 2> {
 public:
  static constexpr uint32_t kNoRecord = 0x80000000;

  struct object_entry {
    uint32_t object_type = 0;
    uint32_t record_number = kNoRecord;
    bool operator==(const object_entry&) const = default;
  };
  struct object_details {
    uint64_t secondary_value = 0;
    bool unique_id_null = true;
    uint32_t approximation = 0;
    bool operator==(const object_details&) const = default;
  };
  struct private_data_maps {
    std::map<uint64_t, uint32_t> by_object;
    std::map<uint64_t, uint32_t> by_timestamp;  // type 2 only
    std::map<uint32_t, uint64_t> timestamps;    // type 2 only
    bool operator==(const private_data_maps&) const = default;
  };
  using unique_id_map = std::multimap<uint32_t, uint32_t>;
  // A place in the unique-id map: the entry to visit next, or the map's end.
  using unique_id_position = unique_id_map::const_iterator;

  index() = default;
  index(const index&) = delete;
  index& operator=(const index&) = delete;
  ~index() override = default;

  // Sets the type while it is 0; another type than the one held, or a type other than
  // kDatabaseType, is a broken invariant.
  void set_database_type(uint32_t type);
  // Fatal while the type is not set.
  uint32_t get_database_type() const;
  // The type as stored, 0 when not set (a stored index is checked with it before use).
  uint32_t peek_database_type() const { return database_type_; }

  // Fills this new, empty index from every record of the open store. False, with the reason
  // in *failure, when a record does not decode, is of a class that does not belong in a
  // database, contradicts another record's key, or a one-of-a-kind record is missing or
  // doubled. The type must be set.
  [[nodiscard]] bool build_indexes(vaulder_datastore& store, std::string* failure);

  // True when this index, read from a stored index file, can stand for `store`'s records: its
  // type-2 maps are empty, the global values record is named, every record number it names is
  // a record of the store named exactly once, every record of the store is named, and the
  // object maps agree with each other. Else false with the reason. (Its type is the opener's
  // check, beside the global values'.)
  [[nodiscard]] bool check_against_store(const vaulder_datastore::index& store,
                                         std::string* failure) const;

  // ---- Users ----------------------------------------------------------------------------
  void update_user_index(const std::string& user_name, uint32_t record_number);
  void update_user_activity_index(const std::string& user_name, uint32_t record_number);
  uint32_t find_user_record(const std::string& user_name) const;
  uint32_t find_user_activity_record(const std::string& user_name) const;
  // Appends every user name in byte order; `names` must be empty.
  void get_usernames(std::vector<std::string>& names) const;

  // ---- Objects --------------------------------------------------------------------------
  void update_object_index(int64_t object_id, uint64_t secondary_value, uint32_t object_type,
                           bool unique_id_null, uint32_t approximation, uint32_t record_number);
  // Nothing changes for an id that is not indexed.
  void remove_object_index(int64_t object_id);
  uint32_t find_object_record(int64_t object_id) const;
  // Appends, ascending, every object id of that type; `ids` must be empty.
  void get_object_ids_by_type(uint32_t object_type, std::vector<int64_t>& ids) const;
  unique_id_position lookup_first_object_by_unique_id(uint32_t approximation) const;
  // The record number at `position`; `position` moves on to the next entry of the same
  // approximation or to unique_id_end().
  uint32_t get_next_object_record_by_unique_id(unique_id_position& position) const;
  unique_id_position unique_id_end() const { return unique_ids_.end(); }

  void update_deleted_object_index(uint64_t object_id, uint32_t record_number);

  // ---- Object private data --------------------------------------------------------------
  void update_object_private_data_index(const std::string& user_name, uint64_t object_id,
                                        uint32_t record_number);
  void remove_object_private_data_index(const std::string& user_name, uint64_t object_id);
  uint32_t find_object_private_data_record(const std::string& user_name, uint64_t object_id) const;

  // ---- Cached reconstructed versions ----------------------------------------------------
  void update_cached_reconstructed_version_index(int64_t object_id, int32_t version_number,
                                                 uint32_t record_number);
  void remove_cached_reconstructed_version_index(int64_t object_id, int32_t version_number);
  uint32_t find_cached_reconstructed_version_record(int64_t object_id,
                                                    int32_t version_number) const;
  // Appends, ascending by version, every cached version of the object other than `excluded`
  // with its record number; `record_numbers` must be empty.
  void lookup_cached_reconstructed_version_records(int64_t object_id, int32_t excluded,
                                                   std::vector<int32_t>& versions,
                                                   std::vector<uint32_t>& record_numbers) const;

  // ---- Persistent states and one-of-a-kind records --------------------------------------
  uint32_t find_persistent_state_record(uint32_t kind) const;
  void set_persistent_state_record(uint32_t kind, uint32_t record_number);
  uint32_t global_values_record = kNoRecord;
  uint32_t office_data_record = kNoRecord;
  uint32_t share_groups_record = kNoRecord;

  // ---- Members, for tests and checks ----------------------------------------------------
  const std::map<uint32_t, uint32_t>& persistent_states() const { return persistent_states_; }
  const std::map<std::string, uint32_t>& users() const { return users_; }
  const std::map<uint64_t, uint32_t>& users_by_timestamp() const { return users_by_timestamp_; }
  const std::map<uint32_t, uint64_t>& user_timestamps() const { return user_timestamps_; }
  const std::map<std::string, uint32_t>& user_activities() const { return user_activities_; }
  const std::map<int64_t, object_entry>& objects() const { return objects_; }
  const unique_id_map& unique_ids() const { return unique_ids_; }
  const std::map<uint64_t, uint32_t>& objects_by_secondary() const { return objects_by_secondary_; }
  const std::map<uint32_t, object_details>& object_details_by_record() const {
    return object_details_;
  }
  const std::map<uint64_t, uint32_t>& deleted_objects() const { return deleted_objects_; }
  const std::map<std::pair<int64_t, int32_t>, uint32_t>& cached_versions() const {
    return cached_versions_;
  }
  const std::map<std::string, private_data_maps>& private_data() const { return private_data_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  // The update operations answer null or the text of the contradiction they met; the public
  // forms stop on it, the build reports it.
  const char* try_update_user_index(const std::string& user_name, uint32_t record_number);
  const char* try_update_user_activity_index(const std::string& user_name, uint32_t record_number);
  const char* try_update_object_index(int64_t object_id, uint64_t secondary_value,
                                      uint32_t object_type, bool unique_id_null,
                                      uint32_t approximation, uint32_t record_number);
  const char* try_update_object_private_data_index(const std::string& user_name, uint64_t object_id,
                                                   uint32_t record_number);
  const char* try_update_cached_reconstructed_version_index(int64_t object_id,
                                                            int32_t version_number,
                                                            uint32_t record_number);
  // Forms of the direct map writes that refuse a key already naming another record: the
  // build meets them in records of a file.
  const char* try_update_deleted_object_index(uint64_t object_id, uint32_t record_number);
  const char* try_set_persistent_state_record(uint32_t kind, uint32_t record_number);
  // True when the global values, office data and share groups records are all named; else
  // false with the first that is missing.
  bool has_single_records(std::string* failure) const;
  void require_type(const char* function) const;

  void store_members(vaulder_serializer& serializer);
  void load_members(vaulder_serializer& serializer);

  uint32_t database_type_ = 0;
  std::map<uint32_t, uint32_t> persistent_states_;                   // 5
  std::map<std::string, uint32_t> users_;                            // 6
  std::map<uint64_t, uint32_t> users_by_timestamp_;                  // 7
  std::map<uint32_t, uint64_t> user_timestamps_;                     // 8
  std::map<std::string, uint32_t> user_activities_;                  // 9
  std::map<int64_t, object_entry> objects_;                          // 10
  unique_id_map unique_ids_;                                         // 11
  std::map<uint64_t, uint32_t> objects_by_secondary_;                // 12
  std::map<uint32_t, object_details> object_details_;                // 13
  std::map<uint64_t, uint32_t> deleted_objects_;                     // 14
  std::map<std::pair<int64_t, int32_t>, uint32_t> cached_versions_;  // 15
  std::map<std::string, private_data_maps> private_data_;            // 16
};

// Registers vaulder_database::index with the engine's object builder.
void register_database_classes();

#endif  // ENGINE_DATABASE_DATABASE_INDEX_H
