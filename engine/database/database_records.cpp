// vaulder_database: the typed records as store records, through the caches and the index.
//
// Every record is stored as its serialization envelope and nothing else: the secret members
// are already sealed by the record classes. Reads deserialize; writes serialize through a
// wiped buffer, then cache a deep copy of the record, so that a record written in the open
// transaction is served from memory while it stays cached (and from the store's log after).
#include "engine/base/fatal_error.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"
#include "engine/secure/serialization_wrappers.h"

template <class T>
vaulder_record_pointer<T> vaulder_database::fetch_record_cached(vaulder::record_cache<T>& cache,
                                                                uint32_t record_number,
                                                                const char* function) {
  require_open(function);
  if (vaulder_record_pointer<T> hit = cache.find(record_number)) return hit;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  store_.read_record(record_number, &data, &size);
  std::unique_ptr<T> record;
  vaulder::serialize_object_from_array(data, size, record);
  if (record == nullptr) VAULDER_FATAL_TEXT(function, "deserialization failed");
  record->set_record_number(static_cast<int32_t>(record_number));
  vaulder_record_pointer<T> pointer(record.release());
  cache.insert(pointer);
  return pointer;
}

template <class T>
void vaulder_database::write_record_cached(vaulder::record_cache<T>& cache, T& record,
                                           uint32_t* record_number) {
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(record, bytes);
  store_.write_record(record_number, bytes.GetSize(), bytes.GetData());
  std::unique_ptr<T> copy = record.clone();
  copy->set_record_number(static_cast<int32_t>(*record_number));
  cache.store(vaulder_record_pointer<T>(copy.release()));
}

// ---- Users ----------------------------------------------------------------------------------

vaulder_record_pointer<vaulder_user> vaulder_database::fetch_user_record_cached(
    uint32_t record_number) {
  critical_section_guard lock(&section_);
  return fetch_record_cached(user_cache_, record_number,
                             "vaulder_database::fetch_user_record_cached");
}

vaulder_record_pointer<vaulder_user> vaulder_database::find_user(const std::string& user_name) {
  require_open("vaulder_database::fetch_user_cached");
  const uint32_t number = index_->find_user_record(user_name);
  if (number == kNoRecord) return {};
  return fetch_record_cached(user_cache_, number, "vaulder_database::fetch_user_cached");
}

vaulder_record_pointer<vaulder_user> vaulder_database::require_user(const std::string& user_name,
                                                                    const char* function) {
  vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  if (!user) VAULDER_FATAL_TEXT(function, "user not found");
  return user;
}

std::unique_ptr<vaulder_user> vaulder_database::fetch_user_cached(const std::string& user_name) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  return user ? user->clone() : nullptr;
}

void vaulder_database::write_user(vaulder_user& user) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_user");
  const std::string name = user.get_username();
  uint32_t number = index_->find_user_record(name);
  write_record_cached(user_cache_, user, &number);
  index_->update_user_index(name, number);
}

// ---- Global values --------------------------------------------------------------------------

vaulder_global_values& vaulder_database::global_values(const char* function) {
  require_open(function);
  if (global_values_ == nullptr) VAULDER_FATAL(function);
  return *global_values_;
}

void vaulder_database::store_global_values() {
  critical_section_guard lock(&section_);
  vaulder_global_values& values = global_values("vaulder_database::store_global_values");
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(values, bytes);
  store_.write_record(&index_->global_values_record, bytes.GetSize(), bytes.GetData());
}
