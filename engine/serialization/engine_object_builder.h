// The engine's class-tag registry (tags 1 to 98) and its object builder.
#ifndef ENGINE_SERIALIZATION_ENGINE_OBJECT_BUILDER_H
#define ENGINE_SERIALIZATION_ENGINE_OBJECT_BUILDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/serialization/serialized_object.h"

// The builder makes every registered class of the engine's registry. Each subsystem
// registers its classes through an explicit call listed in register_engine_classes()
// (engine/engine_classes.cpp, at the engine's top), run once before the first object is built; a
// tag of the registry whose class has not been registered fails like an unknown tag.
class vaulder_engine_serializer {
 public:
  using factory = std::unique_ptr<vaulder_serialized_object> (*)();

  // One row of the registry: the class's name and its minimum and current versions.
  struct class_entry {
    uint32_t tag;
    const char* name;
    uint32_t minimum_version;
    uint32_t current_version;
  };

  // A new default-constructed object of the class. Any tag without a registered class
  // (0, 70, above 98, the user interface's tags) logs "unknown class tag" and throws
  // vaulder_serialization_exception.
  static std::unique_ptr<vaulder_serialized_object> object_builder(uint32_t class_tag);

  // The registry row of `class_tag`, or null when the tag is not an engine class tag.
  static const class_entry* find_class(uint32_t class_tag);

  // The tags whose classes are registered, ascending.
  static std::vector<uint32_t> registered_tags();

  // Registers class T from its constants kClassTag, kMinimumVersion and kVersion, made by its
  // builder entry T::build (vaulder::serialized_class) or, for a wire message, by make<T>.
  // Only valid while register_engine_classes() runs; T's tag and versions must match its
  // registry row, and each tag is registered once (else a fatal stop).
  template <class T>
  static void register_class() {
    if constexpr (requires { &T::build; }) {
      register_factory(T::kClassTag, &T::build, T::kMinimumVersion, T::kVersion);
    } else {
      register_factory(T::kClassTag, &make<T>, T::kMinimumVersion, T::kVersion);
    }
  }

 private:
  template <class T>
  static std::unique_ptr<vaulder_serialized_object> make() {
    return std::make_unique<T>();
  }
  static void register_factory(uint32_t tag, factory make, uint32_t minimum, uint32_t current);
};

namespace vaulder {
// Lists the registration call of every engine folder. Defined at the engine's top
// (engine_classes.cpp), which may name every folder's classes; this folder names none.
void register_engine_classes();
}  // namespace vaulder

#endif  // ENGINE_SERIALIZATION_ENGINE_OBJECT_BUILDER_H
