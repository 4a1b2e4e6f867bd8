// The upload driver: one step per wake of the transport's event thread, round robin over the
// active uploads, at most one upload-chunk request in flight.
//
// A step processes the current chain when it has no chunk ready, then splits a ready chunk at
// the synchronized size Y (the prefix the server already holds): the bytes below Y are checked
// against the local copy and never sent again, the rest goes out with the upload-chunk change
// of exactly the bytes sent. Bytes below Y that the local copy lost are first downloaded
// again (one download-chunks request at a time, shared with the download driver). A chain
// that has ended leaves the active list once no chunk of
// its transfer is in flight any more; waiting uploads are then admitted within the memory
// limit. The wake event is reset when nothing can move until a chunk is answered, so the
// event thread does not spin; before that, the chunk in flight is written to the local data
// file, so that its answer's store has only the records left to write.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/client/vaulder_client.h"
#include "engine/messages/chunk_messages.h"
#include "engine/records/object_version.h"

namespace {

constexpr char kFunction[] = "vaulder_client::do_uploads_background_work";

// Upload progress shown before the upload has finished.
constexpr double kProgressCap = 0.999;

bool waits_for_answer(InputStream& chain) { return chain.IsChunkReady() || chain.IsEndOfData(); }

}  // namespace

void vaulder_client::do_uploads_background_work() {
  critical_section_guard lock(&lock_);
  if (state_ != kOnlineSession || !is_session_ready()) return;
  if (active_uploads_.empty()) {
    reset_background_work_event();
    return;
  }
  // A held change of an uploading object keeps chunks back as an answer in flight does.
  const bool chunk_blocked = pending_upload_chunk_request_ != nullptr || upload_chunk_hold_;
  size_t position = current_upload_;
  if (chunk_blocked) {
    // While a chunk is in flight the others only prepare theirs, and the turn to send stays
    // with the upload after the last sender: the uploads take turns however many steps fit
    // between two answers. An upload whose chain ended with its own chunk answered is stepped
    // too, so that it leaves.
    const auto can_move = [this](const upload_entry& e) {
      return !waits_for_answer(*e.chain) ||
             (e.chain->IsEndOfData() &&
              (pending_upload_chunk_request_ == nullptr ||
               pending_upload_chunk_transfer_ !=
                   get_marked_enqueued_request_id(e.chain->GetIdentity().object_id)));
    };
    size_t tried = 0;
    while (tried < active_uploads_.size() && !can_move(active_uploads_[position])) {
      position = (position + 1) % active_uploads_.size();
      ++tried;
    }
    if (tried == active_uploads_.size()) {
      write_chunk_in_flight_ahead();
      reset_background_work_event();
      return;
    }
  }
  AesConstructorInputStream* chain = active_uploads_[position].chain.get();

  const vaulder::stream_identity identity = chain->GetIdentity();
  const uint64_t object_id = identity.object_id;
  const int32_t request_id = get_marked_enqueued_request_id(object_id);
  bool aborted = false;
  bool stepped = false;
  if (!chain->IsEndOfData() && !chain->IsChunkReady()) {
    stepped = true;
    if (!chain->ProcessNextChunk()) {
      abort_request_upload_object_version(object_id);
      aborted = true;
    }
  }

  bool chunk_handled = false;
  if (!aborted && chain->IsChunkReady() && !chunk_blocked) {
    chunk_handled = true;
    const uint64_t offset = chain->GetChunkOffset();
    const uint32_t size = chain->GetChunkSize();
    const uint8_t* bytes = chain->GetChunk();
    const uint64_t held = identity.synchronized_size;
    const uint32_t local =
        offset < held ? static_cast<uint32_t>(std::min<uint64_t>(held - offset, size)) : 0;
    // The version's bytes the server holds beyond those the local copy holds.
    uint64_t lost_from = 0;
    uint64_t lost = 0;
    if (local != 0) {
      const vaulder_record_pointer<vaulder_object> stored =
          database_->fetch_object_cached(object_id);
      int32_t position = 0;
      const vaulder_object_version* version =
          stored ? stored->fetch_version(identity.version_id, &position, true) : nullptr;
      if (version == nullptr) {
        abort_request_upload_object_version(object_id);
        set_background_work_event();
        return;
      }
      lost_from = static_cast<uint64_t>(version->get_synchronized_size());
      lost = static_cast<uint64_t>(
          std::max<int64_t>(0, version->get_size() - version->get_synchronized_size()));
    }
    if (local != 0 && lost != 0 && lost_from < offset + local) {
      // The server holds bytes the local copy lost (a power cut took the last unsynced batch):
      // they come back from the server before they are checked. The chunk stays ready; the
      // answer wakes the driver again.
      if (pending_download_chunks_request_ == nullptr) {
        auto request = std::make_unique<msg_cr_download_object_version_chunks>();
        request->request_id = get_next_request_id();
        request->object_id = object_id;
        request->version_ids = {static_cast<int32_t>(identity.version_id)};
        request->offsets = {static_cast<int64_t>(lost_from)};
        request->lengths = {static_cast<uint32_t>(std::min<uint64_t>(
            lost, static_cast<uint64_t>(streaming_settings_.download_request_byte_limit)))};
        if (!request->send(*this)) VAULDER_FATAL(kFunction);
        pending_download_chunks_request_ = std::move(request);
        pending_download_chunks_transfer_ = request_id;
      }
      reset_background_work_event();
      return;
    }
    if (local != 0) {
      bool mismatch = false;
      if (!verify_upload_chunk_locally(object_id, identity.version_id, offset, local, bytes,
                                       mismatch)) {
        aborted = true;
      } else if (mismatch) {
        send_notification(vaulder::kEventUploadStoreFailed, request_id, -1);
        aborted = true;
      }
      if (aborted) abort_request_upload_object_version(object_id);
    }
    if (!aborted && local < size) {
      // The change counts the bytes it carries: a chunk that straddles Y adds only its part
      // above Y to what the server holds.
      const uint32_t sent = size - local;
      const bool last = chain->IsLastChunk();
      ClearBuffer metadata;
      ClearBuffer hmac;
      if (last) {
        metadata.Set(chain->GetMetadata(), chain->GetMetadataSize());
        hmac.Set(chain->GetHmac(), chain->GetHmacSize());
      }
      const bool keep_locked = !last || get_marked_enqueued_keep_locked(object_id);
      auto request = std::make_unique<msg_cr_upload_object_version_chunk>();
      if (!make_upload_chunk_change(object_id, identity.version_id, sent, chain->GetProgress(),
                                    last, hmac, metadata, keep_locked, request->object)) {
        abort_request_upload_object_version(object_id);
        aborted = true;
      } else {
        if (upload_chunk_hold_ || pending_upload_chunk_request_ != nullptr) {
          VAULDER_FATAL(kFunction);
        }
        request->request_id = get_next_request_id();
        request->chunk.Set(bytes + local, sent);
        if (!request->send(*this)) VAULDER_FATAL(kFunction);
        pending_upload_chunk_request_ = std::move(request);
        pending_upload_chunk_transfer_ = request_id;
      }
    }
  }
  if (aborted) {
    set_background_work_event();
    return;
  }

  if (chunk_handled) chain->InvalidateChunk();
  if (stepped && !chain->IsEndOfData()) {
    auto record = std::make_unique<vaulder_client_request_data>();
    record->object_id = static_cast<int64_t>(object_id);
    record->progress = std::min(chain->GetProgress(), kProgressCap);
    send_notification(vaulder::kEventUploadProgress, request_id,
                      store_request_data(std::move(record)));
  }

  // The turn moves on past an upload that had it; a step taken while blocked leaves it.
  size_t next = chunk_blocked ? current_upload_ : (position + 1) % active_uploads_.size();
  const bool finished = chain->IsEndOfData() && (pending_upload_chunk_request_ == nullptr ||
                                                 pending_upload_chunk_transfer_ != request_id);
  if (finished) {
    const uint32_t memory = active_uploads_[position].buffer_memory;
    active_uploads_.erase(active_uploads_.begin() + static_cast<std::ptrdiff_t>(position));
    unmark_enqueued(object_id);
    if (chunk_blocked) {
      if (position < next) --next;
    } else if (next != 0) {
      --next;
    }
    if (next >= active_uploads_.size()) next = 0;
    upload_memory_total_ -= memory;
  }
  current_upload_ = next;
  if (finished) {
    auto record = std::make_unique<vaulder_client_request_data>();
    record->object_id = static_cast<int64_t>(object_id);
    send_notification(vaulder::kEventUploadFinished, request_id,
                      store_request_data(std::move(record)));
    admit_waiting_uploads();
  }
  set_background_work_event();
}

void vaulder_client::write_chunk_in_flight_ahead() {
  critical_section_guard lock(&lock_);
  if (pending_upload_chunk_request_ == nullptr) return;
  const auto& sent =
      static_cast<const msg_cr_upload_object_version_chunk&>(*pending_upload_chunk_request_);
  // The chunk of an upload stopped since it was sent is no one's to count.
  int32_t request_id = 0;
  bool upload = false;
  bool keep_locked = false;
  if (!get_marked_enqueued(sent.object->get_object_id(), request_id, upload, keep_locked) ||
      !upload || request_id != pending_upload_chunk_transfer_) {
    return;
  }
  // A failed write is logged; the answer's store then writes the bytes itself.
  static_cast<void>(database_->write_upload_chunk_ahead(*sent.object, sent.chunk, sent.request_id));
}

void vaulder_client::admit_waiting_uploads() {
  critical_section_guard lock(&lock_);
  while (!waiting_uploads_.empty()) {
    upload_entry& first = waiting_uploads_.front();
    if (!active_uploads_.empty() &&
        streaming_settings_.upload_memory_limit < upload_memory_total_ + first.buffer_memory) {
      return;
    }
    const int32_t request_id = get_marked_enqueued_request_id(first.chain->GetIdentity().object_id);
    if (active_uploads_.empty()) current_upload_ = 0;
    upload_memory_total_ += first.buffer_memory;
    active_uploads_.push_back(std::move(first));
    waiting_uploads_.erase(waiting_uploads_.begin());
    send_notification(vaulder::kEventUploadStarted, request_id, -1);
  }
}
