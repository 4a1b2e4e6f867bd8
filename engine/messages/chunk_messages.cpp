#include "engine/messages/chunk_messages.h"

#include "engine/serialization/serializer.h"

namespace {

// A message's block of chunk bytes: written from `borrowed` when the message was read in place,
// else from `held`; read in place (into `borrowed`) when the serializer reads the received
// bytes themselves, else into `held`.
void bufferize_chunk_bytes(vaulder_serializer& serializer, ClearBuffer& held,
                           const uint8_t*& borrowed, uint32_t& borrowed_size) {
  if (serializer.is_storing() && borrowed != nullptr) {
    // A received message written again (tests compare it with the bytes it came from).
    ClearBuffer copy;
    copy.Set(borrowed, borrowed_size);
    serializer.bufferize(copy);
    return;
  }
  if (serializer.is_storing()) {
    serializer.bufferize(held);
    return;
  }
  borrowed = nullptr;
  borrowed_size = 0;
  if (!serializer.buffer().reads_in_place()) {
    serializer.bufferize(held);
    return;
  }
  held.Clear();
  const uint8_t* bytes = ClearBuffer::ReadInPlace(serializer, &borrowed_size);
  // An empty block may have no address; it is then held (empty) like any other.
  if (borrowed_size != 0) borrowed = bytes;
}

}  // namespace

void msg_cr_upload_object_version_chunk::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(object);
  bufferize_chunk_bytes(serializer, chunk, borrowed_, borrowed_size_);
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
  bufferize_chunk_bytes(serializer, chunk_data, borrowed_, borrowed_size_);
}
