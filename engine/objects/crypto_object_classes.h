// Registers the serializable key records (class tags 20 to 26) with the engine's object
// builder.
#ifndef ENGINE_OBJECTS_CRYPTO_OBJECT_CLASSES_H
#define ENGINE_OBJECTS_CRYPTO_OBJECT_CLASSES_H

namespace vaulder {

void register_crypto_object_classes();

}  // namespace vaulder

#endif  // ENGINE_OBJECTS_CRYPTO_OBJECT_CLASSES_H
