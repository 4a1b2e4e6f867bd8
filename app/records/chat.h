// VaulderChat: one chat item, the object the chat requests and notifications carry, encrypted
// end to end under the chat's key by the engine.
//
// Serialized form (class tag 0x10012, version 2 only): sender (string), text (string),
// state (u32).
//
// States: 1 a chat line, or with an empty text the end of typing; 2 the sender is typing
// (empty text). The destructor wipes the text: it is the users' conversation.
#ifndef APP_RECORDS_CHAT_H
#define APP_RECORDS_CHAT_H

#include <cstdint>
#include <string>
#include <utility>

#include "engine/serialization/serialized_class.h"

class VaulderChat : public vaulder::serialized_class<VaulderChat, 0x10012, 2, 2> {
 public:
  static constexpr uint32_t kStateLine = 1;
  static constexpr uint32_t kStateTyping = 2;

  VaulderChat() = default;
  VaulderChat(std::string sender, std::string text, uint32_t state)
      : Sender(std::move(sender)), Text(std::move(text)), State(state) {}
  VaulderChat(const VaulderChat&) = default;
  VaulderChat& operator=(const VaulderChat&) = default;
  ~VaulderChat() override;

  void bufferize(vaulder_serializer& serializer) override;

  std::string Sender;
  std::string Text;
  uint32_t State = 0;
};

#endif  // APP_RECORDS_CHAT_H
