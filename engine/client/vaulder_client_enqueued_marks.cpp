// vaulder_client: the enqueued marks. An object has at most one version transfer (upload or
// download) queued or running; its mark holds the transfer's request id in the low 32 bits and
// the flags in the high 32 (bit 0 upload, bit 1 keep the object locked after the upload).
// Version changes, desynchronisation and reconstruction refuse a marked object. All under the
// client lock; the marks are cleared when a session starts or ends.
#include "engine/base/fatal_error.h"
#include "engine/client/vaulder_client.h"

namespace {

constexpr uint64_t kUploadFlag = uint64_t{1} << 32;
constexpr uint64_t kKeepLockedFlag = uint64_t{2} << 32;

}  // namespace

void vaulder_client::mark_enqueued(uint64_t object_id, int32_t request_id, bool upload,
                                   bool keep_locked) {
  critical_section_guard lock(&lock_);
  if (enqueued_marks_.Find(object_id) != nullptr) {
    VAULDER_FATAL_TEXT("vaulder_client::mark_enqueued", "duplicate id");
  }
  uint64_t mark = static_cast<uint32_t>(request_id);
  if (upload) mark |= kUploadFlag;
  if (keep_locked) mark |= kKeepLockedFlag;
  enqueued_marks_.SetAt(object_id, mark);
}

void vaulder_client::unmark_enqueued(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  if (!enqueued_marks_.RemoveKey(object_id)) {
    VAULDER_FATAL_TEXT("vaulder_client::unmark_enqueued", "invalid id");
  }
}

bool vaulder_client::is_enqueued(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  return enqueued_marks_.Find(object_id) != nullptr;
}

bool vaulder_client::is_enqueued_for_upload(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  const uint64_t* mark = enqueued_marks_.Find(object_id);
  return mark != nullptr && (*mark & kUploadFlag) != 0;
}

bool vaulder_client::is_enqueued_for_download(uint64_t object_id) {
  critical_section_guard lock(&lock_);
  const uint64_t* mark = enqueued_marks_.Find(object_id);
  return mark != nullptr && (*mark & kUploadFlag) == 0;
}

bool vaulder_client::get_marked_enqueued(uint64_t object_id, int32_t& request_id, bool& upload,
                                         bool& keep_locked) {
  critical_section_guard lock(&lock_);
  const uint64_t* mark = enqueued_marks_.Find(object_id);
  if (mark == nullptr) return false;
  request_id = static_cast<int32_t>(static_cast<uint32_t>(*mark));
  upload = (*mark & kUploadFlag) != 0;
  keep_locked = (*mark & kKeepLockedFlag) != 0;
  return true;
}

int32_t vaulder_client::get_marked_enqueued_request_id(uint64_t object_id) {
  int32_t request_id = 0;
  bool upload = false;
  bool keep_locked = false;
  if (!get_marked_enqueued(object_id, request_id, upload, keep_locked)) {
    VAULDER_FATAL_TEXT("vaulder_client::get_marked_enqueued_request_id", "invalid id");
  }
  return request_id;
}

bool vaulder_client::get_marked_enqueued_keep_locked(uint64_t object_id) {
  int32_t request_id = 0;
  bool upload = false;
  bool keep_locked = false;
  if (!get_marked_enqueued(object_id, request_id, upload, keep_locked)) {
    VAULDER_FATAL_TEXT("vaulder_client::get_marked_enqueued_keep_locked", "invalid id");
  }
  return keep_locked;
}
