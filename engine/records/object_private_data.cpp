/*
 * Seals an object of one user's private data into two buffers, a wrapped data key and the
 * encrypted object, and opens them again. Sealing also stores the index of the key set that
 * wrapped the data key, and reading asks the owner for the key of that same set, so data sealed
 * before a newer set was added still opens. Reading checks the members before any key is fetched
 * and answers a bad record with a log line and false.
 */
#include "engine/records/object_private_data.h"

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/sealed_object.h"

namespace {

constexpr char kGet[] = "vaulder_object_private_data::get_private_data";

bool fail(const char* reason) {
  vaulder::WriteLogLine(std::string(kGet) + ": " + reason);
  return false;
}

}  // namespace

// Members are copied by hand, so a new one must be added here too or clones lose it silently.
vaulder_object_private_data::vaulder_object_private_data(const vaulder_object_private_data& other)
    : serialized_class(other),
      vaulder_record(other),
      object_id_(other.object_id_),
      timestamp_(other.timestamp_),
      user_name_(other.user_name_),
      time_(other.time_),
      key_index_(other.key_index_),
      wrapped_data_key_(other.wrapped_data_key_),
      encrypted_data_(other.encrypted_data_) {}

std::unique_ptr<vaulder_object_private_data> vaulder_object_private_data::clone() const {
  return std::unique_ptr<vaulder_object_private_data>(new vaulder_object_private_data(*this));
}

void vaulder_object_private_data::set_private_data(vaulder_serialized_object* object,
                                                   vaulder_crypto_manager& manager,
                                                   vaulder_user& owner) {
  vaulder::seal_object(manager, owner.get_private_data_symmetric_key(manager), object,
                       "vaulder_object_private_data::set_private_data", wrapped_data_key_,
                       encrypted_data_);
  // Ties the buffers to the key set just used; reading with another set's key would not open them.
  key_index_ = owner.get_key_index();
}

bool vaulder_object_private_data::get_private_data(
    vaulder_crypto_manager& manager, vaulder_user& owner, vaulder_object_builder builder,
    uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) const {
  // Cleared first, so a stale object survives neither a refusal nor an empty record.
  out.reset();
  const bool has_key = wrapped_data_key_.GetSize() != 0;
  const bool has_data = encrypted_data_.GetSize() != 0;
  // True with a null `out`: callers must test both. With timestamp 77 the same empty buffers fall
  // through and are refused.
  if (!has_key && !has_data && timestamp_ == 0) return true;
  if (!has_key || !has_data) return fail("invalid private data");
  // With two key sets, 0 and 1 pass while -1 and 2 are refused.
  if (key_index_ < 0 || key_index_ >= owner.get_key_set_count()) {
    return fail("invalid key index");
  }
  return vaulder::open_supplied_object(
      manager, owner.get_private_data_symmetric_key(manager, key_index_), wrapped_data_key_,
      encrypted_data_, builder, class_tag, kGet, out);
}

void vaulder_object_private_data::bufferize(vaulder_serializer& serializer) {
  // This order is the serialized layout.
  serializer.bufferize(object_id_);
  serializer.bufferize(timestamp_);
  serializer.bufferize(user_name_);
  serializer.bufferize_time(time_);
  serializer.bufferize(key_index_);
  serializer.bufferize(wrapped_data_key_);
  serializer.bufferize(encrypted_data_);
}
