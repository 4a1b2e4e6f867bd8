// The engine client's callback 1: the one object builder of every serialized read. The
// engine's own classes are made by the engine's builder; every other class tag by a table
// that each part of the application fills at start-up with the serializable classes it owns
// (RegisterFrontEndClass), before the engine reads its first object.
//
// A tag nobody registered (a newer client's record, or one another office member made up)
// gives no object, logged: the serializer then refuses that one object as it refuses any
// malformed input, rather than stopping the program at every synchronisation that meets it.
#ifndef APP_CORE_FRONT_END_OBJECT_BUILDER_H
#define APP_CORE_FRONT_END_OBJECT_BUILDER_H

#include <cstdint>
#include <memory>

class vaulder_serialized_object;

namespace vaulder_app {

using FrontEndFactory = std::unique_ptr<vaulder_serialized_object> (*)();

// Registers the class made for `class_tag`. Registering the same factory again does
// nothing; an engine tag, or a second factory for a tag, is a broken invariant (fatal). Any
// thread; the table has its own lock.
void RegisterFrontEndClass(uint32_t class_tag, FrontEndFactory factory);

// A serialized class of the application (vaulder::serialized_class), by its own tag.
template <class T>
void RegisterFrontEndClass() {
  RegisterFrontEndClass(T::kClassTag, &T::build);
}

// A new default-constructed object of the class of `class_tag`, owned by the caller; null,
// logged, for a tag without a class, and null when memory cannot be had. An engine tag the
// engine does not build is refused by the engine's builder (logged, serialization failure).
std::unique_ptr<vaulder_serialized_object> VaulderFrontEndObjectBuilder(uint32_t class_tag);

}  // namespace vaulder_app

#endif  // APP_CORE_FRONT_END_OBJECT_BUILDER_H
