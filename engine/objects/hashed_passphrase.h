// vaulder_hashed_passphrase: a user's login verifier with the time, lifetime and policy
// snapshot of the passphrase, bound together by a MAC under the passphrase key.
//
// Serialized form (class tag 20, versions 2..2), members in this order:
//   set               bool
//   creation time     time (8 bytes)
//   expiry days       varint32 (signed; -1: never expires)
//   policy snapshot   varint32
//   policy MAC        ClearBuffer (embedded object, tag 89): HMAC under the passphrase
//                     symmetric key over creation time (8 bytes LE), expiry days (4 bytes LE)
//                     and policy snapshot (4 bytes LE)
//   verifier          ClearBuffer: the 64-byte iterated SHA-512 of passphrase and salt
//   iteration count   varint32 (signed; -1 until set)
//   salt              ClearBuffer: the verifier's 32-byte salt
//
// Not locked: one thread at a time, under the engine client's lock.
#ifndef ENGINE_OBJECTS_HASHED_PASSPHRASE_H
#define ENGINE_OBJECTS_HASHED_PASSPHRASE_H

#include <cstdint>

#include "engine/crypto/crypto_reference.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class ObfuscatedString;
class vaulder_passphrase_key;

class vaulder_hashed_passphrase
    : public vaulder::serialized_class<vaulder_hashed_passphrase, 20, 2, 2> {
 public:
  // Not set; the creation time is the current time of the system clock.
  vaulder_hashed_passphrase();
  // Not set, with the given creation time.
  explicit vaulder_hashed_passphrase(int64_t creation_time);
  vaulder_hashed_passphrase(const vaulder_hashed_passphrase&) = default;
  vaulder_hashed_passphrase& operator=(const vaulder_hashed_passphrase&) = default;
  ~vaulder_hashed_passphrase() override = default;

  // Sets the record for `passphrase`: a fresh salt and calibrated count for the verifier, and
  // the policy MAC under the passphrase symmetric key of `passphrase_key` (which must be an
  // open key of the manager's session).
  void set_passphrase(
      vaulder_crypto_manager& manager, int64_t creation_time, int32_t expiry_days,
      uint32_t policy_snapshot, const ObfuscatedString& passphrase,
      const vaulder::crypto::reference<vaulder::crypto::passphrase_key_data>& passphrase_key);
  // Stores a new policy snapshot and recomputes the MAC; the record must be set.
  void change_passphrase_policy_snapshot(
      vaulder_crypto_manager& manager, uint32_t policy_snapshot,
      const vaulder::crypto::reference<vaulder::crypto::passphrase_key_data>& passphrase_key);
  // The record must be set.
  void get_passphrase_policy_snapshot(int32_t* expiry_days, uint32_t* policy_snapshot) const;

  // True when `passphrase` is the one the record was set for AND the policy MAC over the
  // creation time, expiry days and snapshot holds under `passphrase_key`, the user's
  // passphrase key record (opened here with the passphrase once the verifier has matched).
  // A wrong passphrase and a MAC that does not hold are logged and answered false. The
  // record must be set.
  [[nodiscard]] bool validate(vaulder_crypto_manager& manager, const ObfuscatedString& passphrase,
                              vaulder_passphrase_key& passphrase_key);

  // True when the passphrase is past its lifetime at the clock's time: the lifetime in days is
  // `day_limit` (-1: none) lowered to the stored expiry days, counted from the local midnight
  // that began the creation day. The record must be set.
  [[nodiscard]] bool is_expired(int32_t day_limit,
                                platform::Clock& clock = platform::SystemClock()) const;

  bool is_set() const { return set_; }
  int64_t get_creation_time() const { return creation_time_; }
  int32_t get_iteration_count() const { return iteration_count_; }
  const ClearBuffer& get_salt() const { return salt_; }
  const ClearBuffer& get_verifier() const { return verifier_; }
  const ClearBuffer& get_policy_mac() const { return policy_mac_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  void require_set(const char* function) const;
  // The MAC over creation time, expiry days and snapshot under `passphrase_key`.
  void compute_policy_mac(
      vaulder_crypto_manager& manager,
      const vaulder::crypto::reference<vaulder::crypto::passphrase_key_data>& passphrase_key,
      ClearBuffer& mac) const;

  bool set_ = false;
  int64_t creation_time_ = 0;
  int32_t expiry_days_ = -1;
  uint32_t policy_snapshot_ = 0;
  ClearBuffer policy_mac_;
  ClearBuffer verifier_;
  int32_t iteration_count_ = -1;
  ClearBuffer salt_;
};

#endif  // ENGINE_OBJECTS_HASHED_PASSPHRASE_H
