// vaulder_database: the office data and share groups the server sends, stored once each and
// verified once per opening.
//
// Both are signed by a security officer, another member of the office: a record whose
// signature does not verify is refused with a log line rather than stopping the client, since
// the same stored or relayed bytes would stop it again at every start.
#include "engine/base/log.h"
#include "engine/database/database.h"
#include "engine/records/sealed_object.h"

// Verifies before it opens a transaction, so a refused record leaves the stored one as it was. The
// lock is held from the check through the commit. The copy is both verified and written, and the
// caller's record is not modified.
bool vaulder_database::set_local_office_data(vaulder_crypto_manager& manager,
                                             const vaulder_office_data& office_data) {
  static constexpr char kFunction[] = "vaulder_database::set_local_office_data";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  vaulder_office_data checked(office_data);
  if (!checked.verify_signature(manager, *this, std::nullopt)) {
    vaulder::WriteLogLine(std::string(kFunction) + ": invalid signature");
    return false;
  }
  begin_transaction();
  write_office_data(checked);
  commit_transaction();
  return true;
}

// Returns true with key index -1, null options and an empty signature when no office data was ever
// set. False means a bad signature or undecodable data, and the outputs then hold those same empty
// values, so a caller has to look at the return value to tell the cases apart.
bool vaulder_database::get_local_office_data(vaulder_crypto_manager& manager,
                                             vaulder_object_builder builder, int32_t* key_index,
                                             std::unique_ptr<vaulder_serialized_object>& options,
                                             vaulder_digital_signature& signature) {
  static constexpr char kFunction[] = "vaulder_database::get_local_office_data";
  critical_section_guard lock(&section_);
  // Used without a null test here and in the digest method, so fetch_office_data has to return an
  // object even when nothing was set; is_set tells the difference.
  std::unique_ptr<vaulder_office_data> copy = fetch_office_data();
  *key_index = -1;
  options.reset();
  signature = vaulder_digital_signature();
  if (!copy->is_set()) return true;
  // The flag is set only after a successful check, so a record that fails is verified and logged
  // again on every call.
  if (!office_data_verified_) {
    if (!copy->verify_signature(manager, *this, std::nullopt)) {
      vaulder::WriteLogLine(std::string(kFunction) + ": invalid signature");
      return false;
    }
    office_data_verified_ = true;
  }
  std::unique_ptr<vaulder_serialized_object> object;
  // Decoding runs on each call, even when the signature check is skipped. It fills a local
  // pointer, so the outputs are assigned only once nothing can be refused any more.
  if (!vaulder::decode_supplied_object(copy->get_data(), builder, vaulder::kAnyClass, object)) {
    vaulder::WriteLogLine(std::string(kFunction) + ": corrupt data");
    return false;
  }
  *key_index = copy->get_signature().get_key_index();
  options = std::move(object);
  signature = copy->get_signature();
  return true;
}

// Digests the stored record as it is, without verifying it or asking whether it was ever set.
void vaulder_database::get_local_office_data_digest(vaulder_crypto_manager& manager,
                                                    ClearBuffer& digest) {
  critical_section_guard lock(&section_);
  fetch_office_data()->get_digest(manager, digest);
}

// Follows the same order as set_local_office_data: verify first, then write in a transaction of
// its own, so a refusal changes nothing stored.
bool vaulder_database::set_local_share_groups(vaulder_crypto_manager& manager,
                                              const vaulder_share_groups& share_groups) {
  static constexpr char kFunction[] = "vaulder_database::set_local_share_groups";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  vaulder_share_groups checked(share_groups);
  if (!checked.verify_signature(manager, *this, std::nullopt)) {
    vaulder::WriteLogLine(std::string(kFunction) + ": invalid signature");
    return false;
  }
  begin_transaction();
  write_share_groups(share_groups);
  commit_transaction();
  return true;
}

// A null result means the stored signature was refused. Groups that were never set come back as an
// object whose is_set is false, so callers have to test for both.
std::unique_ptr<vaulder_share_groups> vaulder_database::get_local_share_groups(
    vaulder_crypto_manager& manager) {
  static constexpr char kFunction[] = "vaulder_database::get_local_share_groups";
  critical_section_guard lock(&section_);
  std::unique_ptr<vaulder_share_groups> copy = fetch_share_groups();
  if (copy->is_set() && !share_groups_verified_) {
    // Verification works on a second copy, so the caller receives the record exactly as it was
    // fetched.
    vaulder_share_groups checked(*copy);
    if (!checked.verify_signature(manager, *this, std::nullopt)) {
      vaulder::WriteLogLine(std::string(kFunction) + ": invalid signature");
      return nullptr;
    }
    share_groups_verified_ = true;
  }
  return copy;
}

// Like the office data digest, this reads the stored record without a signature check.
void vaulder_database::get_local_share_groups_digest(vaulder_crypto_manager& manager,
                                                     ClearBuffer& digest) {
  critical_section_guard lock(&section_);
  fetch_share_groups()->get_digest(manager, digest);
}
