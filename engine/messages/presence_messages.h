// Presence: the server's notice of one user's new presence record (35) and the logged-in
// user's change of its own status text (81/82).
//
// Members after the request id (and, in responses, success and error text), in this order:
//   35 msg_sn_user_activity        user activity: owned vaulder_user_activity (tag 4)
//   81 msg_cr_change_user_status   status text string
//   82 msg_sr_change_user_status   nothing more
#ifndef ENGINE_MESSAGES_PRESENCE_MESSAGES_H
#define ENGINE_MESSAGES_PRESENCE_MESSAGES_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/messages/msg.h"
#include "engine/records/user_activity.h"

class msg_sn_user_activity : public vaulder::message_of_type<35> {
 public:
  // Never null once read; a new message holds none until the sender fills it.
  std::unique_ptr<vaulder_user_activity> user_activity;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_cr_change_user_status : public vaulder::message_of_type<81> {
 public:
  std::string status_text;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_change_user_status : public vaulder::message_of_type<82, vaulder::msg_response> {};

#endif  // ENGINE_MESSAGES_PRESENCE_MESSAGES_H
