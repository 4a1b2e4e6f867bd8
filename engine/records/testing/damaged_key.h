// Another member's user record whose encryption public key is damaged, as a faulty or hostile
// client could publish it: the key sets' self-signatures are not checked again here, so the
// record reaches the code that wraps keys for its owner.
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_DAMAGED_KEY_H
#define ENGINE_RECORDS_TESTING_DAMAGED_KEY_H

#include "engine/objects/key_set.h"
#include "engine/records/user.h"

class vaulder_key_set_test_peer {
 public:
  static ClearBuffer& encryption_public_key(vaulder_key_set& key_set) {
    return key_set.encryption_public_key_;
  }
};

namespace vaulder::records_testing {

enum class key_damage {
  kShort,     // one byte shorter than the level's public key blob
  kOffCurve,  // full length, last coordinate byte changed: no longer a point of the curve
};

inline const char* key_damage_name(key_damage damage) {
  return damage == key_damage::kShort ? "short" : "off the curve";
}

// Damages the encryption public key of every key set of `user`.
inline void damage_encryption_public_key(vaulder_user& user, key_damage damage) {
  for (const auto& key_set : user.get_key_sets()) {
    ClearBuffer& key = vaulder_key_set_test_peer::encryption_public_key(*key_set);
    if (damage == key_damage::kShort) {
      key.SetSize(key.GetSize() - 1);
    } else {
      key[key.GetSize() - 1] ^= 0x01;
    }
  }
}

inline constexpr key_damage kKeyDamages[] = {key_damage::kShort, key_damage::kOffCurve};

}  // namespace vaulder::records_testing

#endif  // ENGINE_RECORDS_TESTING_DAMAGED_KEY_H
