#include "engine/messages/chunk_messages.h"

#include "engine/serialization/serializer.h"

void msg_cr_upload_object_version_chunk::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(object);
  serializer.bufferize(chunk);
}

void msg_sr_upload_object_version_chunk::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(object_timestamp);
  serializer.bufferize_time(audit_time);
}

uint64_t msg_cr_download_object_version_chunks::get_requested_size() const {
  uint64_t total = 0;
  for (const uint32_t length : lengths) total += length;
  return total;
}

void msg_cr_download_object_version_chunks::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(object_id);
  serializer.bufferize(version_ids);
  serializer.bufferize(offsets);
  serializer.bufferize(lengths);
}

bool msg_sr_download_object_version_chunks::fits(
    const msg_cr_download_object_version_chunks& request) const {
  return !success || chunk_size() == request.get_requested_size();
}

void msg_sr_download_object_version_chunks::bufferize_answer(vaulder_serializer& serializer) {
  if (serializer.is_storing() && borrowed_ != nullptr) {
    // A received answer written again (tests compare it with the bytes it came from).
    ClearBuffer copy;
    copy.Set(borrowed_, borrowed_size_);
    serializer.bufferize(copy);
    return;
  }
  if (serializer.is_storing()) {
    serializer.bufferize(chunk_data);
    return;
  }
  borrowed_ = nullptr;
  borrowed_size_ = 0;
  if (!serializer.buffer().reads_in_place()) {
    serializer.bufferize(chunk_data);
    return;
  }
  chunk_data.Clear();
  const uint8_t* bytes = ClearBuffer::ReadInPlace(serializer, &borrowed_size_);
  // An empty block may have no address; it is then held (empty) like any other.
  if (borrowed_size_ != 0) borrowed_ = bytes;
}
