// The catalogue of all 65 message types: type (= class tag), class name, kind, and for a
// response the request it answers (its own type minus one). One table; each message class
// joins it by filling the registration entry of its row, which also registers the class
// with the engine's object builder.
#ifndef ENGINE_MESSAGES_MESSAGE_CATALOGUE_H
#define ENGINE_MESSAGES_MESSAGE_CATALOGUE_H

#include <cstdint>
#include <span>

namespace vaulder {

enum class message_kind : uint8_t { request, response, notification };

struct message_type {
  uint32_t type;
  const char* class_name;
  message_kind kind;
  uint32_t answers;          // for a response: the request's type; otherwise 0
  void (*register_class)();  // registers the class with the object builder; null until built
};

// Every row, ascending by type.
std::span<const message_type> message_catalogue();
// The row of `type`, or null for a type that is no message.
const message_type* find_message_type(uint32_t type);
// True for the responses and notifications: what the client takes from the server.
[[nodiscard]] bool is_accepted_from_server(uint32_t type);

// Registers every message class the catalogue has a class for.
void register_message_classes();

}  // namespace vaulder

#endif  // ENGINE_MESSAGES_MESSAGE_CATALOGUE_H
