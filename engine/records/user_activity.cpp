/*
 * Copies a presence record and passes its fields to a serializer, for reading and writing alike. A
 * new field belongs in both methods, or clones lose it or it never reaches the stream.
 */
#include "engine/records/user_activity.h"

#include "engine/serialization/serializer.h"

std::unique_ptr<vaulder_user_activity> vaulder_user_activity::clone() const {
  auto copy = std::make_unique<vaulder_user_activity>();
  copy->user_name = user_name;
  copy->status_text = status_text;
  copy->online = online;
  copy->last_activity = last_activity;
  copy->last_login = last_login;
  copy->last_logout = last_logout;
  copy->second_text = second_text;
  copy->number = number;
  return copy;
}

void vaulder_user_activity::bufferize(vaulder_serializer& serializer) {
  // The call order is the stream layout, and it differs from the declaration order.
  serializer.bufferize(user_name);
  serializer.bufferize_time(last_login);
  serializer.bufferize_time(last_activity);
  serializer.bufferize_time(last_logout);
  serializer.bufferize(second_text);
  serializer.bufferize(number);
  serializer.bufferize(status_text);
  serializer.bufferize(online);
}
