/*
 * Lists the members of the user messages for the serializer in wire order, one list for both
 * reading and writing. Two responses carry arrays whose lengths depend on the request, which the
 * serializer cannot know; their fits methods compare the two. The bufferize methods do not call
 * fits, so whoever receives such an answer has to call it before indexing the arrays.
 */
#include "engine/messages/user_messages.h"

#include <algorithm>

#include "engine/serialization/serializer.h"

void msg_cr_modify_user::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(user);
  serializer.bufferize(office_data_included);
  serializer.bufferize(office_data);
  serializer.bufferize(office_data_digest);
}

void msg_sr_modify_user_private_data::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(private_data_timestamp);
}

void msg_cr_set_user_key_signatures::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(last_known_user_timestamp);
  bufferize_filled(serializer, signatures,
                   "msg_cr_set_user_key_signatures::bufferize: invalid signatures");
}

bool msg_sr_set_user_key_signatures::fits(const msg_cr_set_user_key_signatures& request) const {
  // True here says nothing about the arrays, so a caller still has to test success before using
  // them.
  if (!success) return true;
  if (signature_timestamps.size() != request.signatures.size()) return false;
  // A timestamp of 0 marks a signature that was not applied: 2001, 0, 2003 gives one, so exactly
  // one user must come along.
  const auto refused = std::count(signature_timestamps.begin(), signature_timestamps.end(), 0);
  return users.size() == static_cast<size_t>(refused);
}

void msg_sr_set_user_key_signatures::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(signature_timestamps);
  bufferize_filled(serializer, users, "msg_sr_set_user_key_signatures::bufferize: invalid users");
}

void msg_cr_manage_users::bufferize_members(vaulder_serializer& serializer) {
  bufferize_filled(serializer, users, "msg_cr_manage_users::bufferize: invalid users");
  serializer.bufferize(log_object);
}

bool msg_sr_manage_users::fits(size_t request_user_count) const {
  return !success || user_timestamps.size() == request_user_count;
}

void msg_sr_manage_users::bufferize_answer(vaulder_serializer& serializer) {
  serializer.bufferize(error_for_the_user);
  serializer.bufferize(user_timestamps);
  serializer.bufferize(log_object_id);
  serializer.bufferize(log_object_timestamp);
  // Times have their own encoding, unlike the int64 timestamp above, so plain bufferize would
  // change the bytes.
  serializer.bufferize_time(audit_time);
}

void msg_sn_manage_users::bufferize_members(vaulder_serializer& serializer) {
  bufferize_filled(serializer, users, "msg_sn_manage_users::bufferize: invalid users");
}
