// The local database index: keeping the maps in step with writes and removals, and lookups.
#include "engine/database/database_index.h"

#include "engine/base/fatal_error.h"
#include "engine/serialization/engine_object_builder.h"

namespace {

// Maps keys such as user names, object ids and version pairs to record numbers, which is how the
// database finds its records. The try_ updates return null or a failure text and leave existing
// entries as they were on failure; the update_ methods built on them turn that text into a fatal
// stop. Lookups of a single record answer kNoRecord for an absent key. An object is spread over
// three maps, objects_ by id, object_details_ by record number and unique_ids_ by approximation,
// which have to change together.
constexpr char kConflict[] = "index conflict";
constexpr char kMissingEntry[] = "missing index entry";

// Stops with the operation's name when an update met a contradiction.
void require_no_conflict(const char* failure, const char* function) {
  if (failure != nullptr) VAULDER_FATAL_TEXT(function, failure);
}

// An entry of `map` for `key` must name `record_number` when present.
template <class Map, class Key>
bool names_other_record(const Map& map, const Key& key, uint32_t record_number) {
  // An absent key or the same number is no conflict, so repeating an update is harmless. If a key
  // names record 7, updating it with 7 passes and with 9 is refused.
  const auto found = map.find(key);
  return found != map.end() && found->second != record_number;
}

}  // namespace

void register_database_classes() {
  vaulder_engine_serializer::register_class<vaulder_database::index>();
}

void vaulder_database::index::set_database_type(uint32_t type) {
  // Zero marks a type not yet set. Only kDatabaseType is accepted, and setting it a second time
  // changes nothing.
  if (type != kDatabaseType || (database_type_ != 0 && database_type_ != type)) {
    VAULDER_FATAL_TEXT("vaulder_database::index::set_database_type", "invalid database type");
  }
  database_type_ = type;
}

uint32_t vaulder_database::index::get_database_type() const {
  require_type("vaulder_database::index::get_database_type");
  return database_type_;
}

void vaulder_database::index::require_type(const char* function) const {
  // Methods that call this stop on an index whose type was never set, before they touch its maps.
  if (database_type_ == 0) VAULDER_FATAL(function);
}

// ---- Users ----------------------------------------------------------------------------------

const char* vaulder_database::index::try_update_user_index(const std::string& user_name,
                                                           uint32_t record_number) {
  // The check comes before the write because operator[] would replace the other record's number
  // without notice.
  if (names_other_record(users_, user_name, record_number)) return kConflict;
  users_[user_name] = record_number;
  return nullptr;
}

void vaulder_database::index::update_user_index(const std::string& user_name,
                                                uint32_t record_number) {
  static constexpr char kFunction[] = "vaulder_database::index::update_user_index";
  require_type(kFunction);
  require_no_conflict(try_update_user_index(user_name, record_number), kFunction);
}

const char* vaulder_database::index::try_update_user_activity_index(const std::string& user_name,
                                                                    uint32_t record_number) {
  if (names_other_record(user_activities_, user_name, record_number)) return kConflict;
  user_activities_[user_name] = record_number;
  return nullptr;
}

void vaulder_database::index::update_user_activity_index(const std::string& user_name,
                                                         uint32_t record_number) {
  require_no_conflict(try_update_user_activity_index(user_name, record_number),
                      "vaulder_database::index::update_user_activity_index");
}

uint32_t vaulder_database::index::find_user_record(const std::string& user_name) const {
  const auto found = users_.find(user_name);
  return found == users_.end() ? kNoRecord : found->second;
}

uint32_t vaulder_database::index::find_user_activity_record(const std::string& user_name) const {
  const auto found = user_activities_.find(user_name);
  return found == user_activities_.end() ? kNoRecord : found->second;
}

void vaulder_database::index::get_usernames(std::vector<std::string>& names) const {
  // Names are appended, so a list with earlier content would mix two results; it is refused
  // instead.
  if (!names.empty()) VAULDER_FATAL("vaulder_database::index::get_usernames");
  names.reserve(users_.size());
  for (const auto& [name, number] : users_) names.push_back(name);
}

// ---- Objects --------------------------------------------------------------------------------

const char* vaulder_database::index::try_update_object_index(
    int64_t object_id, uint64_t secondary_value, uint32_t object_type, bool unique_id_null,
    uint32_t approximation, uint32_t record_number) {
  // A known object first gives up its old unique-id entry, then all three maps are written. If
  // record 7 moves from approximation 10 to 12, the pair (10, 7) is erased and (12, 7) added;
  // otherwise a lookup of 10 would still find record 7.
  const auto found = objects_.find(object_id);
  if (found != objects_.end()) {
    // An object id stays with its record number; a different one is refused before any map has
    // changed.
    if (found->second.record_number != record_number) return kConflict;
    const auto details = object_details_.find(record_number);
    if (details == object_details_.end()) return kMissingEntry;
    if (!details->second.unique_id_null) {
      // Several records may share an approximation, so the range is searched for the pair that
      // names this record. Erasing by key would remove the others' entries as well.
      auto [first, last] = unique_ids_.equal_range(details->second.approximation);
      while (first != last && first->second != record_number) ++first;
      // This is the last check that can fail, and it comes before the first erase, so a refused
      // update leaves the three maps unchanged.
      if (first == last) return kMissingEntry;
      unique_ids_.erase(first);
    }
  }
  objects_[object_id] = {object_type, record_number};
  if (!unique_id_null) unique_ids_.emplace(approximation, record_number);
  // With a null unique id the stored approximation is a mere filler 0. The flag must be tested
  // first, as the removal code does, because no entry in unique_ids_ belongs to it.
  object_details_[record_number] = {secondary_value, unique_id_null,
                                    unique_id_null ? 0 : approximation};
  return nullptr;
}

void vaulder_database::index::update_object_index(int64_t object_id, uint64_t secondary_value,
                                                  uint32_t object_type, bool unique_id_null,
                                                  uint32_t approximation, uint32_t record_number) {
  static constexpr char kFunction[] = "vaulder_database::index::update_object_index";
  require_type(kFunction);
  require_no_conflict(try_update_object_index(object_id, secondary_value, object_type,
                                              unique_id_null, approximation, record_number),
                      kFunction);
}

void vaulder_database::index::remove_object_index(int64_t object_id) {
  static constexpr char kFunction[] = "vaulder_database::index::remove_object_index";
  const auto found = objects_.find(object_id);
  // Removing an unknown object does nothing, so callers need not look it up first.
  if (found == objects_.end()) return;
  // The number is copied before the erase, which invalidates the iterator; it is the key to the
  // other two maps.
  const uint32_t record_number = found->second.record_number;
  objects_.erase(found);
  const auto details = object_details_.find(record_number);
  // An entry in objects_ without details means the maps are out of step, which is fatal here
  // rather than a returned text.
  if (details == object_details_.end()) VAULDER_FATAL_TEXT(kFunction, kMissingEntry);
  if (!details->second.unique_id_null) {
    auto [first, last] = unique_ids_.equal_range(details->second.approximation);
    while (first != last && first->second != record_number) ++first;
    if (first == last) VAULDER_FATAL_TEXT(kFunction, kMissingEntry);
    unique_ids_.erase(first);
  }
  object_details_.erase(details);
}

uint32_t vaulder_database::index::find_object_record(int64_t object_id) const {
  const auto found = objects_.find(object_id);
  return found == objects_.end() ? kNoRecord : found->second.record_number;
}

void vaulder_database::index::get_object_ids_by_type(uint32_t object_type,
                                                     std::vector<int64_t>& ids) const {
  if (!ids.empty()) VAULDER_FATAL("vaulder_database::index::get_object_ids_by_type");
  // There is no map by type, so this walks all objects and its cost grows with their number, not
  // with the matches.
  for (const auto& [id, entry] : objects_) {
    if (entry.object_type == object_type) ids.push_back(id);
  }
}

vaulder_database::index::unique_id_position
vaulder_database::index::lookup_first_object_by_unique_id(uint32_t approximation) const {
  // lower_bound stops at the first key not below the one asked for, so equality must be checked.
  // With keys 10, 10 and 15, asking for 10 gives the first 10, while asking for 12 lands on 15 and
  // answers the end.
  const auto first = unique_ids_.lower_bound(approximation);
  return first != unique_ids_.end() && first->first == approximation ? first : unique_ids_.end();
}

uint32_t vaulder_database::index::get_next_object_record_by_unique_id(
    unique_id_position& position) const {
  // Callers must compare the position with the end before each call; asking past the last match is
  // fatal.
  if (position == unique_ids_.end()) {
    VAULDER_FATAL("vaulder_database::index::get_next_object_record_by_unique_id");
  }
  const uint32_t approximation = position->first;
  const uint32_t record_number = position->second;
  ++position;
  // Leaving the run of equal approximations moves the position to the end, so callers need only
  // one stop test. With (10, 3), (10, 8) and (15, 4), a walk from 10 answers 3, then 8, and is
  // then at the end. Updates that erase the pair a position points to invalidate it.
  if (position != unique_ids_.end() && position->first != approximation) {
    position = unique_ids_.end();
  }
  return record_number;
}

void vaulder_database::index::update_deleted_object_index(uint64_t object_id,
                                                          uint32_t record_number) {
  // A later record replaces the earlier one without a conflict check, unlike the try_ form below.
  deleted_objects_[object_id] = record_number;
}

const char* vaulder_database::index::try_update_deleted_object_index(uint64_t object_id,
                                                                     uint32_t record_number) {
  if (names_other_record(deleted_objects_, object_id, record_number)) return kConflict;
  deleted_objects_[object_id] = record_number;
  return nullptr;
}

// ---- Object private data --------------------------------------------------------------------

const char* vaulder_database::index::try_update_object_private_data_index(
    const std::string& user_name, uint64_t object_id, uint32_t record_number) {
  // operator[] adds an entry for a user not seen before. A conflict needs an existing object
  // entry, so a refused update never leaves a new empty user behind.
  std::map<uint64_t, uint32_t>& by_object = private_data_[user_name].by_object;
  if (names_other_record(by_object, object_id, record_number)) return kConflict;
  by_object[object_id] = record_number;
  return nullptr;
}

void vaulder_database::index::update_object_private_data_index(const std::string& user_name,
                                                               uint64_t object_id,
                                                               uint32_t record_number) {
  static constexpr char kFunction[] = "vaulder_database::index::update_object_private_data_index";
  require_type(kFunction);
  require_no_conflict(try_update_object_private_data_index(user_name, object_id, record_number),
                      kFunction);
}

void vaulder_database::index::remove_object_private_data_index(const std::string& user_name,
                                                               uint64_t object_id) {
  const auto user = private_data_.find(user_name);
  // The user's entry stays even when its last object goes; lookups then find an empty map and
  // answer kNoRecord.
  if (user != private_data_.end()) user->second.by_object.erase(object_id);
}

uint32_t vaulder_database::index::find_object_private_data_record(const std::string& user_name,
                                                                  uint64_t object_id) const {
  // find is used rather than operator[], so asking about an unknown user adds nothing to the map.
  const auto user = private_data_.find(user_name);
  if (user == private_data_.end()) return kNoRecord;
  const auto found = user->second.by_object.find(object_id);
  return found == user->second.by_object.end() ? kNoRecord : found->second;
}

// ---- Cached reconstructed versions ----------------------------------------------------------

const char* vaulder_database::index::try_update_cached_reconstructed_version_index(
    int64_t object_id, int32_t version_number, uint32_t record_number) {
  // Object id comes first in the key, which keeps an object's versions next to each other for the
  // range walk in lookup_cached_reconstructed_version_records.
  const std::pair<int64_t, int32_t> key(object_id, version_number);
  if (names_other_record(cached_versions_, key, record_number)) return kConflict;
  cached_versions_[key] = record_number;
  return nullptr;
}

void vaulder_database::index::update_cached_reconstructed_version_index(int64_t object_id,
                                                                        int32_t version_number,
                                                                        uint32_t record_number) {
  require_no_conflict(
      try_update_cached_reconstructed_version_index(object_id, version_number, record_number),
      "vaulder_database::index::update_cached_reconstructed_version_index");
}

void vaulder_database::index::remove_cached_reconstructed_version_index(int64_t object_id,
                                                                        int32_t version_number) {
  cached_versions_.erase({object_id, version_number});
}

uint32_t vaulder_database::index::find_cached_reconstructed_version_record(
    int64_t object_id, int32_t version_number) const {
  const auto found = cached_versions_.find({object_id, version_number});
  return found == cached_versions_.end() ? kNoRecord : found->second;
}

void vaulder_database::index::lookup_cached_reconstructed_version_records(
    int64_t object_id, int32_t excluded, std::vector<int32_t>& versions,
    std::vector<uint32_t>& record_numbers) const {
  static constexpr char kFunction[] =
      "vaulder_database::index::lookup_cached_reconstructed_version_records";
  // Both lists are filled in parallel, so entries at the same position belong together only if
  // they start out empty.
  if (!record_numbers.empty()) VAULDER_FATAL(kFunction);
  // INT32_MIN sorts before any version of the object, and the walk ends at the next object. With
  // keys (4, 2), (5, 1), (5, 3) and (6, 1), object 5 and 3 excluded, it starts at (5, 1), lists
  // version 1, skips 3 and stops at (6, 1).
  for (auto it = cached_versions_.lower_bound({object_id, INT32_MIN});
       it != cached_versions_.end() && it->first.first == object_id; ++it) {
    const int32_t version = it->first.second;
    // Starting below zero brings a negative version into the walk, where it is fatal instead of
    // being passed over.
    if (version < 0) VAULDER_FATAL(kFunction);
    if (version == excluded) continue;
    versions.push_back(version);
    record_numbers.push_back(it->second);
  }
}

// ---- Persistent states ----------------------------------------------------------------------

uint32_t vaulder_database::index::find_persistent_state_record(uint32_t kind) const {
  const auto found = persistent_states_.find(kind);
  return found == persistent_states_.end() ? kNoRecord : found->second;
}

void vaulder_database::index::set_persistent_state_record(uint32_t kind, uint32_t record_number) {
  // Whatever record the kind named before is replaced; try_set_persistent_state_record refuses a
  // different number instead.
  persistent_states_[kind] = record_number;
}

const char* vaulder_database::index::try_set_persistent_state_record(uint32_t kind,
                                                                     uint32_t record_number) {
  if (names_other_record(persistent_states_, kind, record_number)) return kConflict;
  persistent_states_[kind] = record_number;
  return nullptr;
}

bool vaulder_database::index::has_single_records(std::string* failure) const {
  // Only the first gap is named, in this order: if the office data and share groups records are
  // both absent, the text speaks of office data. *failure is written only when the answer is
  // false.
  const char* missing = global_values_record == kNoRecord  ? "missing global values record"
                        : office_data_record == kNoRecord  ? "missing office data record"
                        : share_groups_record == kNoRecord ? "missing share groups record"
                                                           : nullptr;
  if (missing == nullptr) return true;
  *failure = missing;
  return false;
}
