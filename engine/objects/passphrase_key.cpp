/*
 * Holds the operations that need no crypto manager: a record just read can be set yet has no open
 * handle, so the get_key that takes a passphrase must run before the one here, which otherwise
 * stops the program.
 */
#include "engine/objects/passphrase_key.h"

#include "engine/base/fatal_error.h"
#include "engine/serialization/serializer.h"

namespace {
constexpr const char* kGetKey = "vaulder_passphrase_key::get_key";
}  // namespace

void vaulder_passphrase_key::set_key(int32_t iteration_count, const ClearBuffer& salt,
                                     const key_reference& handle) {
  set_ = true;
  iteration_count_ = iteration_count;
  salt_ = salt;
  handle_ = handle;
}

const vaulder_passphrase_key::key_reference& vaulder_passphrase_key::get_key() const {
  if (!set_ || !handle_.is_valid()) VAULDER_FATAL(kGetKey);
  return handle_;
}

void vaulder_passphrase_key::bufferize(vaulder_serializer& serializer) {
  // The same calls serve writing and reading, so their order is the stored layout.
  serializer.bufferize(set_);
  serializer.bufferize(iteration_count_);
  serializer.bufferize(salt_);
  // A read record holds no open key.
  if (!serializer.is_storing()) handle_.reset();
}
