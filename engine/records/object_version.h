// vaulder_object_version: one version of an object's content: its identity and place in the
// version chain, its metadata encrypted under the object key, the key and IV of its
// datastream (the content lives in chunked datastreams), the upload bookkeeping, and two
// signatures, one over the metadata and one over the datastream's final state.
//
// Serialized form (class tag 13, versions 2..2), members in this order (buffers are
// embedded ClearBuffers, tag 89):
//    1 kind                       varint32
//    2 version id                 varint32 (strictly ascending in the object)
//    3 delta parent version id    varint32 (0: a full version)
//    4 encrypted metadata         ClearBuffer: package of the metadata envelope under a data key
//    5 wrapped metadata key       ClearBuffer: that data key wrapped under the object key
//    6 first completion buffer    ClearBuffer: the datastream writer's metadata at the end
//    7 second completion buffer   ClearBuffer: the datastream writer's HMAC at the end
//    8 wrapped datastream key     ClearBuffer: under the object key
//    9 IV                         ClearBuffer: the datastream's 16-byte IV
//   10 offset                     varint64 (signed; -1: none) place in the cumulative stream
//   11 size                       varint64 (signed; -1: none) grows as chunks are uploaded
//   12 synchronized size          varint64 (signed) held locally, never above the size
//   13 upload value               double: the uploader's progress, 0 to 1
//   14 complete                   bool
//   15 metadata signature         embedded vaulder_digital_signature (tag 26)
//   16 datastream signature       embedded vaulder_digital_signature (tag 26)
// Not serialized: the verified flags of the two signatures, false after every copy.
//
// Digests (the hash of the level):
//   metadata:    member 4's bytes
//   datastream:  complete (one byte, 1 or 0) || member 6 || member 7, then, when a previous
//                version is given: its complete byte || its member 6 || its member 7 || its
//                datastream signature's feed (signed fields and signature bytes). A delta's
//                signature thus vouches for the signed state of the version it builds on.
//
// The metadata and the keys come from whichever member made the version: the reads that open
// them answer false after a log line rather than stopping.
//
// Not locked: owned by one object record.
#ifndef ENGINE_RECORDS_OBJECT_VERSION_H
#define ENGINE_RECORDS_OBJECT_VERSION_H

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/crypto/crypto_reference.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"
#include "platform/clock.h"

class vaulder_object_version : public vaulder::serialized_class<vaulder_object_version, 13, 2, 2> {
 public:
  using symmetric_reference = vaulder_user::symmetric_reference;

  vaulder_object_version() = default;
  // Every serialized member; the copy's verified flags are false.
  vaulder_object_version(const vaulder_object_version& other);
  vaulder_object_version& operator=(const vaulder_object_version& other);

  // ---- Partial copies for the object's change extraction and merge ---------------------
  // Kind, ids, offset, size, the synchronized size (only with `copy_synchronized_size`),
  // upload value and complete; when complete also both completion buffers and the datastream
  // signature (the target's datastream verified flag becomes false).
  void copy_upload_state(vaulder_object_version& target, bool copy_synchronized_size) const;
  // Kind, ids, encrypted metadata, wrapped metadata key, metadata signature and complete; the
  // target's metadata verified flag becomes false.
  void copy_metadata_state(vaulder_object_version& target) const;
  // The version id and both wrapped keys.
  void copy_keys(vaulder_object_version& target) const;

  // ---- Keys and metadata ----------------------------------------------------------------
  // Seals one envelope of `metadata` (which must be given) under a fresh data key wrapped by
  // the object key (members 4 and 5).
  void set_metadata(vaulder_crypto_manager& manager, const symmetric_reference& object_key,
                    vaulder_serialized_object* metadata);
  // The metadata read with `builder` as class `class_tag`; false after a log line when it
  // does not open under the object key or does not decode.
  [[nodiscard]] bool get_metadata(vaulder_crypto_manager& manager,
                                  const symmetric_reference& object_key,
                                  vaulder_object_builder builder, uint32_t class_tag,
                                  std::unique_ptr<vaulder_serialized_object>& out) const;
  // A new datastream key made next to the object key, kept only wrapped (member 8, which must
  // be empty: else a broken invariant).
  void generate_datastream_key(vaulder_crypto_manager& manager,
                               const symmetric_reference& object_key);
  // The datastream key; false after a log line when member 8 is empty or does not unwrap.
  [[nodiscard]] bool get_datastream_key(vaulder_crypto_manager& manager,
                                        const symmetric_reference& object_key,
                                        symmetric_reference& out) const;
  // Members 5 and 8 re-wrapped from the old object key to the new one. False after a log
  // line, with the version unchanged, when either does not unwrap under the old key.
  [[nodiscard]] bool rewrap_keys(vaulder_crypto_manager& manager,
                                 const symmetric_reference& old_object_key,
                                 const symmetric_reference& new_object_key);
  // At most the size (signed comparison), else a broken invariant ("invalid size").
  void set_synchronized_datastream_size(int64_t size);

  // ---- Digests and signatures -----------------------------------------------------------
  void get_metadata_digest(vaulder_crypto_manager& manager, int32_t level,
                           ClearBuffer& digest) const;
  // `previous`: the version named by the delta parent id, required for a delta version
  // (else a broken invariant), null for a full one.
  void calculate_datastream_digest(vaulder_crypto_manager& manager, int32_t level,
                                   const vaulder_object_version* previous,
                                   ClearBuffer& digest) const;
  void sign_metadata(vaulder_crypto_manager& manager, vaulder_user& user,
                     platform::Clock& clock = platform::SystemClock());
  void sign_datastream(vaulder_crypto_manager& manager, vaulder_user& user,
                       const vaulder_object_version* previous,
                       platform::Clock& clock = platform::SystemClock());
  // False after a log line: the signer name is not `signer`'s, the key index names none of
  // its key sets, or the signature does not verify.
  [[nodiscard]] bool verify_metadata_signature(vaulder_crypto_manager& manager,
                                               const vaulder_user& signer);
  [[nodiscard]] bool verify_datastream_signature(vaulder_crypto_manager& manager,
                                                 const vaulder_user& signer,
                                                 const vaulder_object_version* previous);
  // The same, answering from a cache value under `verifying`'s cached-verification key; a
  // new cache value sets `*changed` and the caller stores the object again.
  [[nodiscard]] bool verify_metadata_signature_with_caching(vaulder_crypto_manager& manager,
                                                            const vaulder_user& signer,
                                                            vaulder_user& verifying, bool* changed);
  [[nodiscard]] bool verify_datastream_signature_with_caching(
      vaulder_crypto_manager& manager, const vaulder_user& signer,
      const vaulder_object_version* previous, vaulder_user& verifying, bool* changed);

  // ---- Members --------------------------------------------------------------------------
  uint32_t get_kind() const { return kind_; }
  void set_kind(uint32_t kind) { kind_ = kind; }
  uint32_t get_version_id() const { return version_id_; }
  void set_version_id(uint32_t id) { version_id_ = id; }
  uint32_t get_delta_parent_version_id() const { return delta_parent_version_id_; }
  void set_delta_parent_version_id(uint32_t id) { delta_parent_version_id_ = id; }
  const ClearBuffer& get_encrypted_metadata() const { return encrypted_metadata_; }
  const ClearBuffer& get_wrapped_metadata_key() const { return wrapped_metadata_key_; }
  const ClearBuffer& get_first_completion_buffer() const { return first_completion_buffer_; }
  void set_first_completion_buffer(const ClearBuffer& b) { first_completion_buffer_ = b; }
  const ClearBuffer& get_second_completion_buffer() const { return second_completion_buffer_; }
  void set_second_completion_buffer(const ClearBuffer& b) { second_completion_buffer_ = b; }
  const ClearBuffer& get_wrapped_datastream_key() const { return wrapped_datastream_key_; }
  const ClearBuffer& get_iv() const { return iv_; }
  void set_iv(const ClearBuffer& iv) { iv_ = iv; }
  int64_t get_offset() const { return offset_; }
  void set_offset(int64_t offset) { offset_ = offset; }
  int64_t get_size() const { return size_; }
  void set_size(int64_t size) { size_ = size; }
  int64_t get_synchronized_size() const { return synchronized_size_; }
  double get_upload_value() const { return upload_value_; }
  void set_upload_value(double value) { upload_value_ = value; }
  bool is_complete() const { return complete_; }
  void set_complete(bool complete) { complete_ = complete; }
  const vaulder_digital_signature& get_metadata_signature() const { return metadata_signature_; }
  vaulder_digital_signature& get_metadata_signature() { return metadata_signature_; }
  const vaulder_digital_signature& get_datastream_signature() const {
    return datastream_signature_;
  }
  vaulder_digital_signature& get_datastream_signature() { return datastream_signature_; }
  bool is_metadata_verified() const { return metadata_verified_; }
  void set_metadata_verified(bool verified) { metadata_verified_ = verified; }
  bool is_datastream_verified() const { return datastream_verified_; }
  void set_datastream_verified(bool verified) { datastream_verified_ = verified; }

  void bufferize(vaulder_serializer& serializer) override;

 private:
  // A delta version without its previous version is a broken invariant of the caller.
  void require_previous(const vaulder_object_version* previous, const char* function) const;

  uint32_t kind_ = 0;
  uint32_t version_id_ = 0;
  uint32_t delta_parent_version_id_ = 0;
  ClearBuffer encrypted_metadata_;
  ClearBuffer wrapped_metadata_key_;
  ClearBuffer first_completion_buffer_;
  ClearBuffer second_completion_buffer_;
  ClearBuffer wrapped_datastream_key_;
  ClearBuffer iv_;
  int64_t offset_ = -1;
  int64_t size_ = -1;
  int64_t synchronized_size_ = 0;
  double upload_value_ = 0.0;
  bool complete_ = false;
  vaulder_digital_signature metadata_signature_;
  vaulder_digital_signature datastream_signature_;

  bool metadata_verified_ = false;
  bool datastream_verified_ = false;
};

// Pieces of versions' datastreams, as a download-chunks request names them: the version, the
// offset within it and the length, one entry per piece. Pieces of one version may follow one
// another.
struct vaulder_version_pieces {
  std::vector<uint32_t> version_ids;
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> lengths;
  // The length of the piece of `version_id` that starts at `offset`; 0 when there is none.
  [[nodiscard]] int64_t held_after(uint32_t version_id, int64_t offset) const;
};

#endif  // ENGINE_RECORDS_OBJECT_VERSION_H
