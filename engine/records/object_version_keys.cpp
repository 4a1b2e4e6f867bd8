// vaulder_object_version: the metadata sealed under the object key and the datastream key.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object_version.h"
#include "engine/records/sealed_object.h"

// The wrapped key and the package are replaced together. The metadata digest covers the package,
// so an earlier metadata signature no longer fits and sign_metadata has to follow.
void vaulder_object_version::set_metadata(vaulder_crypto_manager& manager,
                                          const symmetric_reference& object_key,
                                          vaulder_serialized_object* metadata) {
  vaulder::seal_object(manager, object_key, metadata, "vaulder_object_version::set_metadata",
                       wrapped_metadata_key_, encrypted_metadata_);
}

// The log tells two failures apart: the tests expect "invalid data" for a wrong object key and
// "corrupt data" for a wrong class tag.
bool vaulder_object_version::get_metadata(vaulder_crypto_manager& manager,
                                          const symmetric_reference& object_key,
                                          vaulder_object_builder builder, uint32_t class_tag,
                                          std::unique_ptr<vaulder_serialized_object>& out) const {
  return vaulder::open_supplied_object(manager, object_key, wrapped_metadata_key_,
                                       encrypted_metadata_, builder, class_tag,
                                       "vaulder_object_version::get_metadata", out);
}

void vaulder_object_version::generate_datastream_key(vaulder_crypto_manager& manager,
                                                     const symmetric_reference& object_key) {
  // A second key would overwrite the stored form of the first, and what was encrypted under that
  // one could no longer be opened through this version.
  if (wrapped_datastream_key_.GetSize() != 0) {
    VAULDER_FATAL("vaulder_object_version::generate_datastream_key");
  }
  symmetric_reference key;
  manager.make_symmetric_key(object_key, key);
  manager.encrypt_symmetric_key_with_symmetric_key(object_key, key, wrapped_datastream_key_);
  // Only the wrapped form remains; from here on the key is reached through get_datastream_key.
  key.reset();
}

bool vaulder_object_version::get_datastream_key(vaulder_crypto_manager& manager,
                                                const symmetric_reference& object_key,
                                                symmetric_reference& out) const {
  // Cleared ahead of the checks, so that the return for an empty member does not leave a key of an
  // earlier call in out.
  out.reset();
  if (wrapped_datastream_key_.GetSize() == 0 ||
      !manager.check_decrypt_symmetric_key_with_symmetric_key(wrapped_datastream_key_, object_key,
                                                              out)) {
    vaulder::WriteLogLine("vaulder_object_version::get_datastream_key: invalid datastream key");
    return false;
  }
  return true;
}

bool vaulder_object_version::rewrap_keys(vaulder_crypto_manager& manager,
                                         const symmetric_reference& old_object_key,
                                         const symmetric_reference& new_object_key) {
  // Both results are gathered in locals and stored only after both keys went through. Storing the
  // first at once would, if the second failed, leave one key under the old object key and one
  // under the new.
  ClearBuffer metadata_key;
  ClearBuffer datastream_key;
  for (const auto& [wrapped, rewrapped] : {std::pair{&wrapped_metadata_key_, &metadata_key},
                                           std::pair{&wrapped_datastream_key_, &datastream_key}}) {
    symmetric_reference key;
    if (!manager.check_decrypt_symmetric_key_with_symmetric_key(*wrapped, old_object_key, key)) {
      vaulder::WriteLogLine("vaulder_object_version::rewrap_keys: invalid wrapped key");
      return false;
    }
    manager.encrypt_symmetric_key_with_symmetric_key(new_object_key, key, *rewrapped);
    key.reset();
  }
  // Only the wrapping changes. The metadata package keeps its data key and its bytes, so the
  // metadata signature still holds.
  wrapped_metadata_key_ = metadata_key;
  wrapped_datastream_key_ = datastream_key;
  return true;
}
