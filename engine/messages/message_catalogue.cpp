/*
 * Keeps one constant table of message types, sorted by type, and answers from it what a type is
 * and whether the client takes it from the server. A lookup is a binary search, and the acceptance
 * check builds on it, so a type without a row is refused. Registration walks the same table and
 * calls the function pointer in each row, which is how the classes reach the object builder. The
 * table is fixed at compile time, so lookups work whether or not registration has run.
 */
#include "engine/messages/message_catalogue.h"

#include <algorithm>
#include <array>

#include "engine/messages/chat_messages.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/key_recovery_messages.h"
#include "engine/messages/object_messages.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

namespace {

constexpr message_kind kRequest = message_kind::request;
constexpr message_kind kResponse = message_kind::response;
constexpr message_kind kNotification = message_kind::notification;

// For a class T this is the address of register_class<T>, a plain function pointer that fits the
// last column. Naming it in a row only instantiates the function for that class; nothing is
// registered until register_message_classes calls it.
template <class T>
constexpr void (*with_class)() = &vaulder_engine_serializer::register_class<T>;

// Rows must stay strictly ascending by type, because find_message_type searches by halves and
// would miss rows that are out of order. The numbers 70, 71, 83, 89 and 90 have no row. A new type
// goes in at its sorted place and the array size goes up with it: too small a size does not
// compile, while too large a one leaves zeroed rows at the end, with type 0 and a null name. The
// compiler does not check that a row's number is its class's tag; the catalogue test does.
constexpr std::array<message_type, 65> kCatalogue = {{
    {27, "msg_sn_init", kNotification, 0, with_class<msg_sn_init>},
    {28, "msg_cr_login", kRequest, 0, with_class<msg_cr_login>},
    {29, "msg_sr_login", kResponse, 28, with_class<msg_sr_login>},
    {30, "msg_cr_authenticate", kRequest, 0, with_class<msg_cr_authenticate>},
    {31, "msg_sr_authenticate", kResponse, 30, with_class<msg_sr_authenticate>},
    {32, "msg_sn_remote_disconnect", kNotification, 0, with_class<msg_sn_remote_disconnect>},
    {33, "msg_cr_sync_users", kRequest, 0, with_class<msg_cr_sync_users>},
    {34, "msg_sr_sync_users", kResponse, 33, with_class<msg_sr_sync_users>},
    {35, "msg_sn_user_activity", kNotification, 0, with_class<msg_sn_user_activity>},
    {36, "msg_cr_modify_user", kRequest, 0, with_class<msg_cr_modify_user>},
    {37, "msg_sr_modify_user", kResponse, 36, with_class<msg_sr_modify_user>},
    {38, "msg_sn_modify_user", kNotification, 0, with_class<msg_sn_modify_user>},
    {39, "msg_cr_modify_user_private_data", kRequest, 0,
     with_class<msg_cr_modify_user_private_data>},
    {40, "msg_sr_modify_user_private_data", kResponse, 39,
     with_class<msg_sr_modify_user_private_data>},
    {41, "msg_cr_set_user_key_signatures", kRequest, 0, with_class<msg_cr_set_user_key_signatures>},
    {42, "msg_sr_set_user_key_signatures", kResponse, 41,
     with_class<msg_sr_set_user_key_signatures>},
    {43, "msg_cr_manage_users", kRequest, 0, with_class<msg_cr_manage_users>},
    {44, "msg_sr_manage_users", kResponse, 43, with_class<msg_sr_manage_users>},
    {45, "msg_sn_manage_users", kNotification, 0, with_class<msg_sn_manage_users>},
    {46, "msg_cr_set_share_groups", kRequest, 0, with_class<msg_cr_set_share_groups>},
    {47, "msg_sr_set_share_groups", kResponse, 46, with_class<msg_sr_set_share_groups>},
    {48, "msg_sn_set_share_groups", kNotification, 0, with_class<msg_sn_set_share_groups>},
    {49, "msg_cr_sync_objects", kRequest, 0, with_class<msg_cr_sync_objects>},
    {50, "msg_sr_sync_objects", kResponse, 49, with_class<msg_sr_sync_objects>},
    {51, "msg_cr_get_changed_objects", kRequest, 0, with_class<msg_cr_get_changed_objects>},
    {52, "msg_sr_get_changed_objects", kResponse, 51, with_class<msg_sr_get_changed_objects>},
    {53, "msg_cr_sync_object_private_data", kRequest, 0,
     with_class<msg_cr_sync_object_private_data>},
    {54, "msg_sr_sync_object_private_data", kResponse, 53,
     with_class<msg_sr_sync_object_private_data>},
    {55, "msg_cr_set_object_private_data", kRequest, 0, with_class<msg_cr_set_object_private_data>},
    {56, "msg_sr_set_object_private_data", kResponse, 55,
     with_class<msg_sr_set_object_private_data>},
    {57, "msg_cr_create_objects", kRequest, 0, with_class<msg_cr_create_objects>},
    {58, "msg_sr_create_objects", kResponse, 57, with_class<msg_sr_create_objects>},
    {59, "msg_sn_create_objects", kNotification, 0, with_class<msg_sn_create_objects>},
    {60, "msg_cr_modify_objects", kRequest, 0, with_class<msg_cr_modify_objects>},
    {61, "msg_sr_modify_objects", kResponse, 60, with_class<msg_sr_modify_objects>},
    {62, "msg_sn_modify_objects", kNotification, 0, with_class<msg_sn_modify_objects>},
    {63, "msg_cr_delete_objects", kRequest, 0, with_class<msg_cr_delete_objects>},
    {64, "msg_sr_delete_objects", kResponse, 63, with_class<msg_sr_delete_objects>},
    {65, "msg_sn_delete_objects", kNotification, 0, with_class<msg_sn_delete_objects>},
    {66, "msg_cr_upload_object_version_chunk", kRequest, 0,
     with_class<msg_cr_upload_object_version_chunk>},
    {67, "msg_sr_upload_object_version_chunk", kResponse, 66,
     with_class<msg_sr_upload_object_version_chunk>},
    {68, "msg_cr_download_object_version_chunks", kRequest, 0,
     with_class<msg_cr_download_object_version_chunks>},
    {69, "msg_sr_download_object_version_chunks", kResponse, 68,
     with_class<msg_sr_download_object_version_chunks>},
    {72, "msg_cr_open_chat", kRequest, 0, with_class<msg_cr_open_chat>},
    {73, "msg_sr_open_chat", kResponse, 72, with_class<msg_sr_open_chat>},
    {74, "msg_sn_open_chat", kNotification, 0, with_class<msg_sn_open_chat>},
    {75, "msg_cr_chat_message", kRequest, 0, with_class<msg_cr_chat_message>},
    {76, "msg_sr_chat_message", kResponse, 75, with_class<msg_sr_chat_message>},
    {77, "msg_sn_chat_message", kNotification, 0, with_class<msg_sn_chat_message>},
    {78, "msg_cr_leave_chat", kRequest, 0, with_class<msg_cr_leave_chat>},
    {79, "msg_sr_leave_chat", kResponse, 78, with_class<msg_sr_leave_chat>},
    {80, "msg_sn_leave_chat", kNotification, 0, with_class<msg_sn_leave_chat>},
    {81, "msg_cr_change_user_status", kRequest, 0, with_class<msg_cr_change_user_status>},
    {82, "msg_sr_change_user_status", kResponse, 81, with_class<msg_sr_change_user_status>},
    {84, "msg_cr_set_office_data", kRequest, 0, with_class<msg_cr_set_office_data>},
    {85, "msg_sr_set_office_data", kResponse, 84, with_class<msg_sr_set_office_data>},
    {86, "msg_sn_set_office_data", kNotification, 0, with_class<msg_sn_set_office_data>},
    {87, "msg_cr_init", kRequest, 0, with_class<msg_cr_init>},
    {88, "msg_sr_init", kResponse, 87, with_class<msg_sr_init>},
    {91, "msg_cr_get_user_key_recovery_material", kRequest, 0,
     with_class<msg_cr_get_user_key_recovery_material>},
    {92, "msg_sr_get_user_key_recovery_material", kResponse, 91,
     with_class<msg_sr_get_user_key_recovery_material>},
    {93, "msg_cr_disclose_user_key_recovery_material", kRequest, 0,
     with_class<msg_cr_disclose_user_key_recovery_material>},
    {94, "msg_sr_disclose_user_key_recovery_material", kResponse, 93,
     with_class<msg_sr_disclose_user_key_recovery_material>},
    {95, "msg_cr_recover_user_key", kRequest, 0, with_class<msg_cr_recover_user_key>},
    {96, "msg_sr_recover_user_key", kResponse, 95, with_class<msg_sr_recover_user_key>},
}};

}  // namespace

// The span views the static table, so it and the row pointers taken from it stay valid for the
// whole run, and the caller owns nothing.
std::span<const message_type> message_catalogue() { return kCatalogue; }

// Finds the first row whose type is not below the wanted one, then checks that it is an exact
// match. For 28 the search lands on the msg_cr_login row. For 83 it lands on 84, which differs, so
// the result is null. For 97 no row qualifies and the search gives the end. The pointer returned
// is into the static table.
const message_type* find_message_type(uint32_t type) {
  const auto row = std::lower_bound(
      kCatalogue.begin(), kCatalogue.end(), type,
      [](const message_type& entry, uint32_t wanted) { return entry.type < wanted; });
  // The end test must come first: for a type above 96 there is no row to read.
  return row != kCatalogue.end() && row->type == type ? &*row : nullptr;
}

// Refuses by default. 29 (a response) and 27 (a notification) give true, 28 gives false as a
// request, and a number without a row, such as 2 or 70, gives false as well. The null test has to
// come before the kind is read.
bool is_accepted_from_server(uint32_t type) {
  const message_type* row = find_message_type(type);
  return row != nullptr && row->kind != message_kind::request;
}

void register_message_classes() {
  for (const message_type& row : message_catalogue()) {
    // A row may have a null entry, and calling through a null pointer is undefined, so such a row
    // is skipped. It can still be found by type, but its class is not registered from here.
    if (row.register_class != nullptr) row.register_class();
  }
}

}  // namespace vaulder
