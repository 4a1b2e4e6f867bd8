// vaulder_user_key_signature: one user's signature on another user's key set, as it travels
// between the client, the server and the local database.
//
// Serialized form (class tag 3, versions 2..2), members in this order:
//   1 user name    string (the target, whose key set is signed)
//   2 key index    varint32 (signed; the target's key set; -1 by default)
//   3 signature    embedded vaulder_digital_signature (tag 26): names the signer, the
//                  signer's key index, the kind and the time
#ifndef ENGINE_RECORDS_USER_KEY_SIGNATURE_H
#define ENGINE_RECORDS_USER_KEY_SIGNATURE_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/objects/digital_signature.h"
#include "engine/serialization/serialized_class.h"

class vaulder_user_key_signature
    : public vaulder::serialized_class<vaulder_user_key_signature, 3, 2, 2> {
 public:
  std::unique_ptr<vaulder_user_key_signature> clone() const;
  // A copy of the signature; the caller owns it.
  std::unique_ptr<vaulder_digital_signature> get_signature_copy() const;

  void bufferize(vaulder_serializer& serializer) override;

  std::string user_name;
  int32_t key_index = -1;
  vaulder_digital_signature signature;
};

#endif  // ENGINE_RECORDS_USER_KEY_SIGNATURE_H
