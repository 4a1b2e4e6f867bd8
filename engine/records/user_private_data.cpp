// vaulder_user: the user's private data, one envelope of the user interface's options object
// sealed under a fresh data key that the private-data key of one key set wraps.
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/sealed_object.h"
#include "engine/records/user.h"

namespace {

// Seals one options object into an encrypted pair, a wrapped data key plus sealed bytes, and opens
// it again. The setter also records which key set did the wrapping, and the getter uses that
// stored index rather than the current one.
constexpr char kGet[] = "vaulder_user::get_private_data";

bool fail(const char* reason) {
  vaulder::WriteLogLine(std::string(kGet) + ": " + reason);
  return false;
}

}  // namespace

void vaulder_user::set_private_data(vaulder_crypto_manager& manager,
                                    vaulder_serialized_object* object) {
  vaulder::seal_object(manager, get_private_data_symmetric_key(manager), object,
                       "vaulder_user::set_private_data", private_data_key_, private_data_);
  // get_private_data looks the wrapping key up by this index, so it must change together with the
  // sealed pair.
  private_data_key_index_ = get_key_index();
}

bool vaulder_user::get_private_data(vaulder_crypto_manager& manager, vaulder_object_builder builder,
                                    std::unique_ptr<vaulder_serialized_object>& out) {
  // Cleared first, so an early return leaves out null.
  out.reset();
  const bool has_key = private_data_key_.GetSize() != 0;
  const bool has_data = private_data_.GetSize() != 0;
  // Nothing stored counts as success with a null out; a nonzero timestamp with both buffers empty
  // fails below instead.
  if (!has_key && !has_data && private_data_timestamp_ == 0) return true;
  if (!has_key || !has_data) return fail("invalid private data");
  // The stored index is range-checked before it selects a key set.
  if (private_data_key_index_ < 0 || private_data_key_index_ >= get_key_set_count()) {
    return fail("invalid key index");
  }
  const symmetric_reference& key = get_private_data_symmetric_key(manager, private_data_key_index_);
  return vaulder::open_supplied_object(manager, key, private_data_key_, private_data_, builder,
                                       vaulder::kAnyClass, kGet, out);
}
