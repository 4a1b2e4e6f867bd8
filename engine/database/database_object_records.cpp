// vaulder_database: the object-side records as store records: objects, object private data
// and cached reconstructed versions through their caches and the index, the held office data
// and share groups, deleted-object records, and the search by unique id.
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

int64_t signed_id(uint64_t object_id) { return static_cast<int64_t>(object_id); }

}  // namespace

// ---- Objects --------------------------------------------------------------------------------

vaulder_record_pointer<vaulder_object> vaulder_database::fetch_object_cached(uint64_t object_id) {
  static constexpr char kFunction[] = "vaulder_database::fetch_object_cached";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  const uint32_t number = index_->find_object_record(signed_id(object_id));
  if (number == kNoRecord) return {};
  return fetch_record_cached(object_cache_, number, kFunction);
}

void vaulder_database::write_object(vaulder_object& object) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_object");
  const int64_t id = signed_id(object.get_object_id());
  uint32_t number = index_->find_object_record(id);
  write_record_cached(object_cache_, object, &number);
  const vaulder_object_unique_id& unique_id = object.get_unique_id();
  index_->update_object_index(id, 0, object.get_type(), unique_id.is_null(),
                              unique_id.is_null() ? 0 : unique_id.get_approximation(), number);
}

void vaulder_database::remove_object(uint64_t object_id) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::remove_object");
  const uint32_t number = index_->find_object_record(signed_id(object_id));
  if (number == kNoRecord) return;
  store_.delete_record(number);
  object_cache_.remove(number);
  index_->remove_object_index(signed_id(object_id));
}

uint64_t vaulder_database::fetch_matching_object_unique_id(
    const vaulder_object_unique_id& unique_id) {
  static constexpr char kFunction[] = "vaulder_database::fetch_matching_object_unique_id";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (unique_id.is_null()) return 0;
  const uint32_t approximation = unique_id.get_approximation();
  for (auto position = index_->lookup_first_object_by_unique_id(approximation);
       position != index_->unique_id_end();) {
    const uint32_t number = index_->get_next_object_record_by_unique_id(position);
    const vaulder_record_pointer<vaulder_object> object =
        fetch_record_cached(object_cache_, number, kFunction);
    const vaulder_object_unique_id& stored = object->get_unique_id();
    if (stored.get_approximation() != approximation) VAULDER_FATAL(kFunction);
    if (stored.get_id() == unique_id.get_id()) return object->get_object_id();
  }
  return 0;
}

// ---- Object private data --------------------------------------------------------------------

vaulder_record_pointer<vaulder_object_private_data>
vaulder_database::fetch_object_private_data_cached(const std::string& user_name,
                                                   uint64_t object_id) {
  static constexpr char kFunction[] = "vaulder_database::fetch_object_private_data_cached";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  const uint32_t number = index_->find_object_private_data_record(user_name, object_id);
  if (number == kNoRecord) return {};
  return fetch_record_cached(private_data_cache_, number, kFunction);
}

void vaulder_database::write_object_private_data(vaulder_object_private_data& record) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_object_private_data");
  uint32_t number =
      index_->find_object_private_data_record(record.get_username(), record.get_object_id());
  write_record_cached(private_data_cache_, record, &number);
  index_->update_object_private_data_index(record.get_username(), record.get_object_id(), number);
}

bool vaulder_database::get_current_user_object_private_data(
    vaulder_crypto_manager& manager, uint64_t object_id, vaulder_object_builder builder,
    uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) {
  critical_section_guard lock(&section_);
  vaulder_user& user = fetch_current_local_user();
  const vaulder_record_pointer<vaulder_object_private_data> record =
      fetch_object_private_data_cached(user.get_username(), object_id);
  if (!record) return false;
  std::unique_ptr<vaulder_serialized_object> object;
  if (!record->get_private_data(manager, user, builder, class_tag, object)) return false;
  out = std::move(object);
  return true;
}

// ---- Cached reconstructed versions ----------------------------------------------------------

vaulder_record_pointer<vaulder_cached_reconstructed_version>
vaulder_database::fetch_cached_reconstructed_version_cached(uint64_t object_id,
                                                            uint32_t version_id) {
  static constexpr char kFunction[] = "vaulder_database::fetch_cached_reconstructed_version_cached";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  const uint32_t number = index_->find_cached_reconstructed_version_record(
      signed_id(object_id), static_cast<int32_t>(version_id));
  if (number == kNoRecord) return {};
  return fetch_record_cached(cached_version_cache_, number, kFunction);
}

void vaulder_database::write_cached_reconstructed_version(
    vaulder_cached_reconstructed_version& record) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_cached_reconstructed_version");
  const int64_t id = signed_id(record.get_object_id());
  const auto version = static_cast<int32_t>(record.get_version_id());
  uint32_t number = index_->find_cached_reconstructed_version_record(id, version);
  write_record_cached(cached_version_cache_, record, &number);
  index_->update_cached_reconstructed_version_index(id, version, number);
}

void vaulder_database::remove_cached_reconstructed_version(uint64_t object_id,
                                                           uint32_t version_id) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::remove_cached_reconstructed_version");
  const int64_t id = signed_id(object_id);
  const auto version = static_cast<int32_t>(version_id);
  const uint32_t number = index_->find_cached_reconstructed_version_record(id, version);
  if (number == kNoRecord) return;
  store_.delete_record(number);
  cached_version_cache_.remove(number);
  index_->remove_cached_reconstructed_version_index(id, version);
}

void vaulder_database::remove_cached_reconstructed_versions(uint64_t object_id, uint32_t kept,
                                                            std::vector<uint32_t>& removed) {
  static constexpr char kFunction[] = "vaulder_database::remove_cached_reconstructed_versions";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (!removed.empty()) VAULDER_FATAL(kFunction);
  std::vector<int32_t> versions;
  std::vector<uint32_t> numbers;
  index_->lookup_cached_reconstructed_version_records(
      signed_id(object_id), static_cast<int32_t>(kept), versions, numbers);
  for (size_t i = 0; i < versions.size(); ++i) {
    store_.delete_record(numbers[i]);
    cached_version_cache_.remove(numbers[i]);
    index_->remove_cached_reconstructed_version_index(signed_id(object_id), versions[i]);
    removed.push_back(static_cast<uint32_t>(versions[i]));
  }
}

// ---- Office data and share groups -----------------------------------------------------------

std::unique_ptr<vaulder_office_data> vaulder_database::fetch_office_data() {
  static constexpr char kFunction[] = "vaulder_database::fetch_office_data";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (office_data_ == nullptr) VAULDER_FATAL(kFunction);
  return std::make_unique<vaulder_office_data>(*office_data_);
}

void vaulder_database::write_office_data(const vaulder_office_data& office_data) {
  static constexpr char kFunction[] = "vaulder_database::write_office_data";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (office_data_ == nullptr) VAULDER_FATAL(kFunction);
  office_data_->copy_from(office_data);
  office_data_verified_ = false;
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(*office_data_, bytes);
  store_.write_record(&index_->office_data_record, bytes.GetSize(), bytes.GetData());
}

std::unique_ptr<vaulder_share_groups> vaulder_database::fetch_share_groups() {
  static constexpr char kFunction[] = "vaulder_database::fetch_share_groups";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (share_groups_ == nullptr) VAULDER_FATAL(kFunction);
  return std::make_unique<vaulder_share_groups>(*share_groups_);
}

void vaulder_database::write_share_groups(const vaulder_share_groups& share_groups) {
  static constexpr char kFunction[] = "vaulder_database::write_share_groups";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (share_groups_ == nullptr) VAULDER_FATAL(kFunction);
  share_groups_->copy_from(share_groups);
  share_groups_verified_ = false;
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(*share_groups_, bytes);
  store_.write_record(&index_->share_groups_record, bytes.GetSize(), bytes.GetData());
}

// ---- Refused objects and timestamps ---------------------------------------------------------

void vaulder_database::write_refused_object(uint64_t object_id, const std::string& reason) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_refused_object");
  const auto found = index_->deleted_objects().find(object_id);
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
  return index_->deleted_objects().count(object_id) != 0;
}

void vaulder_database::write_last_known_object_private_data_timestamp(int64_t timestamp) {
  critical_section_guard lock(&section_);
  global_values("vaulder_database::write_last_known_object_private_data_timestamp")
      .last_known_object_private_data_timestamp = timestamp;
  store_global_values();
}
