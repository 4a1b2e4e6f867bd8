// The base of every class that crosses the serialization format.
#ifndef ENGINE_SERIALIZATION_SERIALIZED_OBJECT_H
#define ENGINE_SERIALIZATION_SERIALIZED_OBJECT_H

#include <cstdint>

class vaulder_serializer;

// A class is known on the wire by its class tag and reads any layout version from its
// minimum to its current version. The version member records the layout an object was read
// from (0 for a freshly constructed one); writes always put out the current version.
class vaulder_serialized_object {
 public:
  vaulder_serialized_object() = default;
  vaulder_serialized_object(const vaulder_serialized_object&) = default;
  vaulder_serialized_object& operator=(const vaulder_serialized_object&) = default;
  virtual ~vaulder_serialized_object() = default;

  // Constant per class, never 0.
  virtual uint32_t get_class_tag() const = 0;
  // Oldest readable layout, never 0.
  virtual uint32_t get_minimum_version() const = 0;
  // The layout every write produces; never 0, never below the minimum.
  virtual uint32_t get_current_version() const = 0;
  // Writes or reads the members in one fixed order; the serializer's storing flag tells
  // which. A member added in version v + 1 is handled when storing or when get_version() > v.
  virtual void bufferize(vaulder_serializer& serializer) = 0;

  uint32_t get_version() const { return version_; }
  void set_version(uint32_t version) { version_ = version; }

 private:
  uint32_t version_ = 0;
};

#endif  // ENGINE_SERIALIZATION_SERIALIZED_OBJECT_H
