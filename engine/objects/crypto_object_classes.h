// Registers the serializable key records (class tags 20 to 26) with the engine's object
// builder.
#ifndef ENGINE_OBJECTS_CRYPTO_OBJECT_CLASSES_H
#define ENGINE_OBJECTS_CRYPTO_OBJECT_CLASSES_H

void register_crypto_object_classes();

#endif  // ENGINE_OBJECTS_CRYPTO_OBJECT_CLASSES_H
