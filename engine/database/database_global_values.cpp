// vaulder_database: the database-wide values of the global values record (whose database it
// is, the server's magic number, the last-known server timestamps), the list of user names,
// and the side-stream files of the user interface's persistent states.
#include "engine/base/fatal_error.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"

// Serves the database-wide values from one global values record, the user names from the index,
// and the persistent-state files from the data stream store. Getters read the record through
// global_values; setters change it in place and then call store_global_values, without which the
// change would stay in memory. The persistent-state methods check that the database is open and
// hand the stream store's answer back unchanged. The public-style entry points take section_
// first, while set_last_known_user_timestamp leaves that to its caller.
std::string vaulder_database::fetch_username() {
  critical_section_guard lock(&section_);
  return global_values("vaulder_database::fetch_username").user_name;
}

std::string vaulder_database::fetch_officename() {
  critical_section_guard lock(&section_);
  return global_values("vaulder_database::fetch_officename").office_name;
}

void vaulder_database::write_magic_number(uint64_t magic_number) {
  critical_section_guard lock(&section_);
  // This is a reference to the live values, not a copy, so the assignment below is what
  // store_global_values writes within the transaction.
  vaulder_global_values& values = global_values("vaulder_database::write_magic_number");
  begin_transaction();
  // The record holds the number as signed, and fetch_magic_number casts it back, so the full
  // unsigned range survives: 18446744073709551615 is held as -1 and read as 18446744073709551615
  // again.
  values.magic_number = static_cast<int64_t>(magic_number);
  store_global_values();
  commit_transaction();
}

uint64_t vaulder_database::fetch_magic_number() {
  critical_section_guard lock(&section_);
  return static_cast<uint64_t>(global_values("vaulder_database::fetch_magic_number").magic_number);
}

int64_t vaulder_database::fetch_last_known_user_timestamp() {
  critical_section_guard lock(&section_);
  return global_values("vaulder_database::fetch_last_known_user_timestamp")
      .last_known_user_timestamp;
}

int64_t vaulder_database::fetch_last_known_object_timestamp() {
  critical_section_guard lock(&section_);
  return global_values("vaulder_database::fetch_last_known_object_timestamp")
      .last_known_object_timestamp;
}

int64_t vaulder_database::fetch_last_known_object_private_data_timestamp() {
  critical_section_guard lock(&section_);
  return global_values("vaulder_database::fetch_last_known_object_private_data_timestamp")
      .last_known_object_private_data_timestamp;
}

void vaulder_database::write_last_known_object_timestamp(int64_t timestamp) {
  critical_section_guard lock(&section_);
  global_values("vaulder_database::write_last_known_object_timestamp").last_known_object_timestamp =
      timestamp;
  store_global_values();
}

void vaulder_database::set_last_known_user_timestamp(int64_t timestamp) {
  // No lock is taken here, so the caller must already hold section_ while the values are changed
  // and stored.
  global_values("vaulder_database::set_last_known_user_timestamp").last_known_user_timestamp =
      timestamp;
  store_global_values();
}

void vaulder_database::fetch_usernames(std::vector<std::string>& names) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::fetch_usernames");
  // The index demands an empty list and stops fatally on one that already has names, so callers
  // must not reuse a filled vector.
  index_->get_usernames(names);
}

// ---- Persistent-state side streams ----------------------------------------------------------

bool vaulder_database::local_persistent_state_exists(uint32_t kind) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::local_persistent_state_exists");
  return datastreams_->persistent_state_stream_exists(kind);
}

bool vaulder_database::delete_local_persistent_state(uint32_t kind) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::delete_local_persistent_state");
  return datastreams_->delete_persistent_state_stream(kind);
}

bool vaulder_database::abort_local_persistent_state(uint32_t kind) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::abort_local_persistent_state");
  return datastreams_->abort_persistent_state_stream(kind);
}

bool vaulder_database::commit_local_persistent_state(uint32_t kind) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::commit_local_persistent_state");
  return datastreams_->commit_persistent_state_stream(kind);
}

bool vaulder_database::fetch_local_persistent_state_chunk(uint32_t kind, uint64_t offset,
                                                          uint32_t size, uint8_t* bytes,
                                                          bool pending) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::fetch_local_persistent_state_chunk");
  // The range and the pending flag go to the stream store unchecked; bytes must have room for size
  // bytes.
  return datastreams_->fetch_persistent_state_stream_chunk(kind, offset, size, bytes, pending);
}

bool vaulder_database::append_local_persistent_state_chunk(uint32_t kind, uint64_t offset,
                                                           uint32_t size, const uint8_t* bytes) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::append_local_persistent_state_chunk");
  // The stream store takes a buffer object, so the caller's raw bytes are copied first. The offset
  // is passed on as given, and judging it is left to the store.
  ClearBuffer copy;
  copy.Set(bytes, size);
  return datastreams_->append_persistent_state_stream_chunk(kind, offset, copy);
}
