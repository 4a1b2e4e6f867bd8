// vaulder::crypto::shared_key: a symmetric key wrapped for the holder of one public
// key. Class tag 90, version 2. Members, in order, each an embedded ClearBuffer (tag 89,
// version 2):
//   public key   the public key blob of the one-time key pair the sharer made for it;
//   wrapped key  the symmetric key as the engine exports it under the transport key agreed
//                between that key pair (with the sharer's own key) and the recipient's key.
// The crypto manager names it vaulder_crypto_manager::shared_key.
#ifndef ENGINE_CRYPTO_SHARED_KEY_H
#define ENGINE_CRYPTO_SHARED_KEY_H

#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"

namespace vaulder::crypto {

class shared_key : public vaulder::serialized_class<shared_key, 90, 2, 2> {
 public:
  shared_key() = default;
  shared_key(const shared_key& other) = default;
  // Copies both members; assigning an object to itself changes nothing.
  shared_key& operator=(const shared_key& other);
  // Both members wipe themselves.
  ~shared_key() override = default;

  // True when either member differs in length or in any byte (constant time in the bytes).
  bool operator!=(const shared_key& other) const;
  bool operator==(const shared_key& other) const { return !(*this != other); }

  void bufferize(vaulder_serializer& serializer) override;

  ClearBuffer public_key;
  ClearBuffer wrapped_key;
};

}  // namespace vaulder::crypto

// Registers shared_key with the engine's object builder.
namespace vaulder {
void register_crypto_manager_classes();
}  // namespace vaulder

#endif  // ENGINE_CRYPTO_SHARED_KEY_H
