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

#include "engine/messages/message_sender.h"
#include "engine/serialization/serialized_object.h"

class msg : public vaulder_serialized_object {
 public:
  static constexpr uint32_t kVersion = 2;

  uint32_t get_minimum_version() const final { return kVersion; }
  uint32_t get_current_version() const final { return kVersion; }
  // The request id, then the class's members.
  void bufferize(vaulder_serializer& serializer) final;

  // Serializes the message into a private buffer, hands the bytes to `connection` and wipes
  // them; answers whether the connection took them. A message that cannot be serialized is a
  // broken invariant.
  [[nodiscard]] bool send(vaulder::message_sender& connection);
  // Reads one envelope of any engine class from a private copy of the bytes (wiped after):
  // true with the object in `out`, or false after the line "msg::recv: corrupt data". The
  // object need not be a message: the caller dispatches on its class tag.
  [[nodiscard]] static bool recv(const uint8_t* bytes, uint32_t length,
                                 std::unique_ptr<vaulder_serialized_object>& out);

  int32_t request_id = -1;

 protected:
  virtual void bufferize_members(vaulder_serializer& serializer) = 0;
  // The two members every response carries after the request id.
  static void bufferize_response(vaulder_serializer& serializer, bool& success,
                                 std::string& error_text);
};

#endif  // ENGINE_MESSAGES_MSG_H
