// The answers to version chunks, on the transport's event thread under the client lock.
//
// Each answer is matched with the transfer its request was sent for (the request id kept
// beside the chunk slot): when that transfer has ended meanwhile (cancelled, or replaced by a
// new transfer of the same object), the answer only frees the slot and moves the driver on.
// An accepted upload chunk is merged and stored locally; a change of the same object that
// waited in the deferred slot then goes out, stamped after the chunk's audit, and holds the
// next chunk back until its own answer.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/object_messages.h"

namespace {

constexpr char kUploadFunction[] = "vaulder_client::handle_upload_object_version_chunk_response";
constexpr char kDownloadFunction[] =
    "vaulder_client::handle_download_object_version_chunk_response";

}  // namespace

void vaulder_client::handle_upload_object_version_chunk_response(
    msg_sr_upload_object_version_chunk& response, std::unique_ptr<msg> request) {
  critical_section_guard lock(&lock_);
  if (state_ != kOnlineSession || !is_session_ready()) VAULDER_FATAL(kUploadFunction);
  const int32_t transfer = pending_upload_chunk_transfer_;
  pending_upload_chunk_transfer_ = 0;
  auto& sent = static_cast<msg_cr_upload_object_version_chunk&>(*request);
  const uint64_t object_id = sent.object->get_object_id();
  int32_t request_id = 0;
  bool upload = false;
  bool keep_locked = false;
  if (!get_marked_enqueued(object_id, request_id, upload, keep_locked) || !upload ||
      request_id != transfer) {
    kick_uploads();
    return;
  }
  if (!response.success) {
    vaulder::WriteLogLine(std::string(kUploadFunction) + ": " + response.error_text);
    abort_request_upload_object_version(object_id);
    return;
  }
  vaulder_object& change = *sent.object;
  change.set_timestamp(static_cast<uint64_t>(response.object_timestamp));
  change.set_audit_timestamps(response.audit_time);
  double progress = 0;
  bool complete = false;
  if (!database_->store_local_object_version_upload_chunk(change, get_crypto_manager(), sent.chunk,
                                                          &progress, &complete, sent.request_id)) {
    abort_request_upload_object_version(object_id);
    return;
  }
  auto record = std::make_unique<vaulder_client_request_data>();
  record->object_id = static_cast<int64_t>(object_id);
  record->progress = progress;
  record->first_value = database_->fetch_last_known_object_timestamp();
  record->second_value = database_->fetch_last_known_object_private_data_timestamp();
  send_notification(vaulder::kEventUploadChunkAnswered, request_id,
                    store_request_data(std::move(record)));
  request.reset();
  if (upload_chunk_hold_) VAULDER_FATAL(kUploadFunction);

  if (deferred_request_ == nullptr) {
    kick_uploads();
    return;
  }
  // The held change was built before this chunk's audit: it follows that audit now.
  auto* deferred = dynamic_cast<msg_cr_modify_objects*>(deferred_request_.get());
  if (deferred == nullptr || pending_request_ != nullptr) VAULDER_FATAL(kUploadFunction);
  for (const auto& object : deferred->objects) {
    if (object->get_object_id() != object_id) continue;
    object->set_timestamp(static_cast<uint64_t>(response.object_timestamp));
    object->advance_change_counters(get_crypto_manager(), database_->fetch_current_local_user());
    break;
  }
  std::unique_ptr<msg> held = std::move(deferred_request_);
  send_pending_request(std::move(held), kUploadFunction);
  upload_chunk_hold_ = true;
}

void vaulder_client::handle_download_object_version_chunks_response(
    msg_sr_download_object_version_chunks& response, std::unique_ptr<msg> request) {
  critical_section_guard lock(&lock_);
  if (state_ != kOnlineSession || !is_session_ready()) VAULDER_FATAL(kDownloadFunction);
  const int32_t transfer = pending_download_chunks_transfer_;
  pending_download_chunks_transfer_ = 0;
  auto& sent = static_cast<msg_cr_download_object_version_chunks&>(*request);
  const uint64_t object_id = sent.object_id;
  int32_t request_id = 0;
  bool upload = false;
  bool keep_locked = false;
  // An upload waiting for bytes its local copy lost may go on once this answer is in.
  kick_uploads();
  if (!get_marked_enqueued(object_id, request_id, upload, keep_locked) || request_id != transfer) {
    drive_downloads();
    return;
  }
  // The request served a download, or an upload's fetch of the bytes the server holds and the
  // local copy lost.
  const auto abort_transfer = [&] {
    if (upload) {
      abort_request_upload_object_version(object_id);
      drive_downloads();
    } else {
      abort_request_download_object_versions(object_id);
    }
  };
  if (!response.success) {
    vaulder::WriteLogLine(std::string(kDownloadFunction) + ": " + response.error_text);
    abort_transfer();
    return;
  }
  if (!response.fits(sent)) {
    return refuse_server_message(kDownloadFunction, "invalid response from server",
                                 "the chunks do not fit the request");
  }
  vaulder_version_pieces pieces;
  pieces.version_ids.assign(sent.version_ids.begin(), sent.version_ids.end());
  pieces.offsets.assign(sent.offsets.begin(), sent.offsets.end());
  pieces.lengths = sent.lengths;
  if (!upload) ask_before_storing(object_id, pieces);
  double fraction = 0;
  if (!database_->store_local_object_version_download_chunks(
          object_id, pieces.version_ids, pieces.offsets, pieces.lengths, response.chunk_bytes(),
          response.chunk_size(), &fraction)) {
    abort_transfer();
    return;
  }
  if (upload) {
    drive_downloads();
    return;
  }
  auto record = std::make_unique<vaulder_client_request_data>();
  record->object_id = static_cast<int64_t>(object_id);
  record->progress = fraction;
  send_notification(vaulder::kEventDownloadChunksAnswered, request_id,
                    store_request_data(std::move(record)));
  drive_downloads();
}
