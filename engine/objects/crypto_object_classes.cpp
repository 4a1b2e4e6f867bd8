/*
 * Lets a reader that meets a class tag in serialized bytes build the matching key record, so the
 * call belongs before such reads. The half and split classes nested in vaulder_master_keys are
 * entered separately because they travel as tagged objects inside its lists.
 */
#include "engine/objects/crypto_object_classes.h"

#include "engine/objects/digital_signature.h"
#include "engine/objects/hashed_passphrase.h"
#include "engine/objects/key_set.h"
#include "engine/objects/master_keys.h"
#include "engine/objects/passphrase_key.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

void register_crypto_object_classes() {
  vaulder_engine_serializer::register_class<vaulder_hashed_passphrase>();
  vaulder_engine_serializer::register_class<vaulder_passphrase_key>();
  vaulder_engine_serializer::register_class<vaulder_master_keys>();
  vaulder_engine_serializer::register_class<vaulder_master_keys::distributed_other_half>();
  vaulder_engine_serializer::register_class<vaulder_master_keys::split>();
  vaulder_engine_serializer::register_class<vaulder_key_set>();
  vaulder_engine_serializer::register_class<vaulder_digital_signature>();
}

}  // namespace vaulder
