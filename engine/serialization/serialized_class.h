// The one place a serializable class states its class tag and its readable versions.
//
//   class vaulder_deleted_object : public vaulder::serialized_class<vaulder_deleted_object, 16, 2,
//   2>,
//                                  public vaulder_record { ... void bufferize(...) override; };
//
// The class then answers get_class_tag(), get_minimum_version() and get_current_version()
// from its base list, names its numbers kClassTag, kMinimumVersion and kVersion, and has its
// builder entry build(); a builder registers it from those
// (vaulder_engine_serializer::register_class<T>() for the engine's tags) without making an
// object first. The class itself writes only bufferize().
#ifndef ENGINE_SERIALIZATION_SERIALIZED_CLASS_H
#define ENGINE_SERIALIZATION_SERIALIZED_CLASS_H

#include <cstdint>
#include <memory>

#include "engine/serialization/serialized_object.h"

namespace vaulder {

template <class Derived, uint32_t Tag, uint32_t MinimumVersion, uint32_t Version>
class serialized_class : public vaulder_serialized_object {
  static_assert(Tag != 0, "class tag 0 marks a missing object on the wire");
  static_assert(MinimumVersion != 0, "version 0 is refused by every read");
  static_assert(MinimumVersion <= Version, "the current version must be readable");

 public:
  static constexpr uint32_t kClassTag = Tag;
  static constexpr uint32_t kMinimumVersion = MinimumVersion;
  static constexpr uint32_t kVersion = Version;

  uint32_t get_class_tag() const final { return Tag; }
  uint32_t get_minimum_version() const final { return MinimumVersion; }
  uint32_t get_current_version() const final { return Version; }

  // The builder's entry: a new default-constructed object (version 0 until it is read).
  static std::unique_ptr<vaulder_serialized_object> build() { return std::make_unique<Derived>(); }

 protected:
  serialized_class() = default;
  serialized_class(const serialized_class&) = default;
  serialized_class& operator=(const serialized_class&) = default;
  ~serialized_class() override = default;
};

}  // namespace vaulder

#endif  // ENGINE_SERIALIZATION_SERIALIZED_CLASS_H
