/*
 * Replaces the sink's metadata block with the bytes handed down.
 */
#include "engine/streams/output_stream.h"

void OutputStream::SetMetadata(const uint8_t* bytes, uint32_t length) {
  metadata_.Set(bytes, length);
}
