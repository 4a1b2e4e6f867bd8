// Changes of the office's user data: the logged-in user's own record (36/37, with new office
// data when a security officer changes the policy together with it), its private data
// (39/40), signatures on other users' key sets (41/42), users a security officer creates or
// changes (43/44); the server spreads them as notifications (38, 45).
//
// Members after the request id (and, in responses, success and error text), in this order
// (buffers are embedded ClearBuffers, tag 89):
//   36 msg_cr_modify_user               user owned vaulder_user (tag 2), office data included
//                                       bool, office data embedded vaulder_office_data (tag
//                                       83), office data digest ClearBuffer (empty without)
//   37 msg_sr_modify_user               user timestamp varint64
//   38 msg_sn_modify_user               user owned vaulder_user
//   39 msg_cr_modify_user_private_data  user owned vaulder_user
//   40 msg_sr_modify_user_private_data  private-data timestamp varint32
//   41 msg_cr_set_user_key_signatures   last known user timestamp varint64, signatures
//                                       array of vaulder_user_key_signature (tag 3)
//   42 msg_sr_set_user_key_signatures   signature timestamps array of varint64 (one per
//                                       signature; 0: not applied), users array of
//                                       vaulder_user (one per timestamp 0, in order)
//   43 msg_cr_manage_users              users array of vaulder_user, log object owned
//                                       vaulder_object (tag 15)
//   44 msg_sr_manage_users              error for the user bool, user timestamps array of
//                                       varint64 (one per user), log object id varint64, log
//                                       object timestamp varint64, audit time time
//   45 msg_sn_manage_users              users array of vaulder_user
// Arrays of records never hold a null element: a read that finds one fails.
#ifndef ENGINE_MESSAGES_USER_MESSAGES_H
#define ENGINE_MESSAGES_USER_MESSAGES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/messages/msg.h"
#include "engine/messages/user_record_message.h"
#include "engine/records/object.h"
#include "engine/records/office_data.h"
#include "engine/records/user.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"

class msg_cr_modify_user : public vaulder::message_of_type<36> {
 public:
  std::unique_ptr<vaulder_user> user;
  bool office_data_included = false;
  vaulder_office_data office_data;  // default unless office_data_included
  ClearBuffer office_data_digest;   // empty unless office_data_included

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_modify_user : public vaulder::user_timestamp_answer<37> {};

class msg_sn_modify_user : public vaulder::user_record_message<38> {};

class msg_cr_modify_user_private_data : public vaulder::user_record_message<39> {};

class msg_sr_modify_user_private_data : public vaulder::message_of_type<40, vaulder::msg_response> {
 public:
  int32_t private_data_timestamp = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_set_user_key_signatures : public vaulder::message_of_type<41> {
 public:
  int64_t last_known_user_timestamp = 0;
  std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_set_user_key_signatures : public vaulder::message_of_type<42, vaulder::msg_response> {
 public:
  // True unless a successful answer's arrays do not fit `request`: one timestamp per
  // signature and one user per timestamp 0. The handler indexes both arrays by the request,
  // so a mismatch is an invalid answer from the server. A failed answer is not looked at.
  [[nodiscard]] bool fits(const msg_cr_set_user_key_signatures& request) const;

  std::vector<int64_t> signature_timestamps;
  std::vector<std::unique_ptr<vaulder_user>> users;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_manage_users : public vaulder::message_of_type<43> {
 public:
  std::vector<std::unique_ptr<vaulder_user>> users;
  std::unique_ptr<vaulder_object> log_object;  // never null once read

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_manage_users : public vaulder::message_of_type<44, vaulder::msg_response> {
 public:
  // True unless a successful answer carries another number of user timestamps than
  // `request_user_count`. A failed answer is not looked at.
  [[nodiscard]] bool fits(size_t request_user_count) const;

  bool error_for_the_user = false;
  std::vector<int64_t> user_timestamps;
  uint64_t log_object_id = 0;
  int64_t log_object_timestamp = 0;
  int64_t audit_time = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_sn_manage_users : public vaulder::message_of_type<45> {
 public:
  std::vector<std::unique_ptr<vaulder_user>> users;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

#endif  // ENGINE_MESSAGES_USER_MESSAGES_H
