// vaulder_passphrase_key: the stored salt and iteration count from which a user's passphrase
// key is rebuilt each time the passphrase is typed, and the handle of the key once open.
//
// Serialized form (class tag 21, versions 2..2), members in this order:
//   set               bool
//   iteration count   varint32 (signed; -1 until set)
//   salt              ClearBuffer (embedded object, tag 89): 32 bytes
// The key handle is not serialized: empty after construction and after every read, stale
// once the crypto manager's session closes.
//
// Not locked: one thread at a time, under the engine client's lock.
#ifndef ENGINE_OBJECTS_PASSPHRASE_KEY_H
#define ENGINE_OBJECTS_PASSPHRASE_KEY_H

#include <cstdint>

#include "engine/crypto/crypto_reference.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"

class ObfuscatedString;

class vaulder_passphrase_key : public vaulder::serialized_class<vaulder_passphrase_key, 21, 2, 2> {
 public:
  using key_reference = vaulder::crypto::reference<vaulder::crypto::passphrase_key_data>;

  vaulder_passphrase_key() = default;
  // Every member; the handle is copied as a handle (one more count on the same key).
  vaulder_passphrase_key(const vaulder_passphrase_key&) = default;
  vaulder_passphrase_key& operator=(const vaulder_passphrase_key&) = default;
  ~vaulder_passphrase_key() override = default;

  // Makes a new passphrase key for `passphrase` (fresh salt, calibrated count) and sets the
  // record with it; the handle is open afterwards.
  void make_key(vaulder_crypto_manager& manager, const ObfuscatedString& passphrase);
  // Sets the record from a passphrase key that the manager has made.
  void set_key(int32_t iteration_count, const ClearBuffer& salt, const key_reference& handle);

  // The open key; rebuilt from the passphrase, the salt and the count when the handle is not
  // valid. The record must be set.
  const key_reference& get_key(vaulder_crypto_manager& manager, const ObfuscatedString& passphrase);
  // The open key; the record must be set and the handle valid.
  const key_reference& get_key() const;

  bool is_set() const { return set_; }
  // Set, with a count and salt the passphrase hash accepts: a record from the server or the
  // disk may hold others, on which get_key would stop the program.
  [[nodiscard]] bool is_sound() const;
  int32_t get_iteration_count() const { return iteration_count_; }
  const ClearBuffer& get_salt() const { return salt_; }
  // True when the handle is open in the manager's current session.
  [[nodiscard]] bool is_open() const { return handle_.is_valid(); }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  bool set_ = false;
  int32_t iteration_count_ = -1;
  ClearBuffer salt_;
  key_reference handle_;
};

#endif  // ENGINE_OBJECTS_PASSPHRASE_KEY_H
