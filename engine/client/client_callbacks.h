// The user interface's side of the engine client: the twenty callbacks it registers and the
// event poster it registers as callback 18. A header of its own so that the application
// fills the table without the engine client's header (only its engine port includes that).
// The function types are those of vaulder_object's class-tag callbacks and of the
// serializer's object builder, spelled out so that nothing here needs their headers.
#ifndef ENGINE_CLIENT_CLIENT_CALLBACKS_H
#define ENGINE_CLIENT_CLIENT_CALLBACKS_H

#include <cstdint>
#include <memory>
#include <string>

class ClearBuffer;
class vaulder_object_unique_id;
class vaulder_serialized_object;
namespace platform {
class MessageTarget;
}
namespace vaulder {
struct streaming_settings;
}

using vaulder_object_builder = std::unique_ptr<vaulder_serialized_object> (*)(uint32_t class_tag);

// The twenty entries the user interface registers, in this order. Class-tag callbacks answer
// the class tag of the user interface's object; default-object callbacks answer a new object
// owned by the caller (null when none could be made).
struct vaulder_client_callbacks {
  using object_ptr = std::unique_ptr<vaulder_serialized_object>;

  vaulder_object_builder object_builder = nullptr;             // 1
  uint32_t (*header_object_class)(uint32_t type) = nullptr;    // 2
  uint32_t (*metadata_object_class)(uint32_t type) = nullptr;  // 3
  // 4: also given the version's kind, which a user interface whose class depends on the
  // object type alone ignores.
  uint32_t (*version_metadata_object_class)(uint32_t type, uint32_t kind) = nullptr;
  uint32_t (*private_data_object_class)(uint32_t type) = nullptr;                     // 5
  uint32_t (*user_options_class)() = nullptr;                                         // 6
  uint32_t (*office_options_class)() = nullptr;                                       // 7
  uint32_t (*persistent_state_object_class)(int32_t kind) = nullptr;                  // 8
  uint32_t (*chat_class)() = nullptr;                                                 // 9
  object_ptr (*private_data_default_object)(int32_t object_type) = nullptr;           // 10
  object_ptr (*default_user_options)() = nullptr;                                     // 11
  object_ptr (*default_office_options)() = nullptr;                                   // 12
  object_ptr (*persistent_state_default_object)(int32_t kind) = nullptr;              // 13
  int32_t (*key_expiry_months)(vaulder_serialized_object& office_options) = nullptr;  // 14
  // 15: the unique id of an object of that type from its decrypted header (a null id for
  // types that are never unique by name).
  void (*unique_id)(uint32_t object_type, const vaulder_serialized_object& header,
                    vaulder_object_unique_id& out) = nullptr;
  // 16: user name, time, log text; out object type, header, metadata, unique id; the share
  // list to fill.
  void (*user_manager_log)(const std::string& user_name, int64_t time, const std::string& text,
                           int32_t& object_type, object_ptr& header, object_ptr& metadata,
                           ClearBuffer& unique_id, vaulder_serialized_object& share_list) = nullptr;
  // 17: the nine values from the user options object.
  void (*streaming_settings)(vaulder_serialized_object& user_options,
                             vaulder::streaming_settings& out) = nullptr;
  // 18: event code, the context (19), parameter, data id. May block while the target's queue
  // is full.
  void (*event_poster)(int32_t code, platform::MessageTarget* context, int32_t parameter,
                       int32_t data_id) = nullptr;
  platform::MessageTarget* context = nullptr;  // 19, the one entry that may be absent
  // 20: the session ends; `unexpected` when nobody asked for it.
  void (*store_all_states)(bool unexpected) = nullptr;
};

// Callback 18 for the user interface: posts 3025 + code through the throttled post.
void vaulder_client_post_event(int32_t code, platform::MessageTarget* target, int32_t parameter,
                               int32_t data_id);

#endif  // ENGINE_CLIENT_CLIENT_CALLBACKS_H
