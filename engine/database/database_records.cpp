// vaulder_database: the typed records as store records, through the caches and the index:
// users, object private data and cached reconstructed versions through their caches,
// persistent states read and written straight to the store, and the one-of-a-kind records
// (global values, office data, share groups) held in memory.
//
// Every record is stored as its serialization envelope and nothing else: the secret members
// are already sealed by the record classes. Reads deserialize; writes serialize through a
// wiped buffer, then cache a deep copy of the record, so that a record written in the open
// transaction is served from memory while it stays cached (and from the store's log after).
#include "engine/base/fatal_error.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"
#include "engine/secure/serialization_wrappers.h"

// Takes no lock, so it runs with section_ held. A hit returns without touching the store; a miss
// reads and deserializes the record and leaves it in the cache for the next call. The number must
// name an existing record: callers turn kNoRecord into an empty pointer before they come here.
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
  // A record the index names but that does not deserialize is fatal. It is not reported as absent,
  // because callers take an empty pointer to mean that there is no such record.
  if (record == nullptr) VAULDER_FATAL_TEXT(function, "deserialization failed");
  record->set_record_number(static_cast<int32_t>(record_number));
  vaulder_record_pointer<T> pointer(record.release());
  cache.insert(pointer);
  return pointer;
}

// Writes a record the caller keeps. On entry *record_number is the number the index holds, or
// kNoRecord for a new record; on return it is the number to put in the index. Only the cached copy
// is stamped with it, the caller's own record is not.
template <class T>
void vaulder_database::write_record_cached(vaulder::record_cache<T>& cache, T& record,
                                           uint32_t* record_number) {
  // The store write comes first: a new record has no number until then, and the cache finds
  // records by number.
  write_record(record, record_number);
  std::unique_ptr<T> copy = record.clone();
  copy->set_record_number(static_cast<int32_t>(*record_number));
  cache.store(vaulder_record_pointer<T>(copy.release()));
}

// For a caller that is done with its record: the cache takes over the object itself, which saves
// the clone the other overload makes.
template <class T>
void vaulder_database::write_record_cached(vaulder::record_cache<T>& cache,
                                           std::unique_ptr<T> record, uint32_t* record_number) {
  write_record(*record, record_number);
  record->set_record_number(static_cast<int32_t>(*record_number));
  cache.store(vaulder_record_pointer<T>(record.release()));
}

// ---- Users ----------------------------------------------------------------------------------

vaulder_record_pointer<vaulder_user> vaulder_database::fetch_user_record_cached(
    uint32_t record_number) {
  // Methods holding section_ call others that enter it again, as
  // get_current_user_object_private_data does, so the section has to be one that its owning thread
  // can re-enter.
  critical_section_guard lock(&section_);
  return fetch_record_cached(user_cache_, record_number,
                             "vaulder_database::fetch_user_record_cached");
}

// Takes no lock; the caller holds section_. An unknown name gives an empty pointer, which
// require_user turns into a fatal error. Failures in here are reported as fetch_user_cached, even
// when the call came through require_user.
vaulder_record_pointer<vaulder_user> vaulder_database::find_user(const std::string& user_name) {
  require_open("vaulder_database::fetch_user_cached");
  const uint32_t number = index_->find_user_record(user_name);
  if (number == kNoRecord) return {};
  return fetch_record_cached(user_cache_, number, "vaulder_database::fetch_user_cached");
}

// For callers that cannot go on without the user: the result is never empty, and the fatal error
// carries the caller's function name.
vaulder_record_pointer<vaulder_user> vaulder_database::require_user(const std::string& user_name,
                                                                    const char* function) {
  vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  if (!user) VAULDER_FATAL_TEXT(function, "user not found");
  return user;
}

// The clone is made while the section is held and belongs to the caller, who can change or keep it
// without altering the cached user. An unknown name gives null.
std::unique_ptr<vaulder_user> vaulder_database::fetch_user_cached(const std::string& user_name) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_user> user = find_user(user_name);
  return user ? user->clone() : nullptr;
}

void vaulder_database::write_user(vaulder_user& user) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_user");
  // The whole collection is dropped whichever user is written, so nothing gathered in it under the
  // previous user record outlives the change.
  checked_objects_.clear();
  const std::string name = user.get_username();
  // A known name yields its present record number, so the write replaces that record; a new name
  // yields kNoRecord and the write fills in the number. The index is updated last, when the number
  // is settled.
  uint32_t number = index_->find_user_record(name);
  write_record_cached(user_cache_, user, &number);
  index_->update_user_index(name, number);
}

// ---- Global values --------------------------------------------------------------------------

vaulder_global_values& vaulder_database::global_values(const char* function) {
  // The reference is to the object held in memory, not to a copy, so callers keep section_ for as
  // long as they use it.
  require_open(function);
  if (global_values_ == nullptr) VAULDER_FATAL(function);
  return *global_values_;
}

// Stores the in-memory values as they stand. A change made through the reference from
// global_values reaches the store only with a write like this one.
void vaulder_database::store_global_values() {
  critical_section_guard lock(&section_);
  write_record(global_values("vaulder_database::store_global_values"),
               &index_->global_values_record);
}

// The common way to the store for every record type in these routines. It neither locks nor
// touches the caches; the number goes in and out through record_number, which for the
// one-of-a-kind records points straight into the index.
void vaulder_database::write_record(vaulder_serialized_object& record, uint32_t* record_number) {
  // Records written one after another are mostly of about the same size: a block sized from
  // the last one takes most records whole, where growing from nothing takes several blocks,
  // each copied and wiped. The store is given the serializer's own bytes (wiped when `bytes`
  // goes), not a copy of them.
  static constexpr uint32_t kLargestHint = 1u << 20;
  vaulder_serialization_buffer bytes;
  // The hint is shared by all record types, so a wrong guess costs only spare room or some growth,
  // never a cut record.
  bytes.reserve(write_size_hint_);
  vaulder::serialize_object_to_buffer(record, bytes);
  store_.write_record(record_number, bytes.used_size(), bytes.data());
  const uint32_t used = bytes.used_size();
  // A quarter is added as headroom: 1000 bytes used give a hint of 1250. Above 1 MiB the hint
  // falls back to exactly 1 MiB, so one huge record does not make every small one after it reserve
  // as much. The largest hint is therefore 1.25 MiB, from a record of exactly 1 MiB, and the sum
  // cannot overflow.
  write_size_hint_ = used > kLargestHint ? kLargestHint : used + used / 4;
}

// ---- Object private data --------------------------------------------------------------------

vaulder_record_pointer<vaulder_object_private_data>
vaulder_database::fetch_object_private_data_cached(const std::string& user_name,
                                                   uint64_t object_id) {
  static constexpr char kFunction[] = "vaulder_database::fetch_object_private_data_cached";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  // The key is the pair of user name and object id, so each user has a record of their own for the
  // same object.
  const uint32_t number = index_->find_object_private_data_record(user_name, object_id);
  if (number == kNoRecord) return {};
  return fetch_record_cached(private_data_cache_, number, kFunction);
}

void vaulder_database::write_object_private_data(vaulder_object_private_data& record) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_object_private_data");
  const std::string name = record.get_username();
  const uint64_t object_id = record.get_object_id();
  // Looking the pair up first is what keeps one record per user and object: a second write for the
  // same pair goes to the number found here instead of adding a record.
  uint32_t number = index_->find_object_private_data_record(name, object_id);
  write_record_cached(private_data_cache_, record, &number);
  index_->update_object_private_data_index(name, object_id, number);
}

// Returns false both when the current user has no record for the object and when the record's
// private data does not open; a caller cannot tell the two apart from the result.
bool vaulder_database::get_current_user_object_private_data(
    vaulder_crypto_manager& manager, uint64_t object_id, vaulder_object_builder builder,
    uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) {
  critical_section_guard lock(&section_);
  vaulder_user& owner = fetch_current_local_user();
  const vaulder_record_pointer<vaulder_object_private_data> record =
      fetch_object_private_data_cached(owner.get_username(), object_id);
  if (!record) return false;
  // Opened into a local first, so that `out` keeps its former value on either false return.
  std::unique_ptr<vaulder_serialized_object> object;
  if (!record->get_private_data(manager, owner, builder, class_tag, object)) return false;
  out = std::move(object);
  return true;
}

// ---- Cached reconstructed versions ----------------------------------------------------------

vaulder_record_pointer<vaulder_cached_reconstructed_version>
vaulder_database::fetch_cached_reconstructed_version_cached(uint64_t object_id,
                                                            uint32_t version_number) {
  static constexpr char kFunction[] = "vaulder_database::fetch_cached_reconstructed_version_cached";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  // The index keys are signed. Fetch, write and both removals convert alike, so an id or version
  // above the signed range still meets its own entry: version 0xFFFFFFFF is looked up as -1
  // everywhere.
  const uint32_t number = index_->find_cached_reconstructed_version_record(
      static_cast<int64_t>(object_id), static_cast<int32_t>(version_number));
  if (number == kNoRecord) return {};
  return fetch_record_cached(cached_version_cache_, number, kFunction);
}

void vaulder_database::write_cached_reconstructed_version(
    vaulder_cached_reconstructed_version& record) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_cached_reconstructed_version");
  const auto object_id = static_cast<int64_t>(record.get_object_id());
  const auto version = static_cast<int32_t>(record.get_version_id());
  // Object id and version together make the key; writing the same version again reuses its record,
  // while another version of the object gets its own.
  uint32_t number = index_->find_cached_reconstructed_version_record(object_id, version);
  write_record_cached(cached_version_cache_, record, &number);
  index_->update_cached_reconstructed_version_index(object_id, version, number);
}

// Removing a version that is not indexed does nothing. Otherwise store, cache and index all have
// to let go of it: a leftover index entry would lead a later fetch to a deleted record, and a
// leftover cache entry would still be served under that number.
void vaulder_database::remove_cached_reconstructed_version(uint64_t object_id,
                                                           uint32_t version_number) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::remove_cached_reconstructed_version");
  const auto id = static_cast<int64_t>(object_id);
  const auto version = static_cast<int32_t>(version_number);
  const uint32_t number = index_->find_cached_reconstructed_version_record(id, version);
  if (number == kNoRecord) return;
  store_.delete_record(number);
  cached_version_cache_.remove(number);
  index_->remove_cached_reconstructed_version_index(id, version);
}

// Removes a group of versions of one object; the index lookup picks them, given `kept`. Their
// version numbers are appended to `removed`, which is not cleared first, so a caller can gather
// the results of several calls.
void vaulder_database::remove_cached_reconstructed_versions(uint64_t object_id, uint32_t kept,
                                                            std::vector<uint32_t>& removed) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::remove_cached_reconstructed_versions");
  const auto id = static_cast<int64_t>(object_id);
  std::vector<int32_t> versions;
  std::vector<uint32_t> numbers;
  // Fills two parallel lists, versions[i] being stored in record numbers[i]. They are complete
  // before the loop starts, so removing index entries in it does not disturb the search.
  index_->lookup_cached_reconstructed_version_records(id, static_cast<int32_t>(kept), versions,
                                                      numbers);
  for (size_t i = 0; i < versions.size(); ++i) {
    store_.delete_record(numbers[i]);
    cached_version_cache_.remove(numbers[i]);
    index_->remove_cached_reconstructed_version_index(id, versions[i]);
    removed.push_back(static_cast<uint32_t>(versions[i]));
  }
}

// ---- Persistent states ----------------------------------------------------------------------

std::unique_ptr<vaulder_persistent_state> vaulder_database::fetch_persistent_state(uint32_t kind) {
  static constexpr char kFunction[] = "vaulder_database::fetch_persistent_state";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  const uint32_t number = index_->find_persistent_state_record(kind);
  if (number == kNoRecord) return nullptr;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  store_.read_record(number, &data, &size);
  std::unique_ptr<vaulder_persistent_state> state;
  vaulder::serialize_object_from_array(data, size, state);
  if (state == nullptr) VAULDER_FATAL_TEXT(kFunction, "deserialization failed");
  state->set_record_number(static_cast<int32_t>(number));
  return state;
}

void vaulder_database::write_persistent_state(vaulder_persistent_state& state) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::write_persistent_state");
  // The kind is the whole key, so storing a state replaces the earlier one of its kind. The
  // setters call this between begin_transaction and commit_transaction.
  uint32_t number = index_->find_persistent_state_record(state.get_kind());
  write_record(state, &number);
  index_->set_persistent_state_record(state.get_kind(), number);
}

// ---- Office data and share groups -----------------------------------------------------------

std::unique_ptr<vaulder_office_data> vaulder_database::fetch_office_data() {
  static constexpr char kFunction[] = "vaulder_database::fetch_office_data";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (office_data_ == nullptr) VAULDER_FATAL(kFunction);
  // The caller gets a copy; edits to it take effect only when it is handed to write_office_data.
  return std::make_unique<vaulder_office_data>(*office_data_);
}

void vaulder_database::write_office_data(const vaulder_office_data& office_data) {
  static constexpr char kFunction[] = "vaulder_database::write_office_data";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (office_data_ == nullptr) VAULDER_FATAL(kFunction);
  // The held object is changed before it is written, so later fetches return the new contents
  // without reading the store.
  office_data_->copy_from(office_data);
  // An earlier verification was of the old contents and says nothing about the new ones.
  office_data_verified_ = false;
  write_record(*office_data_, &index_->office_data_record);
}

std::unique_ptr<vaulder_share_groups> vaulder_database::fetch_share_groups() {
  static constexpr char kFunction[] = "vaulder_database::fetch_share_groups";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (share_groups_ == nullptr) VAULDER_FATAL(kFunction);
  // A copy again, so a caller can edit and sign the groups without changing the held set until
  // write_share_groups.
  return std::make_unique<vaulder_share_groups>(*share_groups_);
}

void vaulder_database::write_share_groups(const vaulder_share_groups& share_groups) {
  static constexpr char kFunction[] = "vaulder_database::write_share_groups";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  if (share_groups_ == nullptr) VAULDER_FATAL(kFunction);
  share_groups_->copy_from(share_groups);
  // As with the office data, replaced contents count as unverified until they are checked again.
  share_groups_verified_ = false;
  write_record(*share_groups_, &index_->share_groups_record);
}

// Signs the caller's object as the current local user and stores nothing; it has to be passed to
// write_office_data afterwards to be kept.
void vaulder_database::sign_office_data(vaulder_office_data& office_data,
                                        vaulder_crypto_manager& manager) {
  critical_section_guard lock(&section_);
  office_data.sign(manager, fetch_current_local_user(), clock_);
}

// Works on the set passed in, not on the held share_groups_, and writes nothing to the store.
void vaulder_database::sign_share_groups(vaulder_share_groups& share_groups,
                                         vaulder_crypto_manager& manager) {
  critical_section_guard lock(&section_);
  vaulder_user& user = fetch_current_local_user();
  // A group outside the collection signature carries its own, and whoever receives the set
  // checks every group's signer against its sender: each is signed again by the sender, or a
  // private group made or edited here (or last signed by another officer) refuses the set.
  for (const auto& group : share_groups.get_groups()) {
    // Covered groups are skipped because the collection signature made below vouches for them.
    if (!group->is_covered()) group->sign(manager, user, clock_);
  }
  share_groups.sign(manager, user, clock_);
}

// The object records (database_object_records.cpp) use the same routines.
template vaulder_record_pointer<vaulder_object> vaulder_database::fetch_record_cached(
    vaulder::record_cache<vaulder_object>&, uint32_t, const char*);
// The template bodies are in a .cpp, so another source file can link only to the instantiations
// named here. A further record type used from elsewhere needs its own lines.
template void vaulder_database::write_record_cached(vaulder::record_cache<vaulder_object>&,
                                                    vaulder_object&, uint32_t*);
// The overload that takes ownership is a separate template and has to be instantiated separately.
template void vaulder_database::write_record_cached(vaulder::record_cache<vaulder_object>&,
                                                    std::unique_ptr<vaulder_object>, uint32_t*);
