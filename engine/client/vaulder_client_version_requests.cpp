// Version requests: the version changes (create, metadata, roll back) through the request
// frame, and the operations that start and stop uploads and downloads and drop local copies.
//
// An upload's construction pipeline, owned by the engine client from the request on:
//
//   source (the caller's)                                        no parent, or no delta
//   source + rebuilt parent -> DeltaConstructorInputStream       a delta of the parent
//   ... -> AesConstructorInputStream (object id, version, key, IV, synchronized size)
//
// The AES stage hands out the whole encrypted stream; the upload driver sends only what lies
// above the synchronized size (the server's held prefix) and checks the rest locally.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/object_messages.h"
#include "engine/streams/delta_constructor_input_stream.h"

namespace {

// A message carrying one change of the object and, when given, the user's private data.
std::unique_ptr<msg_cr_modify_objects> one_change_message(
    std::unique_ptr<vaulder_object> change,
    std::unique_ptr<vaulder_object_private_data> private_data) {
  // The three lists run in parallel, one entry per object. A null private_data is pushed as well,
  // so that its list keeps the same length as the others.
  auto request = std::make_unique<msg_cr_modify_objects>();
  request->objects.push_back(std::move(change));
  request->flags.push_back(false);
  request->private_data.push_back(std::move(private_data));
  return request;
}

}  // namespace

// The frame for the three version changes: it checks, lets build make the change, adds the private
// data and sends. The lock is held throughout, and the rollback's builder takes it again, so lock_
// must be re-entrant. On false nothing was sent.
template <class BuildChange>
bool vaulder_client::request_version_change(uint64_t object_id,
                                            vaulder_serialized_object* private_data,
                                            int32_t& request_id, const char* function,
                                            const BuildChange& build) {
  critical_section_guard lock(&lock_);
  if (!may_send_request()) return false;
  // An object with a running or waiting transfer must not be changed. This is fatal rather than a
  // false result, so callers have to end the transfer first.
  if (is_enqueued(object_id)) VAULDER_FATAL_TEXT(function, "object is enqueued");
  std::unique_ptr<vaulder_object> change;
  // A builder may refuse by returning false or by leaving the change null; both end the request
  // before anything is sent.
  if (!build(change) || change == nullptr) return false;
  std::unique_ptr<vaulder_object_private_data> record;
  // Without private data the record stays null and still takes its place in the message.
  if (private_data != nullptr) {
    database_->make_object_private_data(record, object_id, get_crypto_manager(), private_data);
  }
  std::unique_ptr<msg_cr_modify_objects> request =
      one_change_message(std::move(change), std::move(record));
  request->request_id = get_next_request_id();
  send_request(std::move(request), request_id, function);
  return true;
}

// The builder writes version_id through the captured reference while request_version_change runs,
// so it is read after that call returns. new_version_id may be null; if not, it receives 0 when
// nothing was sent.
bool vaulder_client::request_create_object_version(uint64_t object_id, bool keep_lock,
                                                   uint32_t kind, uint32_t delta_parent_id,
                                                   vaulder_serialized_object* metadata,
                                                   vaulder_serialized_object* private_data,
                                                   int32_t& request_id, uint32_t* new_version_id) {
  uint32_t version_id = 0;
  const bool sent = request_version_change(
      object_id, private_data, request_id, "vaulder_client::request_create_object_version",
      [&](std::unique_ptr<vaulder_object>& change) {
        return database_->make_create_version_change(get_crypto_manager(), object_id, kind,
                                                     delta_parent_id, metadata, keep_lock,
                                                     &version_id, change);
      });
  if (new_version_id != nullptr) *new_version_id = sent ? version_id : 0;
  return sent;
}

bool vaulder_client::request_modify_object_version_metadata(
    uint64_t object_id, bool keep_lock, uint32_t version_id,
    const std::vector<vaulder_serialized_object*>& metadata,
    vaulder_serialized_object* private_data, int32_t& request_id) {
  return request_version_change(
      object_id, private_data, request_id, "vaulder_client::request_modify_object_version_metadata",
      [&](std::unique_ptr<vaulder_object>& change) {
        // The builder expects one version id per metadata entry, so the same id is repeated: three
        // entries for version 7 give 7, 7, 7. Only the pointers are copied below, not the objects
        // they point to.
        const std::vector<uint32_t> version_ids(metadata.size(), version_id);
        const std::vector<vaulder_serialized_object*> copied(metadata.begin(), metadata.end());
        return database_->make_modify_version_metadata_change(
            get_crypto_manager(), object_id, version_ids, copied, keep_lock, change);
      });
}

// The version check sits inside the builder, so it runs after the frame's own checks and under the
// same lock. An enqueued object is therefore fatal even when the version named would have been
// refused.
bool vaulder_client::request_rollback_object_version(uint64_t object_id, bool keep_lock,
                                                     uint32_t version_id,
                                                     vaulder_serialized_object* private_data,
                                                     int32_t& request_id) {
  return request_version_change(object_id, private_data, request_id,
                                "vaulder_client::request_rollback_object_version",
                                [&](std::unique_ptr<vaulder_object>& change) {
                                  // The builder rolls back the newest version: any other one named
                                  // is refused.
                                  if (!is_newest_incomplete_version(object_id, version_id))
                                    return false;
                                  return database_->make_rollback_version_change(
                                      get_crypto_manager(), object_id, keep_lock, change);
                                });
}

// False for an unknown object and for one without versions. With versions 4, 5 and an incomplete
// 6, only 6 passes; once 6 is complete, none does.
bool vaulder_client::is_newest_incomplete_version(uint64_t object_id, uint32_t version_id) {
  critical_section_guard lock(&lock_);
  const vaulder_record_pointer<vaulder_object> stored = database_->fetch_object_cached(object_id);
  return stored && !stored->get_versions().empty() &&
         stored->get_versions().back()->get_version_id() == version_id &&
         !stored->get_versions().back()->is_complete();
}

// Takes ownership of source, also when it returns false. The checks come first and leave no trace;
// after mark_enqueued, a failure has to take the mark back. Then the pipeline is built from the
// inside out and either started or put in the waiting list.
bool vaulder_client::request_upload_object_version(uint64_t object_id, bool keep_lock,
                                                   uint32_t version_id, bool no_delta,
                                                   std::unique_ptr<ConstructorInputStream> source,
                                                   int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready() || source == nullptr) return false;
  // Both are fetched before use: key_expiry_months_ goes into the signature check, and
  // streaming_settings_ sizes the pipeline below.
  get_office_data_parameters();
  get_streaming_settings();
  vaulder_crypto_manager& manager = get_crypto_manager();
  if (!database_->check_local_object_signatures(manager, key_expiry_months_, object_id)) {
    return false;
  }
  // Only the newest version, while incomplete, can be uploaded.
  if (!is_newest_incomplete_version(object_id, version_id)) return false;
  uint32_t parent_id = 0;
  vaulder_object::symmetric_reference key;
  ClearBuffer iv;
  int64_t held = 0;
  if (!database_->get_version_upload_info(manager, object_id, version_id, &parent_id, key, iv,
                                          &held)) {
    return false;
  }
  // Assigned before the parent's chain is built, which can still fail, so request_id has a meaning
  // only when the method returns true.
  request_id = get_next_request_id();
  mark_enqueued(object_id, request_id, true, keep_lock);

  const vaulder::streaming_settings& settings = streaming_settings_;
  const auto chunk_size = static_cast<uint32_t>(settings.upload_chunk_size);
  // The held size is what the driver splits chunks at. With 1000 bytes held, a chunk of 400 at
  // offset 800 has its first 200 bytes checked locally and its last 200 sent.
  const vaulder::stream_identity identity{static_cast<uint64_t>(held), object_id, version_id};
  std::unique_ptr<ConstructorInputStream> content = std::move(source);
  // A parent id of 0 means there is no parent. In that case, or with no_delta, the source goes
  // into encryption as it is.
  if (parent_id != 0 && !no_delta) {
    std::unique_ptr<InputStream> parent;
    // Fails when, for example, the parent's chain is not fully held locally. There is no fallback
    // to a full upload: the mark is removed, so that the object does not stay enqueued without an
    // entry, and no event is raised.
    if (!make_version_rebuild_chain(object_id, parent_id,
                                    static_cast<uint32_t>(settings.read_chunk_size), parent)) {
      unmark_enqueued(object_id);
      return false;
    }
    // The delta stage takes over both the parent reader and the source, and replaces the source as
    // the content to encrypt.
    content = std::make_unique<DeltaConstructorInputStream>(
        chunk_size, identity, nullptr, static_cast<uint32_t>(settings.delta_window),
        std::move(parent), std::move(content), delta_computor_,
        static_cast<uint8_t>(settings.delta_history_count),
        static_cast<uint8_t>(settings.delta_minimum_match));
  }
  upload_entry entry;
  // The outermost stage owns the ones below it, so erasing the entry from its list releases the
  // whole pipeline.
  entry.chain = std::make_unique<AesConstructorInputStream>(chunk_size, identity, nullptr,
                                                            std::move(content), manager, key, iv);
  // Stored once, so that the amount later subtracted from the total is exactly the amount added.
  entry.buffer_memory = entry.chain->GetBufferMemory();
  // With a limit of 100 and 70 in use, an upload needing 30 starts and one needing 40 waits. When
  // no upload is active the limit is ignored, or one larger than the limit could never start.
  // admit_waiting_uploads applies the same rule.
  if (!active_uploads_.empty() &&
      upload_memory_total_ + entry.buffer_memory > settings.upload_memory_limit) {
    waiting_uploads_.push_back(std::move(entry));
    send_notification(vaulder::kEventUploadWaiting, request_id, -1);
  } else {
    if (active_uploads_.empty()) current_upload_ = 0;
    upload_memory_total_ += entry.buffer_memory;
    active_uploads_.push_back(std::move(entry));
    send_notification(vaulder::kEventUploadStarted, request_id, -1);
  }
  kick_uploads();
  return true;
}

// Also called by the upload driver on its own uploads. Erasing the entry destroys its chain, so a
// caller must not use a chain pointer afterwards. A chunk already in flight is not cancelled here.
bool vaulder_client::abort_request_upload_object_version(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready() || !is_enqueued_for_upload(object_id)) return false;
  // Read while the mark exists, because the aborted event below still needs it after
  // unmark_enqueued.
  const int32_t request_id = get_marked_enqueued_request_id(object_id);
  const auto holds = [object_id](const upload_entry& e) {
    return e.chain->GetIdentity().object_id == object_id;
  };
  const auto waiting = std::find_if(waiting_uploads_.begin(), waiting_uploads_.end(), holds);
  if (waiting != waiting_uploads_.end()) {
    // A waiting upload was never added to upload_memory_total_, so nothing is subtracted.
    waiting_uploads_.erase(waiting);
  } else {
    const auto active = std::find_if(active_uploads_.begin(), active_uploads_.end(), holds);
    if (active == active_uploads_.end()) {
      // A marked upload must be in one of the two lists; being in neither means the mark and the
      // lists have drifted apart.
      VAULDER_FATAL_TEXT("vaulder_client::abort_request_upload_object_version", "invalid id");
    }
    // Worked out before the erase, which invalidates the iterator. The memory is subtracted first
    // for the same reason.
    const auto position = static_cast<size_t>(active - active_uploads_.begin());
    upload_memory_total_ -= active->buffer_memory;
    active_uploads_.erase(active);
    // Keeps the turn with the same upload. With four active and the turn at 2, erasing 0 moves the
    // turn to 1; erasing 2 leaves it at 2, now the next upload. If the last one had the turn, it
    // wraps to 0.
    if (position < current_upload_) --current_upload_;
    if (current_upload_ >= active_uploads_.size()) current_upload_ = 0;
  }
  unmark_enqueued(object_id);
  // What the stopped transfer stored so far becomes durable now, not with a later batch.
  database_->flush_transfer_progress();
  send_notification(vaulder::kEventUploadAborted, request_id, -1);
  // The memory the aborted upload held may let a waiting one start.
  admit_waiting_uploads();
  kick_uploads();
  return true;
}

bool vaulder_client::request_download_object_versions(uint64_t object_id, int32_t& request_id) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  get_streaming_settings();
  uint64_t missing = 0;
  // A failed lookup ends the request before anything is marked. The size itself does not matter
  // here, so an object with nothing missing is queued too.
  if (!database_->get_object_unsynchronized_size(object_id, &missing)) return false;
  request_id = get_next_request_id();
  // The two flags say that this is not an upload and that no lock is to be kept.
  mark_enqueued(object_id, request_id, false, false);
  if (downloads_.empty()) current_download_ = 0;
  // The list holds plain object ids. Downloads have no memory limit or waiting list here, so each
  // one starts at once.
  downloads_.push_back(object_id);
  send_notification(vaulder::kEventDownloadStarted, request_id, -1);
  // Comes after the started event, so that whatever this step raises follows it.
  drive_downloads();
  return true;
}

bool vaulder_client::abort_request_download_object_versions(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready() || !is_enqueued_for_download(object_id)) return false;
  const int32_t request_id = get_marked_enqueued_request_id(object_id);
  const auto found = std::find(downloads_.begin(), downloads_.end(), object_id);
  if (found == downloads_.end()) {
    VAULDER_FATAL_TEXT("vaulder_client::abort_request_download_object_versions", "invalid id");
  }
  const auto position = static_cast<size_t>(found - downloads_.begin());
  downloads_.erase(found);
  // The turn is corrected as for uploads: of three downloads with the turn at 1, erasing 0 moves
  // it to 0 and the same object stays next.
  if (position < current_download_) --current_download_;
  if (current_download_ >= downloads_.size()) current_download_ = 0;
  unmark_enqueued(object_id);
  database_->flush_transfer_progress();
  send_notification(vaulder::kEventDownloadAborted, request_id, -1);
  // Lets the remaining downloads go on without waiting for another trigger.
  drive_downloads();
  return true;
}

bool vaulder_client::desynchronize_object_versions(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  // A transfer relies on the local copy: an upload, for one, checks the bytes the server holds
  // against it. The caller must therefore abort the transfer before dropping the copy.
  if (is_enqueued(object_id)) {
    VAULDER_FATAL_TEXT("vaulder_client::desynchronize_object_versions", "object is enqueued");
  }
  return database_->desynchronize_object_versions(object_id);
}
