/*
 * Tells the engine's object builder which record classes it can construct. It holds one function,
 * which makes one register_class call per class; the template argument is all that is passed, so
 * the class itself supplies whatever the registration needs. The headers of the record classes are
 * included here, so callers of register_record_classes need none of them.
 */
#include "engine/records/record_classes.h"

#include "engine/records/cached_reconstructed_version.h"
#include "engine/records/chat_session.h"
#include "engine/records/deleted_object.h"
#include "engine/records/global_values.h"
#include "engine/records/object.h"
#include "engine/records/object_audit.h"
#include "engine/records/object_key.h"
#include "engine/records/object_private_data.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version.h"
#include "engine/records/office_data.h"
#include "engine/records/persistent_state.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/records/user_key_signature.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

// A record class added to the data model needs its own line here and its header above. The lines
// are grouped by subject and do not follow the class tags: vaulder_object, tag 15, stands before
// vaulder_cached_reconstructed_version, tag 14. Parts of a record, such as a share list entry or
// an object key, are registered as classes of their own beside the records.
void register_record_classes() {
  vaulder_engine_serializer::register_class<vaulder_global_values>();
  vaulder_engine_serializer::register_class<vaulder_user>();
  vaulder_engine_serializer::register_class<vaulder_user_key_signature>();
  vaulder_engine_serializer::register_class<vaulder_user_activity>();
  vaulder_engine_serializer::register_class<vaulder_object_share_list_entry>();
  vaulder_engine_serializer::register_class<vaulder_object_share_list>();
  vaulder_engine_serializer::register_class<vaulder_object_share_list_change>();
  vaulder_engine_serializer::register_class<vaulder_share_group>();
  vaulder_engine_serializer::register_class<vaulder_share_groups>();
  vaulder_engine_serializer::register_class<vaulder_object_audit>();
  vaulder_engine_serializer::register_class<vaulder_object_key>();
  vaulder_engine_serializer::register_class<vaulder_object_unique_id>();
  vaulder_engine_serializer::register_class<vaulder_object_version>();
  vaulder_engine_serializer::register_class<vaulder_object>();
  vaulder_engine_serializer::register_class<vaulder_cached_reconstructed_version>();
  vaulder_engine_serializer::register_class<vaulder_deleted_object>();
  vaulder_engine_serializer::register_class<vaulder_object_private_data>();
  vaulder_engine_serializer::register_class<vaulder_persistent_state>();
  vaulder_engine_serializer::register_class<vaulder_chat_session>();
  vaulder_engine_serializer::register_class<vaulder_office_data>();
}

}  // namespace vaulder
