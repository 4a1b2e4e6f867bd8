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
#include "engine/records/object.h"
#include "engine/records/object_private_data.h"

namespace vaulder {

// The members of a create or modify request (57, 60): index-aligned arrays, one position per
// object. A request the client builds keeps the three arrays of one length. `Failure` is the
// log line of a read that finds a null object.
template <uint32_t Type, const char* Failure>
class object_records_request : public message_of_type<Type> {
 public:
  std::vector<std::unique_ptr<vaulder_object>> objects;
  std::vector<bool> flags;
  // Null where the object gets no private data.
  std::vector<std::unique_ptr<vaulder_object_private_data>> private_data;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override {
    this->bufferize_filled(serializer, objects, Failure);
    serializer.bufferize(flags);
    serializer.bufferize(private_data);
  }
};

// The members of a notification that another user created or changed objects (59, 62).
template <uint32_t Type, const char* Failure>
class object_records_notification : public message_of_type<Type> {
 public:
  std::string user_name;
  std::vector<std::unique_ptr<vaulder_object>> objects;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override {
    serializer.bufferize(user_name);
    this->bufferize_filled(serializer, objects, Failure);
  }
};

// The stamps that the answers of a create or modify request (58, 61) share, in this order.
class object_stamps_answer : public msg_response {
 public:
  std::vector<int64_t> object_timestamps;        // one per object of the request
  std::vector<int64_t> private_data_timestamps;  // one per private-data position
  std::vector<uint64_t> removed_object_ids;
  int64_t private_data_timestamp = 0;
  int64_t audit_time = 0;

 protected:
  void bufferize_stamps(vaulder_serializer& serializer);
  // True when the two per-position arrays have `objects` and `private_data` positions.
  [[nodiscard]] bool stamps_fit(size_t objects, size_t private_data) const;
};

inline constexpr char kCreateObjectsFailure[] = "msg_cr_create_objects::bufferize: invalid objects";
inline constexpr char kCreatedObjectsFailure[] =
    "msg_sn_create_objects::bufferize: invalid objects";
inline constexpr char kModifyObjectsFailure[] = "msg_cr_modify_objects::bufferize: invalid objects";
inline constexpr char kModifiedObjectsFailure[] =
    "msg_sn_modify_objects::bufferize: invalid objects";

}  // namespace vaulder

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

class msg_cr_create_objects
    : public vaulder::object_records_request<57, vaulder::kCreateObjectsFailure> {};

class msg_sr_create_objects : public vaulder::message_of_type<58, vaulder::object_stamps_answer> {
 public:
  // True unless a successful answer's arrays do not fit `request`: one object id and one
  // object timestamp per object, one private-data timestamp per private-data position. The
  // handler stamps the request's records by position. A failed answer is not looked at.
  [[nodiscard]] bool fits(const msg_cr_create_objects& request) const;

  std::vector<uint64_t> object_ids;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_sn_create_objects
    : public vaulder::object_records_notification<59, vaulder::kCreatedObjectsFailure> {};

class msg_cr_modify_objects
    : public vaulder::object_records_request<60, vaulder::kModifyObjectsFailure> {};

class msg_sr_modify_objects : public vaulder::message_of_type<61, vaulder::object_stamps_answer> {
 public:
  // True unless a successful answer's arrays do not fit `request`: one object timestamp per
  // object, one private-data timestamp per private-data position. A failed answer is not
  // looked at.
  [[nodiscard]] bool fits(const msg_cr_modify_objects& request) const;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override { bufferize_stamps(serializer); }
};

class msg_sn_modify_objects
    : public vaulder::object_records_notification<62, vaulder::kModifiedObjectsFailure> {};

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
