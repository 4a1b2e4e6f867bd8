// Creating, changing and deleting objects (documents, messages, backup jobs) and storing the
// logged-in user's private data about objects (55 to 65). The arrays of a create or modify
// request are index-aligned: position i of each belongs to the same object, and so are the
// per-object arrays of the response.
//
// Members after the request id (and, in responses, success and error text), in this order:
//   55 msg_cr_set_object_private_data  private data array of vaulder_object_private_data (17)
//   56 msg_sr_set_object_private_data  private-data timestamps array of varint64 (one per
//                                      record of the request)
//   57 msg_cr_create_objects           objects array of vaulder_object (tag 15), flags array
//                                      of bool, private data array of
//                                      vaulder_object_private_data (null where none)
//   58 msg_sr_create_objects           object ids, object timestamps, private-data
//                                      timestamps, removed object ids (arrays of varint64),
//                                      private-data timestamp varint64, audit time time
//   59 msg_sn_create_objects           user name string, objects array of vaulder_object
//   60 msg_cr_modify_objects           as 57
//   61 msg_sr_modify_objects           object timestamps, private-data timestamps, removed
//                                      object ids (arrays of varint64), private-data
//                                      timestamp varint64, audit time time
//   62 msg_sn_modify_objects           user name string, objects array of vaulder_object
//   63 msg_cr_delete_objects           object ids array of varint64
//   64 msg_sr_delete_objects           object timestamp varint64
//   65 msg_sn_delete_objects           user name string, object ids array of varint64,
//                                      object timestamp varint64
// Arrays of objects never hold a null element (a read that finds one fails); only the
// private-data arrays of 57 and 60 have null positions.
#ifndef ENGINE_MESSAGES_OBJECT_MESSAGES_H
#define ENGINE_MESSAGES_OBJECT_MESSAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/messages/msg.h"
#include "engine/records/object_private_data.h"

class msg_cr_set_object_private_data : public vaulder::message_of_type<55> {
 public:
  std::vector<std::unique_ptr<vaulder_object_private_data>> private_data;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_set_object_private_data : public vaulder::message_of_type<56, vaulder::msg_response> {
 public:
  // True unless a successful answer carries another number of timestamps than `request` has
  // records; the handler stamps the records by position. A failed answer is not looked at.
  [[nodiscard]] bool fits(const msg_cr_set_object_private_data& request) const;

  std::vector<int64_t> private_data_timestamps;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_delete_objects : public vaulder::message_of_type<63> {
 public:
  std::vector<uint64_t> object_ids;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_delete_objects : public vaulder::message_of_type<64, vaulder::msg_response> {
 public:
  int64_t object_timestamp = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_sn_delete_objects : public vaulder::message_of_type<65> {
 public:
  std::string user_name;
  std::vector<uint64_t> object_ids;
  int64_t object_timestamp = 0;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

#endif  // ENGINE_MESSAGES_OBJECT_MESSAGES_H
