// The office's shared settings: its share groups (46/47) and its signed office data (84/85),
// each replacing the copy whose digest the request names; the server spreads them as
// notifications (48, 86), which the client stores after their signatures verify.
//
// Members after the request id (and, in responses, success and error text), in this order
// (buffers are embedded ClearBuffers, tag 89):
//   46 msg_cr_set_share_groups  share groups embedded vaulder_share_groups (tag 9), share
//                               groups digest ClearBuffer (of the copy replaced)
//   47 msg_sr_set_share_groups  nothing more
//   48 msg_sn_set_share_groups  share groups embedded vaulder_share_groups
//   84 msg_cr_set_office_data   office data embedded vaulder_office_data (tag 83), office data
//                               digest ClearBuffer (of the copy replaced)
//   85 msg_sr_set_office_data   nothing more
//   86 msg_sn_set_office_data   office data embedded vaulder_office_data
#ifndef ENGINE_MESSAGES_OFFICE_MESSAGES_H
#define ENGINE_MESSAGES_OFFICE_MESSAGES_H

#include <cstdint>

#include "engine/messages/msg.h"
#include "engine/records/office_data.h"
#include "engine/records/share_groups.h"
#include "engine/secure/clear_buffer.h"

class msg_cr_set_share_groups : public vaulder::message_of_type<46> {
 public:
  vaulder_share_groups share_groups;
  ClearBuffer share_groups_digest;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_set_share_groups : public vaulder::message_of_type<47, vaulder::msg_response> {};

class msg_sn_set_share_groups : public vaulder::message_of_type<48> {
 public:
  vaulder_share_groups share_groups;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_cr_set_office_data : public vaulder::message_of_type<84> {
 public:
  vaulder_office_data office_data;
  ClearBuffer office_data_digest;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_set_office_data : public vaulder::message_of_type<85, vaulder::msg_response> {};

class msg_sn_set_office_data : public vaulder::message_of_type<86> {
 public:
  vaulder_office_data office_data;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

#endif  // ENGINE_MESSAGES_OFFICE_MESSAGES_H
