// vaulder_object_version_info: what an object summary shows of one version. A plain
// in-memory class, never serialized; it owns its decrypted metadata object.
#ifndef ENGINE_RECORDS_OBJECT_VERSION_INFO_H
#define ENGINE_RECORDS_OBJECT_VERSION_INFO_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/objects/digital_signature.h"
#include "engine/serialization/serialized_object.h"

class vaulder_object_version_info {
 public:
  vaulder_object_version_info() = default;
  virtual ~vaulder_object_version_info() = default;

  // The decrypted metadata object; none (not asked for, or not decrypted) is a broken
  // invariant of the view that asks.
  vaulder_serialized_object& get_metadata_object() const;
  // The copied signatures; a signature that was not copied is a broken invariant.
  const vaulder_digital_signature& get_metadata_signature() const;
  const vaulder_digital_signature& get_datastream_signature() const;

  std::string create_username;
  int64_t create_time = 0;
  int64_t upload_time = 0;
  std::string metadata_modify_username;
  int64_t metadata_modify_time = 0;
  uint32_t kind = 0;
  uint32_t version_id = 0;
  uint32_t delta_parent_version_id = 0;
  uint64_t size = UINT64_MAX;
  double upload_value = 0.0;  // the uploader's progress, 0 to 1
  bool complete = false;
  std::unique_ptr<vaulder_serialized_object> metadata_object;
  vaulder_digital_signature metadata_signature;
  vaulder_digital_signature datastream_signature;
};

#endif  // ENGINE_RECORDS_OBJECT_VERSION_INFO_H
