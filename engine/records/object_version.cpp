// vaulder_object_version: copies, the synchronized size and the serialized form. The keys
// and metadata are in object_version_keys.cpp, digests and signatures in
// object_version_signatures.cpp.
#include "engine/records/object_version.h"

#include "engine/base/fatal_error.h"

// The verified flags are missing from this list and so take their in-class false: a copy has to be
// verified again. A new serialized member has to be added here, in operator= and in bufferize, as
// the copies are written out by hand.
vaulder_object_version::vaulder_object_version(const vaulder_object_version& other)
    : serialized_class(other),
      kind_(other.kind_),
      version_id_(other.version_id_),
      delta_parent_version_id_(other.delta_parent_version_id_),
      encrypted_metadata_(other.encrypted_metadata_),
      wrapped_metadata_key_(other.wrapped_metadata_key_),
      first_completion_buffer_(other.first_completion_buffer_),
      second_completion_buffer_(other.second_completion_buffer_),
      wrapped_datastream_key_(other.wrapped_datastream_key_),
      iv_(other.iv_),
      offset_(other.offset_),
      size_(other.size_),
      synchronized_size_(other.synchronized_size_),
      upload_value_(other.upload_value_),
      complete_(other.complete_),
      metadata_signature_(other.metadata_signature_),
      datastream_signature_(other.datastream_signature_) {}

vaulder_object_version& vaulder_object_version::operator=(const vaulder_object_version& other) {
  // Without this return, assigning a version to itself would clear its verified flags further down
  // although nothing had changed.
  if (this == &other) return *this;
  serialized_class::operator=(other);
  kind_ = other.kind_;
  version_id_ = other.version_id_;
  delta_parent_version_id_ = other.delta_parent_version_id_;
  encrypted_metadata_ = other.encrypted_metadata_;
  wrapped_metadata_key_ = other.wrapped_metadata_key_;
  first_completion_buffer_ = other.first_completion_buffer_;
  second_completion_buffer_ = other.second_completion_buffer_;
  wrapped_datastream_key_ = other.wrapped_datastream_key_;
  iv_ = other.iv_;
  offset_ = other.offset_;
  size_ = other.size_;
  synchronized_size_ = other.synchronized_size_;
  upload_value_ = other.upload_value_;
  complete_ = other.complete_;
  metadata_signature_ = other.metadata_signature_;
  datastream_signature_ = other.datastream_signature_;
  // The target may have been verified with its former content, so the flags need an explicit reset
  // here, unlike in the copy constructor.
  metadata_verified_ = false;
  datastream_verified_ = false;
  return *this;
}

void vaulder_object_version::copy_upload_state(vaulder_object_version& target,
                                               bool copy_synchronized_size) const {
  target.kind_ = kind_;
  target.version_id_ = version_id_;
  target.delta_parent_version_id_ = delta_parent_version_id_;
  target.offset_ = offset_;
  target.size_ = size_;
  // Otherwise the target keeps its own count, since this member tells what is held locally.
  if (copy_synchronized_size) target.synchronized_size_ = synchronized_size_;
  target.upload_value_ = upload_value_;
  target.complete_ = complete_;
  // Completion buffers and the datastream signature are taken from a complete version only. After
  // an early return the target still has its own, so its datastream verified flag stays as it was.
  if (!complete_) return;
  target.first_completion_buffer_ = first_completion_buffer_;
  target.second_completion_buffer_ = second_completion_buffer_;
  target.datastream_signature_ = datastream_signature_;
  target.datastream_verified_ = false;
}

void vaulder_object_version::copy_metadata_state(vaulder_object_version& target) const {
  target.kind_ = kind_;
  target.version_id_ = version_id_;
  target.delta_parent_version_id_ = delta_parent_version_id_;
  // The package, the key that opens it and the signature over its bytes have to move together; any
  // one of them alone would not match the other two.
  target.encrypted_metadata_ = encrypted_metadata_;
  target.wrapped_metadata_key_ = wrapped_metadata_key_;
  target.metadata_signature_ = metadata_signature_;
  target.complete_ = complete_;
  target.metadata_verified_ = false;
}

// Neither digest covers a wrapped key, so the target's verified flags can stay.
void vaulder_object_version::copy_keys(vaulder_object_version& target) const {
  target.version_id_ = version_id_;
  target.wrapped_metadata_key_ = wrapped_metadata_key_;
  target.wrapped_datastream_key_ = wrapped_datastream_key_;
}

void vaulder_object_version::set_synchronized_datastream_size(int64_t size) {
  // Both sides are signed, so the size has to be set first: with its default of -1 even 0 is
  // refused, as 0 > -1.
  if (size > size_) {
    VAULDER_FATAL_TEXT("vaulder_object_version::set_synchronized_datastream_size", "invalid size");
  }
  synchronized_size_ = size;
}

void vaulder_object_version::require_previous(const vaulder_object_version* previous,
                                              const char* function) const {
  // A parent id of 0 marks a full version, which needs no previous one. Only presence is checked;
  // passing the version that the id names is up to the caller. The function name goes into the
  // fatal report.
  if (delta_parent_version_id_ != 0 && previous == nullptr) VAULDER_FATAL(function);
}

// The order of these calls is the serialized form, so moving or inserting a line changes the
// format. The verified flags are not written.
void vaulder_object_version::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(kind_);
  serializer.bufferize(version_id_);
  serializer.bufferize(delta_parent_version_id_);
  serializer.bufferize(encrypted_metadata_);
  serializer.bufferize(wrapped_metadata_key_);
  serializer.bufferize(first_completion_buffer_);
  serializer.bufferize(second_completion_buffer_);
  serializer.bufferize(wrapped_datastream_key_);
  serializer.bufferize(iv_);
  serializer.bufferize(offset_);
  serializer.bufferize(size_);
  serializer.bufferize(synchronized_size_);
  serializer.bufferize(upload_value_);
  serializer.bufferize(complete_);
  serializer.bufferize(metadata_signature_);
  serializer.bufferize(datastream_signature_);
}

// Matches the exact start of a piece. With ids {1, 1}, offsets {0, 100} and lengths {100, 50},
// version 1 at offset 100 gives 50, while offset 50, inside the first piece, gives 0.
int64_t vaulder_version_pieces::held_after(uint32_t version_id, int64_t offset) const {
  // Stops at the shortest of the three vectors, so lists of uneven length are not read past their
  // end.
  for (size_t i = 0; i < version_ids.size() && i < offsets.size() && i < lengths.size(); ++i) {
    // The sign is tested before the cast: -1 would turn into the largest uint64_t and could equal
    // an entry.
    if (version_ids[i] == version_id && offset >= 0 &&
        offsets[i] == static_cast<uint64_t>(offset)) {
      return lengths[i];
    }
  }
  return 0;
}
