// vaulder_database: objects as store records through their cache and the index, the search by
// unique id, and the deleted-object records that remember refused objects.
//
// A deleted-object record (class tag 16) names an object this client refused: first_value is
// the object id, text the reason. The index maps its object id to the record.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"
#include "engine/records/deleted_object.h"
#include "engine/secure/serialization_wrappers.h"

namespace {

// Keeps an object's store record, its cache entry and its index entry in step. The index turns an
// object id into a record number, and store and cache are addressed by that number, so lookups
// begin at the index and writes end there. The index takes signed ids while callers use unsigned
// ones, hence the cast. Writing or removing an object also forgets that its signatures were
// checked, which forces a new check on its next verified read.
int64_t signed_id(uint64_t object_id) { return static_cast<int64_t>(object_id); }

}  // namespace

// ---- Objects --------------------------------------------------------------------------------

vaulder_record_pointer<vaulder_object> vaulder_database::fetch_object_cached(uint64_t object_id) {
  static constexpr char kFunction[] = "vaulder_database::fetch_object_cached";
  // Callers in this class often hold `section_` already, as current_user_has does, so the lock has
  // to allow re-entry by the same thread.
  critical_section_guard lock(&section_);
  require_open(kFunction);
  // An upload's record merged while a batch syncs is the newest, not yet written.
  if (!uploads_stored_ahead_.empty()) {
    // Looked up before the index, which would lead to the older stored record.
    const auto ahead = uploads_stored_ahead_.find(object_id);
    if (ahead != uploads_stored_ahead_.end()) return ahead->second.merged;
  }
  const uint32_t number = index_->find_object_record(signed_id(object_id));
  // An unknown object gives an empty pointer, which callers must test before use.
  if (number == kNoRecord) return {};
  return fetch_record_cached(object_cache_, number, kFunction);
}

// Stores a copy, so the caller keeps its object; the overload below takes ownership instead.
void vaulder_database::write_object(vaulder_object& object) { write_object(object.clone()); }

void vaulder_database::write_object(std::unique_ptr<vaulder_object> object) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_object");
  const int64_t id = signed_id(object->get_object_id());
  checked_objects_.erase(object->get_object_id());
  // kNoRecord for a new object. The number goes to the write by address, because a new record gets
  // its number there and the index needs it afterwards.
  uint32_t number = index_->find_object_record(id);
  const auto type = object->get_type();
  // A reference into the object, so everything the index needs is read before the object is moved
  // away below.
  const vaulder_object_unique_id& unique_id = object->get_unique_id();
  const bool null_id = unique_id.is_null();
  // A real id can have approximation 0 as well, for example two equal words whose XOR is 0, so
  // `null_id` is passed along to tell the two apart.
  const uint32_t approximation = null_id ? 0 : unique_id.get_approximation();
  write_record_cached(object_cache_, std::move(object), &number);
  index_->update_object_index(id, 0, type, null_id, approximation, number);
}

void vaulder_database::remove_object(uint64_t object_id) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::remove_object");
  checked_objects_.erase(object_id);
  const uint32_t number = index_->find_object_record(signed_id(object_id));
  // Removing an object that is not stored does nothing more.
  if (number == kNoRecord) return;
  store_.delete_record(number);
  object_cache_.remove(number);
  index_->remove_object_index(signed_id(object_id));
}

// Returns 0 when the id is null or nothing matches, so callers read 0 as not found.
uint64_t vaulder_database::fetch_matching_object_unique_id(
    const vaulder_object_unique_id& unique_id) {
  static constexpr char kFunction[] = "vaulder_database::fetch_matching_object_unique_id";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (unique_id.is_null()) return 0;
  const uint32_t approximation = unique_id.get_approximation();
  // The loop has no step of its own, since fetching the next record number advances `position`.
  // Several objects can share an approximation: the words 1, 2 and 2, 1 both give 3, so the full
  // bytes decide.
  for (auto position = index_->lookup_first_object_by_unique_id(approximation);
       position != index_->unique_id_end();) {
    const uint32_t number = index_->get_next_object_record_by_unique_id(position);
    const vaulder_record_pointer<vaulder_object> object =
        fetch_record_cached(object_cache_, number, kFunction);
    const vaulder_object_unique_id& stored = object->get_unique_id();
    // The index listed this record under `approximation`; a different value means index and
    // records disagree, which is fatal.
    if (stored.get_approximation() != approximation) VAULDER_FATAL(kFunction);
    if (stored.get_id() == unique_id.get_id()) return object->get_object_id();
  }
  return 0;
}

// ---- Refused objects and timestamps ---------------------------------------------------------

void vaulder_database::write_refused_object(uint64_t object_id, const std::string& reason) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_refused_object");
  const auto found = index_->deleted_objects().find(object_id);
  // Refusing the same object again reuses its record, so the new reason replaces the old one and
  // no second record appears.
  uint32_t number = found == index_->deleted_objects().end() ? kNoRecord : found->second;
  vaulder_deleted_object record;
  record.first_value = object_id;
  record.text = reason;
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(record, bytes);
  store_.write_record(&number, bytes.GetSize(), bytes.GetData());
  index_->update_deleted_object_index(object_id, number);
}

bool vaulder_database::is_refused_object(uint64_t object_id) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::is_refused_object");
  // Answered from the index alone; the record with the reason is not read.
  return index_->deleted_objects().count(object_id) != 0;
}

void vaulder_database::write_last_known_object_private_data_timestamp(int64_t timestamp) {
  critical_section_guard lock(&section_);
  global_values("vaulder_database::write_last_known_object_private_data_timestamp")
      .last_known_object_private_data_timestamp = timestamp;
  // Has to follow the assignment, since it is what writes the changed value out.
  store_global_values();
}
