/*
 * Guards the optional parts of a version summary: the metadata object must be present and a
 * signature must be set, else the getter stops with a fatal error under its own name instead of
 * handing out an empty part.
 */
#include "engine/records/object_version_info.h"

#include "engine/base/fatal_error.h"

vaulder_serialized_object& vaulder_object_version_info::get_metadata_object() const {
  if (metadata_object == nullptr) VAULDER_FATAL("vaulder_object_version_info::get_metadata_object");
  return *metadata_object;
}

const vaulder_digital_signature& vaulder_object_version_info::get_metadata_signature() const {
  if (!metadata_signature.is_set()) {
    VAULDER_FATAL("vaulder_object_version_info::get_metadata_signature");
  }
  return metadata_signature;
}

const vaulder_digital_signature& vaulder_object_version_info::get_datastream_signature() const {
  if (!datastream_signature.is_set()) {
    VAULDER_FATAL("vaulder_object_version_info::get_datastream_signature");
  }
  return datastream_signature;
}
