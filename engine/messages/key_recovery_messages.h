// Key recovery: a coordinator or agent fetches a user's recovery material (91/92), a recovery
// agent discloses a user's account-recovery splits to coordinators (93/94), a coordinator
// stores the recovered user's new keys (95/96).
//
// Members after the request id (and, in responses, success and error text), in this order:
//   91 msg_cr_get_user_key_recovery_material       user name string, user timestamp varint64
//   92 msg_sr_get_user_key_recovery_material       on success only: user owned vaulder_user
//                                                  (tag 2); a failed answer ends after its
//                                                  error text
//   93 msg_cr_disclose_user_key_recovery_material  user owned vaulder_user
//   94 msg_sr_disclose_user_key_recovery_material  user timestamp varint64
//   95 msg_cr_recover_user_key                     user owned vaulder_user
//   96 msg_sr_recover_user_key                     user timestamp varint64
#ifndef ENGINE_MESSAGES_KEY_RECOVERY_MESSAGES_H
#define ENGINE_MESSAGES_KEY_RECOVERY_MESSAGES_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/messages/msg.h"
#include "engine/messages/user_record_message.h"
#include "engine/records/user.h"

class msg_cr_get_user_key_recovery_material : public vaulder::message_of_type<91> {
 public:
  std::string user_name;
  // The server timestamp of the user's record as the client holds it; never 0.
  int64_t user_timestamp = 0;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_get_user_key_recovery_material
    : public vaulder::message_of_type<92, vaulder::msg_response> {
 public:
  // Present exactly when success is true: writing it otherwise is a broken invariant, and a
  // read of a failed answer leaves it null.
  std::unique_ptr<vaulder_user> user;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_disclose_user_key_recovery_material : public vaulder::user_record_message<93> {};
class msg_sr_disclose_user_key_recovery_material : public vaulder::user_timestamp_answer<94> {};
class msg_cr_recover_user_key : public vaulder::user_record_message<95> {};
class msg_sr_recover_user_key : public vaulder::user_timestamp_answer<96> {};

#endif  // ENGINE_MESSAGES_KEY_RECOVERY_MESSAGES_H
