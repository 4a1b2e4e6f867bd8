#include "engine/records/record_classes.h"

#include "engine/records/global_values.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/records/user_key_signature.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

void register_record_classes() {
  vaulder_engine_serializer::register_class<vaulder_global_values>();
  vaulder_engine_serializer::register_class<vaulder_user>();
  vaulder_engine_serializer::register_class<vaulder_user_key_signature>();
  vaulder_engine_serializer::register_class<vaulder_user_activity>();
}

}  // namespace vaulder
