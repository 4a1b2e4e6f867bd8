// The download driver: while no download-chunks request is in flight, asks the server for the
// next piece the local database lacks of the object at the current position, moving on to
// the next listed object after each request, so that several downloads share the connection.
// An object with nothing left to fetch (or whose database query fails, event 30 first) leaves
// the list with event 29.
//
// An answer's pieces are stored after the next request has gone out: the server gathers the
// next piece while the client writes the last one. Only one request is ever in flight.
#include "engine/client/vaulder_client.h"
#include "engine/messages/chunk_messages.h"

namespace {

constexpr char kFunction[] = "vaulder_client::drive_downloads";

}  // namespace

void vaulder_client::drive_downloads() {
  critical_section_guard lock(&lock_);
  // An offline session has nowhere to send to; its end empties the list.
  if (state_ != kOnlineSession || !is_session_ready()) return;
  while (pending_download_chunks_request_ == nullptr && !downloads_.empty()) {
    const uint64_t object_id = downloads_[current_download_];
    const int32_t request_id = get_marked_enqueued_request_id(object_id);
    vaulder_version_pieces next;
    bool done = false;
    if (!database_->get_unsynchronized_versions(
            object_id, static_cast<int32_t>(streaming_settings_.download_request_byte_limit),
            next.version_ids, next.offsets, next.lengths, &done)) {
      send_notification(vaulder::kEventDownloadAborted, request_id, -1);
      done = true;
    } else if (!done) {
      send_download_chunks_request(object_id, request_id, next);
    }

    const size_t position = current_download_;
    size_t next_position = (position + 1) % downloads_.size();
    if (done) {
      downloads_.erase(downloads_.begin() + static_cast<std::ptrdiff_t>(position));
      unmark_enqueued(object_id);
      next_position = downloads_.empty() || next_position == 0 ? 0 : next_position - 1;
    }
    current_download_ = next_position;
    if (done) {
      auto record = std::make_unique<vaulder_client_request_data>();
      record->object_id = static_cast<int64_t>(object_id);
      send_notification(vaulder::kEventDownloadFinished, request_id,
                        store_request_data(std::move(record)));
    }
  }
}

void vaulder_client::ask_before_storing(uint64_t answered_object,
                                        const vaulder_version_pieces& answered) {
  critical_section_guard lock(&lock_);
  if (state_ != kOnlineSession || !is_session_ready()) return;
  if (pending_download_chunks_request_ != nullptr || downloads_.empty()) return;
  const uint64_t object_id = downloads_[current_download_];
  vaulder_version_pieces next;
  bool done = false;
  // A failed query and an object with nothing left are answered by drive_downloads after the
  // store, so that event 29 follows the last piece's store.
  if (!database_->get_unsynchronized_versions(
          object_id, static_cast<int32_t>(streaming_settings_.download_request_byte_limit),
          next.version_ids, next.offsets, next.lengths, &done,
          object_id == answered_object ? &answered : nullptr) ||
      done) {
    return;
  }
  send_download_chunks_request(object_id, get_marked_enqueued_request_id(object_id), next);
  current_download_ = (current_download_ + 1) % downloads_.size();
  // Queued, it would leave only once the store is done.
  send_queued_now();
}

void vaulder_client::send_download_chunks_request(uint64_t object_id, int32_t transfer,
                                                  const vaulder_version_pieces& pieces) {
  auto request = std::make_unique<msg_cr_download_object_version_chunks>();
  request->request_id = get_next_request_id();
  request->object_id = object_id;
  request->version_ids.assign(pieces.version_ids.begin(), pieces.version_ids.end());
  request->offsets.assign(pieces.offsets.begin(), pieces.offsets.end());
  request->lengths = pieces.lengths;
  if (!request->send(*this)) VAULDER_FATAL(kFunction);
  pending_download_chunks_request_ = std::move(request);
  pending_download_chunks_transfer_ = transfer;
}
