/*
 * Turns a message into one envelope and back. Sending runs the serializer over the message, which
 * writes the request id and then the class's own members through virtual hooks; receiving builds
 * an object of whatever class the bytes name. The same bufferize functions serve both directions,
 * so the order of their calls is the wire order.
 */
#include "engine/messages/msg.h"

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serializer.h"

void msg::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(request_id);
  bufferize_members(serializer);
}

void vaulder::msg_response::bufferize_members(vaulder_serializer& serializer) {
  serializer.bufferize(success);
  serializer.bufferize(error_text);
  bufferize_answer(serializer);
}

bool msg::send(vaulder::message_sender& connection) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  try {
    serializer.serialize(*this);
  } catch (const vaulder_serialization_exception&) {
    VAULDER_FATAL_TEXT("msg::send", "serialization failed");
  }
  return connection.send(buffer.data(), buffer.used_size());
}

bool msg::recv(const uint8_t* bytes, uint32_t length,
               std::unique_ptr<vaulder_serialized_object>& out) {
  out.reset();
  vaulder_serialization_buffer buffer;
  buffer.read_in_place(bytes, length);
  vaulder_serializer serializer(buffer, &vaulder_engine_serializer::object_builder);
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(out);
  } catch (const vaulder_serialization_exception&) {
    // A failure may come after the object was partly read, so the caller gets null along with
    // false.
    out.reset();
    vaulder::WriteLogLine("msg::recv: corrupt data");
    return false;
  }
  return true;
}
