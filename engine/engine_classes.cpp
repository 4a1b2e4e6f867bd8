// The registration of every serializable engine class with the object builder.
//
// It sits at the engine's top because it names classes of every folder, while the builder
// itself (serialization/) includes none of them. A folder that brings serializable classes
// adds its registration call here; nothing registers itself through static initialisers,
// which a static library may drop.
#include "engine/crypto/crypto_manager.h"
#include "engine/database/database_index.h"
#include "engine/messages/message_catalogue.h"
#include "engine/objects/crypto_object_classes.h"
#include "engine/records/record_classes.h"
#include "engine/secure/secure_buffer_classes.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/store/datastore_index.h"

namespace vaulder {

void register_engine_classes() {
  register_secure_buffer_classes();
  register_crypto_object_classes();
  register_crypto_manager_classes();
  register_store_classes();
  register_record_classes();
  register_message_classes();
  register_database_classes();
}

}  // namespace vaulder
