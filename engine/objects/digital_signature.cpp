/*
 * Resets a signature record, renders its time and defines its stored form; none of this needs a
 * key.
 */
#include "engine/objects/digital_signature.h"

#include "engine/base/date_time_format.h"
#include "engine/serialization/serializer.h"

void vaulder_digital_signature::clear() {
  // Assignment from a fresh record wipes both buffers (ClearBuffer wipes before release).
  *this = vaulder_digital_signature();
}

std::string vaulder_digital_signature::get_time_text() const {
  return vaulder::DateTimeFormat(time_);
}

// One walk serves reading and writing, so the order of these calls is the format: moving one makes
// stored records unreadable.
void vaulder_digital_signature::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(set_);
  serializer.bufferize(signer_name_);
  serializer.bufferize(signer_office_name_);
  serializer.bufferize(key_index_);
  serializer.bufferize(kind_);
  serializer.bufferize_time(time_);
  serializer.bufferize(signature_);
  serializer.bufferize(cache_key_index_);
  serializer.bufferize(cache_value_);
}
