/*
 * Turns an object into two ciphertext buffers and back. Sealing serializes the object into an
 * envelope and hands that to the crypto manager, which fills the wrapped data key and the package.
 * Opening runs the manager's checked decryption and passes the recovered envelope to the decoder,
 * which rebuilds the object with the caller's builder and tests its class. No state is kept
 * between calls.
 */
#include "engine/records/sealed_object.h"

#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/secure/serialization_wrappers.h"

namespace vaulder {

void seal_object(
    vaulder_crypto_manager& manager,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>& key,
    vaulder_serialized_object* object, const char* method, ClearBuffer& wrapped_data_key,
    ClearBuffer& package) {
  if (object == nullptr) VAULDER_FATAL(method);
  ClearBuffer envelope;
  serialize_object_to_array(*object, envelope);
  manager.indirect_encrypt_buffer_with_symmetric_key(key, envelope, wrapped_data_key, package);
}

bool decode_supplied_object(const ClearBuffer& envelope, vaulder_object_builder builder,
                            uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) {
  out.reset();
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(envelope.GetData(), envelope.GetSize());
  vaulder_serializer serializer(buffer, builder);
  try {
    serializer.deserialize();
    serializer.dynamic_debufferize(out);
  } catch (const vaulder_serialization_exception&) {
    // The exception may come after out was touched, so it is emptied again: a false answer must
    // not leave an object behind.
    out.reset();
    return false;
  }
  // A decode that yields null without throwing is refused too, even under kAnyClass. The null test
  // must stay first, because the class tag is read through out.
  if (out == nullptr || (class_tag != kAnyClass && out->get_class_tag() != class_tag)) {
    out.reset();
    return false;
  }
  return true;
}

bool open_supplied_object(
    vaulder_crypto_manager& manager,
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>& key,
    const ClearBuffer& wrapped_data_key, const ClearBuffer& package, vaulder_object_builder builder,
    uint32_t class_tag, const char* method, std::unique_ptr<vaulder_serialized_object>& out) {
  out.reset();
  ClearBuffer envelope;
  if (!manager.check_indirect_decrypt_buffer_with_symmetric_key(key, wrapped_data_key, package,
                                                                envelope)) {
    WriteLogLine(std::string(method) + ": invalid data");
    return false;
  }
  if (!decode_supplied_object(envelope, builder, class_tag, out)) {
    WriteLogLine(std::string(method) + ": corrupt data");
    return false;
  }
  return true;
}

}  // namespace vaulder
