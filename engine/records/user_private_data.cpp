// vaulder_user: the user's private data, one envelope of the user interface's options object
// sealed under a fresh data key that the private-data key of one key set wraps.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/secure/serialization_wrappers.h"

namespace {

constexpr char kGet[] = "vaulder_user::get_private_data";

bool fail(const char* reason) {
  vaulder::WriteLogLine(std::string(kGet) + ": " + reason);
  return false;
}

}  // namespace

void vaulder_user::set_private_data(vaulder_crypto_manager& manager,
                                    vaulder_serialized_object* object) {
  if (object == nullptr) VAULDER_FATAL("vaulder_user::set_private_data");
  ClearBuffer envelope;
  vaulder::serialize_object_to_array(*object, envelope);
  const symmetric_reference& key = get_private_data_symmetric_key(manager);
  manager.indirect_encrypt_buffer_with_symmetric_key(key, envelope, private_data_key_,
                                                     private_data_);
  private_data_key_index_ = get_key_index();
}

bool vaulder_user::get_private_data(vaulder_crypto_manager& manager, vaulder_object_builder builder,
                                    std::unique_ptr<vaulder_serialized_object>& out) {
  out.reset();
  const bool has_key = private_data_key_.GetSize() != 0;
  const bool has_data = private_data_.GetSize() != 0;
  if (!has_key && !has_data && private_data_timestamp_ == 0) return true;
  if (!has_key || !has_data) return fail("invalid private data");
  if (private_data_key_index_ < 0 || private_data_key_index_ >= get_key_set_count()) {
    return fail("invalid key index");
  }
  const symmetric_reference& key = get_private_data_symmetric_key(manager, private_data_key_index_);
  symmetric_reference data_key;
  if (!manager.check_decrypt_symmetric_key_with_symmetric_key(private_data_key_, key, data_key)) {
    return fail("invalid data key");
  }
  ClearBuffer envelope;
  if (!manager.unwrap_package(data_key, 0, private_data_.GetData(), private_data_.GetSize(),
                              envelope)) {
    return fail("invalid package");
  }
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(envelope.GetData(), envelope.GetSize());
  vaulder_serializer serializer(buffer, builder);
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(out);
  } catch (const vaulder_serialization_exception&) {
    out.reset();
    return fail("corrupt data");
  }
  return true;
}
