// msg: the base of every wire message. A message is a serializable object whose class tag
// is its message type; it travels as exactly one envelope of the serialization format.
//
// Members of every message, in this order:
//   request id    varint32 (signed; -1 in a new message, so FF FF FF FF 0F)
// then, in a response (msg_sr_):
//   success       bool
//   error text    string (empty on success)
// then the class's own members. Every message class reads and writes version 2 only.
//
// A message owns every object its members point to. Messages take no locks.
#ifndef ENGINE_MESSAGES_MSG_H
#define ENGINE_MESSAGES_MSG_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/messages/message_sender.h"
#include "engine/serialization/serialization_exception.h"
#include "engine/serialization/serialized_object.h"
#include "engine/serialization/serializer.h"

class msg : public vaulder_serialized_object {
 public:
  static constexpr uint32_t kMinimumVersion = 2;
  static constexpr uint32_t kVersion = 2;

  uint32_t get_minimum_version() const final { return kMinimumVersion; }
  uint32_t get_current_version() const final { return kVersion; }
  // The request id, then the class's members.
  void bufferize(vaulder_serializer& serializer) final;

  // Serializes the message into a private buffer, hands the bytes to `connection` and wipes
  // them; answers whether the connection took them. A message that cannot be serialized is a
  // broken invariant.
  [[nodiscard]] bool send(vaulder::message_sender& connection);
  // Reads one envelope of any engine class where the bytes lie: true with the object in
  // `out`, or false after the line "msg::recv: corrupt data". The object need not be a
  // message: the caller dispatches on its class tag. A download-chunks answer refers to
  // `bytes` for its chunks, so the caller keeps them while it handles the object.
  [[nodiscard]] static bool recv(const uint8_t* bytes, uint32_t length,
                                 std::unique_ptr<vaulder_serialized_object>& out);

  int32_t request_id = -1;

 protected:
  virtual void bufferize_members(vaulder_serializer& serializer) = 0;
  // An array of owned records of which no element is ever empty. The handlers use every
  // element, so a read that finds a null position fails the message with `failure`.
  template <class T>
  static void bufferize_filled(vaulder_serializer& serializer,
                               std::vector<std::unique_ptr<T>>& array, const char* failure) {
    serializer.bufferize(array);
    if (serializer.is_storing()) return;
    for (const auto& element : array) {
      if (element == nullptr) vaulder::throw_serialization_failure(failure);
    }
  }
};

namespace vaulder {

// The base of every response (msg_sr_): success and error text follow the request id, then
// the class's answer. A failed response still carries every member of the answer, with
// default values, unless its class says otherwise.
class msg_response : public msg {
 public:
  bool success = false;
  std::string error_text;

 protected:
  void bufferize_members(vaulder_serializer& serializer) final;
  // The members after the error text; none unless the class has some.
  virtual void bufferize_answer(vaulder_serializer& serializer) { (void)serializer; }
};

// Gives a message class its type, which is its class tag.
template <uint32_t Type, class Base = msg>
class message_of_type : public Base {
 public:
  static constexpr uint32_t kType = Type;
  static constexpr uint32_t kClassTag = Type;
  uint32_t get_class_tag() const override { return Type; }
};

}  // namespace vaulder

#endif  // ENGINE_MESSAGES_MSG_H
