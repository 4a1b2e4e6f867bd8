// The download driver: while no download-chunks request is in flight, asks the server for the
// next piece the local database lacks of the object at the current position, moving on to
// the next listed object after each request, so that several downloads share the connection.
// An object with nothing left to fetch (or whose database query fails, event 30 first) leaves
// the list with event 29.
#include "engine/client/vaulder_client.h"
#include "engine/messages/chunk_messages.h"

void vaulder_client::drive_downloads() {
  critical_section_guard lock(&lock_);
  // An offline session has nowhere to send to; its end empties the list.
  if (state_ != kOnlineSession || !is_session_ready()) return;
  while (pending_download_chunks_request_ == nullptr && !downloads_.empty()) {
    const uint64_t object_id = downloads_[current_download_];
    const int32_t request_id = get_marked_enqueued_request_id(object_id);
    auto request = std::make_unique<msg_cr_download_object_version_chunks>();
    request->request_id = get_next_request_id();
    request->object_id = object_id;
    std::vector<uint32_t> version_ids;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> lengths;
    bool done = false;
    if (!database_->get_unsynchronized_versions(
            object_id, static_cast<int32_t>(streaming_settings_.download_request_byte_limit),
            version_ids, offsets, lengths, &done)) {
      send_notification(vaulder::kEventDownloadAborted, request_id, -1);
      done = true;
    } else if (!done) {
      request->version_ids.assign(version_ids.begin(), version_ids.end());
      request->offsets.assign(offsets.begin(), offsets.end());
      request->lengths = lengths;
      if (!request->send(*this)) VAULDER_FATAL("vaulder_client::drive_downloads");
      pending_download_chunks_request_ = std::move(request);
      pending_download_chunks_transfer_ = request_id;
    }

    const size_t position = current_download_;
    size_t next = (position + 1) % downloads_.size();
    if (done) {
      downloads_.erase(downloads_.begin() + static_cast<std::ptrdiff_t>(position));
      unmark_enqueued(object_id);
      next = downloads_.empty() || next == 0 ? 0 : next - 1;
    }
    current_download_ = next;
    if (done) {
      auto record = std::make_unique<vaulder_client_request_data>();
      record->object_id = static_cast<int64_t>(object_id);
      send_notification(vaulder::kEventDownloadFinished, request_id,
                        store_request_data(std::move(record)));
    }
  }
}
