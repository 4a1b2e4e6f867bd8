// The transport connection's send operation, as the messages see it.
#ifndef ENGINE_MESSAGES_MESSAGE_SENDER_H
#define ENGINE_MESSAGES_MESSAGE_SENDER_H

#include <cstdint>

namespace vaulder {

// Implemented by the transport connection: copies the `count` bytes of one message (never 0)
// into one new item at the tail of its send queue and wakes its sender, so that the caller
// may wipe and free the bytes as soon as the call returns. False, after the transport's log
// line, when it refuses the message (one larger than the protocol carries).
class message_sender {
 public:
  [[nodiscard]] virtual bool send(const uint8_t* bytes, uint32_t count) = 0;

 protected:
  ~message_sender() = default;
};

}  // namespace vaulder

#endif  // ENGINE_MESSAGES_MESSAGE_SENDER_H
