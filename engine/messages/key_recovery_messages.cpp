/*
 * Passes the members of messages 91 and 92 through the serializer, with the same calls for reading
 * and writing, so their order is the wire order.
 */
#include "engine/messages/key_recovery_messages.h"

#include "engine/base/fatal_error.h"
#include "engine/serialization/serializer.h"

void msg_cr_get_user_key_recovery_material::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(user_name);
  serializer.bufferize(user_timestamp);
}

void msg_sr_get_user_key_recovery_material::bufferize_answer(vaulder_serializer& serializer) {
  // When writing, the flag and the pointer must agree, since the reader decides from success alone
  // whether a user follows.
  if (serializer.is_storing() && success != (user != nullptr)) {
    VAULDER_FATAL("msg_sr_get_user_key_recovery_material::bufferize");
  }
  // Clears a user left from earlier, so reading a failed answer ends with null.
  if (!serializer.is_storing()) user.reset();
  if (success) serializer.bufferize(user);
}
