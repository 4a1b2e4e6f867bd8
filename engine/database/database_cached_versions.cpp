// vaulder_database: the cache of reconstructed versions: plain copies of rebuilt versions,
// re-encrypted under a key of their own, from which later rebuilds start. One record per
// (object, version) counts the bytes of its file; the file is filled strictly in order and
// is readable once its last chunk is stored.
//
// The copies are only a cache: a copy whose file lost bytes is dropped with its record and the
// rebuild starts from the stored versions instead.
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"

// Keeps the record and the file of each cached copy in step while it is made, filled, read and
// dropped. Creation commits an empty, incomplete record with its own key and IV; chunks then
// extend it, each starting at the recorded size, until the last one marks it complete and reading
// is allowed. Appending writes the file before the record counts the bytes, and deletion removes
// the record before the file, so a stop in between leaves surplus bytes rather than a record that
// counts missing ones. When a read fails, the file's length is compared with the recorded size to
// decide whether the copy stays.
bool vaulder_database::keep_cached_copy_if_whole(const vaulder_cached_reconstructed_version& cached,
                                                 const char* function) {
  std::filesystem::path path;
  // Longer files pass too, because an append whose record was not committed leaves extra bytes at
  // the end. With 300 bytes recorded, a file of 350 is kept and one of 299 is dropped; a path that
  // cannot be made counts as a loss.
  if (datastreams_->make_cached_reconstructed_version_file_path(cached.get_object_id(),
                                                                cached.get_version_id(), &path) &&
      datastream_file_length(path) >= static_cast<uint64_t>(cached.get_size())) {
    return true;
  }
  vaulder::WriteLogLine(
      std::string(function) + ": cached version " + std::to_string(cached.get_object_id()) + "/" +
      std::to_string(cached.get_version_id()) + " lost bytes of its file and is dropped");
  // The deletion enters section_ again while the reading caller still holds it, so the critical
  // section must allow re-entry by the same thread. Its answer can be ignored, since the copy is
  // reported lost either way.
  static_cast<void>(
      delete_cached_reconstructed_version(cached.get_object_id(), cached.get_version_id(), true));
  return false;
}

bool vaulder_database::create_cached_reconstructed_version(vaulder_crypto_manager& manager,
                                                           uint64_t object_id, uint32_t version_id,
                                                           ClearBuffer& iv) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::create_cached_reconstructed_version");
  vaulder_cached_reconstructed_version record;
  record.set_object_id(object_id);
  record.set_version_id(version_id);
  // Size zero makes offset 0 the only one the first chunk may have.
  record.set_size(0);
  record.set_complete(false);
  vaulder_object::symmetric_reference key;
  record.generate_datastream_key(manager, fetch_current_local_user(), key);
  // The caller gets only the IV from here; the key is fetched later through
  // get_cached_reconstructed_version_datastream_key.
  key.reset();
  ClearBuffer fresh;
  manager.make_iv(fresh);
  record.set_iv(fresh);
  iv = fresh;
  begin_transaction();
  write_cached_reconstructed_version(record);
  commit_transaction();
  return true;
}

bool vaulder_database::get_cached_reconstructed_version_size(uint64_t object_id,
                                                             uint32_t version_id, uint64_t* size) {
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_cached_reconstructed_version> cached =
      fetch_cached_reconstructed_version_cached(object_id, version_id);
  // Without a record *size is left untouched. A copy still being filled answers the bytes counted
  // so far.
  if (!cached) return false;
  *size = static_cast<uint64_t>(cached->get_size());
  return true;
}

bool vaulder_database::get_cached_reconstructed_version_datastream_key(
    vaulder_crypto_manager& manager, uint64_t object_id, uint32_t version_id, ClearBuffer& metadata,
    vaulder_object::symmetric_reference& key, ClearBuffer& iv) {
  static constexpr char kFunction[] =
      "vaulder_database::get_cached_reconstructed_version_datastream_key";
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_cached_reconstructed_version> cached =
      fetch_cached_reconstructed_version_cached(object_id, version_id);
  if (!cached) return false;
  // Creation generates the key before it first writes the record, so a record without one is a
  // contradiction and not a missing copy.
  if (cached->get_wrapped_datastream_key().GetSize() == 0) VAULDER_FATAL(kFunction);
  metadata = cached->get_datastream_metadata();
  iv = cached->get_iv();
  cached->get_datastream_key(manager, fetch_current_local_user(), key);
  return true;
}

bool vaulder_database::get_cached_reconstructed_version_chunk(uint64_t object_id,
                                                              uint32_t version_id, uint64_t offset,
                                                              uint32_t size, uint8_t* bytes) {
  static constexpr char kFunction[] = "vaulder_database::get_cached_reconstructed_version_chunk";
  critical_section_guard lock(&section_);
  const vaulder_record_pointer<vaulder_cached_reconstructed_version> cached =
      fetch_cached_reconstructed_version_cached(object_id, version_id);
  if (!cached) return false;
  // A missing copy is an ordinary false, but reading one before its last chunk is a caller's error
  // and fatal.
  if (!cached->is_complete()) VAULDER_FATAL_TEXT(kFunction, "invalid cached version");
  if (datastreams_->fetch_cached_reconstructed_version_chunk(object_id, version_id, offset, size,
                                                             bytes)) {
    return true;
  }
  // The read has failed whatever this answers; the call matters for dropping a shortened copy, so
  // that the next lookup finds no record.
  static_cast<void>(keep_cached_copy_if_whole(*cached, kFunction));
  return false;
}

bool vaulder_database::store_cached_reconstructed_version_chunk(
    uint64_t object_id, uint32_t version_id, uint64_t offset, const uint8_t* chunk, uint32_t length,
    bool last, const ClearBuffer& metadata) {
  static constexpr char kFunction[] = "vaulder_database::store_cached_reconstructed_version_chunk";
  critical_section_guard lock(&section_);
  ClearBuffer metadata_copy(metadata);
  ClearBuffer bytes;
  bytes.Set(chunk, length);
  const vaulder_record_pointer<vaulder_cached_reconstructed_version> cached =
      fetch_cached_reconstructed_version_cached(object_id, version_id);
  if (!cached) return false;
  // Changes go to a clone, so a failed append leaves the shared record with its old size.
  std::unique_ptr<vaulder_cached_reconstructed_version> clone = cached->clone();
  // Metadata must come with the last chunk and with no other; either mismatch is fatal.
  if (last != (metadata_copy.GetSize() != 0)) {
    VAULDER_FATAL_TEXT(kFunction, "invalid datastream metadata");
  }
  // After chunks of 100 and 50 bytes the next offset must be 150; a gap or a repeated chunk is
  // fatal.
  if (static_cast<uint64_t>(clone->get_size()) != offset) {
    VAULDER_FATAL_TEXT(kFunction, "invalid offset");
  }
  clone->set_size(clone->get_size() + int64_t{length});
  clone->set_complete(last);
  if (last) clone->set_datastream_metadata(metadata_copy);
  if (!datastreams_->append_cached_reconstructed_version_chunk(object_id, version_id, offset,
                                                               bytes)) {
    return false;
  }
  begin_transaction();
  write_cached_reconstructed_version(*clone);
  commit_transaction();
  return true;
}

bool vaulder_database::delete_cached_reconstructed_version(uint64_t object_id, uint32_t version_id,
                                                           bool delete_file) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::delete_cached_reconstructed_version");
  begin_transaction();
  remove_cached_reconstructed_version(object_id, version_id);
  commit_transaction();
  return !delete_file || datastreams_->rollback_cached_reconstructed_version(object_id, version_id);
}

bool vaulder_database::delete_cached_reconstructed_versions(uint64_t object_id,
                                                            uint32_t kept_version_id) {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::delete_cached_reconstructed_versions");
  std::vector<uint32_t> removed;
  begin_transaction();
  remove_cached_reconstructed_versions(object_id, kept_version_id, removed);
  commit_transaction();
  // Files go only after the commit, so no committed record is left pointing at a file removed
  // here. A file that cannot be removed does not change the answer.
  for (const uint32_t version : removed) {
    static_cast<void>(datastreams_->rollback_cached_reconstructed_version(object_id, version));
  }
  return true;
}
