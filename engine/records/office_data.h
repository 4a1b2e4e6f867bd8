// vaulder_office_data: the office's settings, the user interface's office-options object in
// one serialization envelope, signed by the security officer who set it. Stored once in the
// local database; its security level is the office's.
//
// Serialized form (class tag 83, versions 2..2), members in this order:
//   set              bool
//   security level   varint32 (signed; 0 to 2, -1 when there is none)
//   data             ClearBuffer (embedded, tag 89): the options envelope
//   signature        embedded vaulder_digital_signature (tag 26)
//
// Digest (get_digest): SHA-1, whatever the level, over
//   u32 LE security level (-1 as FF FF FF FF) || data bytes
// It is also the office data's fingerprint for change detection. The signature covers it at
// the signer's level.
//
// Not locked: the local database uses its copy under its lock; others own theirs.
#ifndef ENGINE_RECORDS_OFFICE_DATA_H
#define ENGINE_RECORDS_OFFICE_DATA_H

#include <cstdint>
#include <optional>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/record.h"
#include "engine/records/record_database.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class vaulder_office_data : public vaulder::serialized_class<vaulder_office_data, 83, 2, 2>,
                            public vaulder_record {
 public:
  vaulder_office_data() = default;
  vaulder_office_data(const vaulder_office_data& other)
      : serialized_class(other), vaulder_record() {
    copy_from(other);
  }
  vaulder_office_data& operator=(const vaulder_office_data&) = delete;

  // Not set, level -1, data wiped and emptied, signature cleared.
  void clear();
  // Clears, then takes set, level, data and signature from `other`.
  void copy_from(const vaulder_office_data& other);

  void get_digest(vaulder_crypto_manager& manager, ClearBuffer& digest) const;
  // Signs the digest as `user` (kind 0, current key index, the clock's time). The record must
  // be set (else a broken invariant).
  void sign(vaulder_crypto_manager& manager, vaulder_user& user,
            platform::Clock& clock = platform::SystemClock());
  // False without a log line when not set; otherwise false after a log line when the signer
  // is not `expected_signer` (if given) or not held by `database` ("invalid user"), names a
  // key set the signer lacks or has no known level, or does not verify.
  [[nodiscard]] bool verify_signature(vaulder_crypto_manager& manager,
                                      vaulder_record_database& database,
                                      const std::optional<std::string>& expected_signer);

  bool is_set() const { return set_; }
  void set_set(bool set) { set_ = set; }
  int32_t get_security_level() const { return security_level_; }
  void set_security_level(int32_t level) { security_level_ = level; }
  const ClearBuffer& get_data() const { return data_; }
  void set_data(const ClearBuffer& data) { data_ = data; }
  const vaulder_digital_signature& get_signature() const { return signature_; }
  vaulder_digital_signature& get_signature() { return signature_; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  bool set_ = false;
  int32_t security_level_ = -1;
  ClearBuffer data_;
  vaulder_digital_signature signature_;
};

#endif  // ENGINE_RECORDS_OFFICE_DATA_H
