// The three synchronisation phases after authentication, each a request naming what the
// client holds and a response bringing the rest, repeated until the response's complete flag
// is set: users with the office data and share groups (33/34), objects (49/50 for the ids of
// changed objects, 51/52 for the objects themselves), the logged-in user's private data of
// objects (53/54).
//
// Members after the request id (and, in responses, success and error text), in this order
// (buffers are embedded ClearBuffers, tag 89):
//   33 msg_cr_sync_users                 last known user timestamp varint64, private-data
//                                        timestamp varint32, office data digest ClearBuffer,
//                                        share groups digest ClearBuffer
//   34 msg_sr_sync_users                 users complete bool, database out of sync bool,
//                                        office data changed bool, office data embedded
//                                        vaulder_office_data (tag 83), share groups changed
//                                        bool, share groups embedded vaulder_share_groups
//                                        (tag 9), users array of vaulder_user (tag 2), user
//                                        activities array of vaulder_user_activity (tag 4)
//   49 msg_cr_sync_objects               last known object timestamp varint64
//   50 msg_sr_sync_objects               objects complete bool, database out of sync bool,
//                                        changed object ids array of varint64
//   51 msg_cr_get_changed_objects        newest audit numbers array of varint32, one per id
//                                        of the preceding 50, in its order (0: not held)
//   52 msg_sr_get_changed_objects        objects complete bool, objects array of
//                                        vaulder_object (tag 15), removed object ids array of
//                                        varint64, object timestamp varint64
//   53 msg_cr_sync_object_private_data   last known object private-data timestamp varint64
//   54 msg_sr_sync_object_private_data   private data complete bool, database out of sync
//                                        bool, private data array of
//                                        vaulder_object_private_data (tag 17)
// Arrays of records never hold a null element: a read that finds one fails.
#ifndef ENGINE_MESSAGES_SYNC_MESSAGES_H
#define ENGINE_MESSAGES_SYNC_MESSAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/messages/msg.h"
#include "engine/records/object.h"
#include "engine/records/object_private_data.h"
#include "engine/records/office_data.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/secure/clear_buffer.h"

class msg_cr_sync_users : public vaulder::message_of_type<33> {
 public:
  int64_t last_known_user_timestamp = 0;
  int32_t private_data_timestamp = 0;
  ClearBuffer office_data_digest;
  ClearBuffer share_groups_digest;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_sync_users : public vaulder::message_of_type<34, vaulder::msg_response> {
 public:
  bool users_complete = false;
  bool database_out_of_sync = false;
  bool office_data_changed = false;
  vaulder_office_data office_data;  // default unless office_data_changed
  bool share_groups_changed = false;
  vaulder_share_groups share_groups;  // default unless share_groups_changed
  std::vector<std::unique_ptr<vaulder_user>> users;
  std::vector<std::unique_ptr<vaulder_user_activity>> user_activities;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_sync_objects : public vaulder::message_of_type<49> {
 public:
  int64_t last_known_object_timestamp = 0;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_sync_objects : public vaulder::message_of_type<50, vaulder::msg_response> {
 public:
  bool objects_complete = false;
  bool database_out_of_sync = false;
  std::vector<uint64_t> changed_object_ids;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_get_changed_objects : public vaulder::message_of_type<51> {
 public:
  std::vector<int32_t> newest_audit_numbers;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_get_changed_objects : public vaulder::message_of_type<52, vaulder::msg_response> {
 public:
  bool objects_complete = false;
  std::vector<std::unique_ptr<vaulder_object>> objects;
  std::vector<uint64_t> removed_object_ids;
  int64_t object_timestamp = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_sync_object_private_data : public vaulder::message_of_type<53> {
 public:
  int64_t last_known_private_data_timestamp = 0;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_sync_object_private_data : public vaulder::message_of_type<54, vaulder::msg_response> {
 public:
  bool private_data_complete = false;
  bool database_out_of_sync = false;
  std::vector<std::unique_ptr<vaulder_object_private_data>> private_data;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

#endif  // ENGINE_MESSAGES_SYNC_MESSAGES_H
