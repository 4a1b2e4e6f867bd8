// The enqueued marks of version transfers and the helpers both drivers share.
//
// A mark is one 64-bit value per object: the transfer's request id in the low 32 bits, flags
// in the high 32 (bit 0 upload, bit 1 keep the lock after the upload). All under lock_.
#include "engine/base/fatal_error.h"
#include "engine/client/vaulder_client.h"

namespace {

// Tracks which objects have a version transfer queued, passes upload chunk work to the database,
// and drops all transfer state in one call. An object holds at most one mark: mark_enqueued sets
// it, the queries decode it, and unmark_enqueued must remove it before the object can be marked
// again. The chunk calls and kick_uploads act only in a ready session.
constexpr uint64_t kUploadFlag = uint64_t{1} << 32;
constexpr uint64_t kKeepLockedFlag = uint64_t{1} << 33;

// Takes no lock, so the caller must hold lock_ until it has the value. A missing mark is a fatal
// error here, and the dereference below relies on that call not returning.
uint64_t required_mark(const CRehashMap<uint64_t, uint64_t>& marks, uint64_t object_id,
                       const char* function) {
  const uint64_t* mark = marks.Find(object_id);
  if (mark == nullptr) VAULDER_FATAL_TEXT(function, "invalid id");
  return *mark;
}

}  // namespace

void vaulder_client::mark_enqueued(uint64_t object_id, int32_t request_id, bool upload,
                                   bool keep_locked) {
  critical_section_guard lock(&lock_);
  // Overwriting a mark would lose the request id of the transfer already queued, so a second one
  // is fatal.
  if (enqueued_.Find(object_id) != nullptr) {
    VAULDER_FATAL_TEXT("vaulder_client::mark_enqueued", "duplicate id");
  }
  // The cast through uint32_t keeps a negative id from sign-extending into the flag bits. Request
  // 7 as an upload that keeps its lock gives 0x300000007.
  uint64_t value = static_cast<uint32_t>(request_id);
  if (upload) value |= kUploadFlag;
  if (keep_locked) value |= kKeepLockedFlag;
  enqueued_.SetAt(object_id, value);
}

void vaulder_client::unmark_enqueued(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  if (!enqueued_.RemoveKey(object_id)) {
    VAULDER_FATAL_TEXT("vaulder_client::unmark_enqueued", "invalid id");
  }
}

bool vaulder_client::is_enqueued(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  return enqueued_.Find(object_id) != nullptr;
}

bool vaulder_client::is_enqueued_for_upload(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  const uint64_t* mark = enqueued_.Find(object_id);
  return mark != nullptr && (*mark & kUploadFlag) != 0;
}

// Not the plain opposite of is_enqueued_for_upload: for an unmarked object both return false.
bool vaulder_client::is_enqueued_for_download(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  const uint64_t* mark = enqueued_.Find(object_id);
  return mark != nullptr && (*mark & kUploadFlag) == 0;
}

// The outputs are written only when a mark exists; on false they keep the caller's values.
bool vaulder_client::get_marked_enqueued(uint64_t object_id, int32_t& request_id, bool& upload,
                                         bool& keep_locked) {
  critical_section_guard lock(&lock_);
  const uint64_t* mark = enqueued_.Find(object_id);
  if (mark == nullptr) return false;
  // Narrowing to 32 bits drops the flags: 0x300000007 gives back 7.
  request_id = static_cast<int32_t>(static_cast<uint32_t>(*mark));
  upload = (*mark & kUploadFlag) != 0;
  keep_locked = (*mark & kKeepLockedFlag) != 0;
  return true;
}

int32_t vaulder_client::get_marked_enqueued_request_id(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  return static_cast<int32_t>(static_cast<uint32_t>(
      required_mark(enqueued_, object_id, "vaulder_client::get_marked_enqueued_request_id")));
}

bool vaulder_client::get_marked_enqueued_keep_locked(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  return (required_mark(enqueued_, object_id, "vaulder_client::get_marked_enqueued_keep_locked") &
          kKeepLockedFlag) != 0;
}

// Starts no upload itself, it only sets the event; without a ready session the call does nothing
// and the caller is not told.
void vaulder_client::kick_uploads() {
  critical_section_guard lock(&lock_);
  if (is_session_ready()) set_background_work_event();
}

bool vaulder_client::verify_upload_chunk_locally(uint64_t object_id, uint32_t version_id,
                                                 uint64_t offset, uint32_t length,
                                                 const uint8_t* bytes, bool& mismatch) {
  critical_section_guard lock(&lock_);
  // Cleared before the session check, so a false return for lack of a session is not read as a
  // mismatch.
  mismatch = false;
  if (!is_session_ready()) return false;
  return database_->verify_local_version_chunk(object_id, version_id, offset, length, bytes,
                                               &mismatch);
}

// Without a ready session it returns false and leaves change as it was.
bool vaulder_client::make_upload_chunk_change(uint64_t object_id, uint32_t version_id,
                                              uint32_t chunk_size, double progress, bool last,
                                              const ClearBuffer& hmac, const ClearBuffer& metadata,
                                              bool keep_locked,
                                              std::unique_ptr<vaulder_object>& change) {
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  return database_->make_upload_version_chunk_change(
      get_crypto_manager(), object_id, version_id, metadata, hmac, static_cast<int32_t>(chunk_size),
      last, progress, keep_locked, change);
}

// Marks go too, so a later unmark_enqueued for an object queued before this call is fatal.
void vaulder_client::clear_transfers() {
  critical_section_guard lock(&lock_);
  // Chains read the database: they go before it does.
  waiting_uploads_.clear();
  active_uploads_.clear();
  current_upload_ = 0;
  // Reset together with the active uploads, so the total does not count memory of uploads that are
  // gone.
  upload_memory_total_ = 0;
  downloads_.clear();
  current_download_ = 0;
  enqueued_.RemoveAll();
  pending_upload_chunk_request_.reset();
  pending_download_chunks_request_.reset();
  pending_upload_chunk_transfer_ = 0;
  pending_download_chunks_transfer_ = 0;
  upload_chunk_hold_ = false;
}
