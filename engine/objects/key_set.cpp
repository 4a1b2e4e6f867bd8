// vaulder_key_set: lifecycle, serialized form, comparisons, expiry and signatures. The
// operations that compute are in key_set_keys.cpp.
#include "engine/objects/key_set.h"

#include <limits>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/objects/local_dates.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/serialization/serializer.h"

namespace {

// The sort key of signatures_. Lookup, insertion and the check after reading all pass this same
// function, so they agree on the order of the array.
std::string signer_name(const vaulder_digital_signature& signature) {
  return signature.get_signer_name();
}

}  // namespace

// Without the self-copy check, the reset at the end would close the key set's own handles. The
// target keeps its private blobs, so it can end up with public keys that do not belong to them.
void vaulder_key_set::copy_to(vaulder_key_set& target) const {
  if (&target == this) return;
  target.set_ = set_;
  target.signing_key_lost_ = signing_key_lost_;
  target.user_name_ = user_name_;
  target.office_name_ = office_name_;
  target.timestamp_ = timestamp_;
  target.key_index_ = key_index_;
  target.expiry_months_ = expiry_months_;
  target.creation_time_ = creation_time_;
  target.signing_public_key_ = signing_public_key_;
  target.encryption_public_key_ = encryption_public_key_;
  target.signatures_ = signatures_;
  // Handles the target had opened belong to its earlier keys and must not be served for the public
  // keys just copied in.
  target.reset_handles();
}

// The timestamp counts, so two otherwise equal copies differ once set_timestamp has changed only
// one of them. Signatures and the lost flag do not count.
bool vaulder_key_set::is_same_public_key(const vaulder_key_set& other) const {
  return set_ == other.set_ && user_name_ == other.user_name_ &&
         office_name_ == other.office_name_ && timestamp_ == other.timestamp_ &&
         key_index_ == other.key_index_ && expiry_months_ == other.expiry_months_ &&
         creation_time_ == other.creation_time_ &&
         signing_public_key_ == other.signing_public_key_ &&
         encryption_public_key_ == other.encryption_public_key_;
}

// Compares stored forms only. Handles are left out, so a key set with open keys equals the same
// one freshly read.
bool vaulder_key_set::operator==(const vaulder_key_set& other) const {
  return is_same_public_key(other) && signing_private_key_ == other.signing_private_key_ &&
         encryption_private_key_ == other.encryption_private_key_ &&
         !(check_key_ != other.check_key_) && private_data_key_ == other.private_data_key_ &&
         local_database_key_ == other.local_database_key_ &&
         cached_verification_key_ == other.cached_verification_key_;
}

// Takes the caller's name so that the fatal error names the operation that was called on an empty
// key set.
void vaulder_key_set::require_set(const char* function) const {
  if (!set_) VAULDER_FATAL(function);
}

// Drops only the opened keys. The stored blobs stay, and the getters that take master keys open
// them again on demand.
void vaulder_key_set::reset_handles() {
  signing_handle_.reset();
  encryption_handle_.reset();
  check_key_handle_.reset();
  private_data_handle_.reset();
  local_database_handle_.reset();
  cached_verification_handle_.reset();
}

// The signing blob and the signatures stay in place; it is the flag that makes both
// get_signing_key overloads fail. The encryption key and the three symmetric keys can still be
// opened again.
void vaulder_key_set::mark_signing_key_lost() {
  reset_handles();
  signing_key_lost_ = true;
}

const ClearBuffer& vaulder_key_set::get_signing_public_key() const {
  require_set("vaulder_key_set::get_signing_public_key");
  return signing_public_key_;
}

const ClearBuffer& vaulder_key_set::get_encryption_public_key() const {
  require_set("vaulder_key_set::get_encryption_public_key");
  return encryption_public_key_;
}

// The shorter of the two lifetimes wins, and -1 on one side leaves the other in force: limit 12
// with own 6 gives 6, limit 12 with own -1 gives 12, limit -1 with own 6 gives 6. With -1 on both
// sides there is no expiry and *expiry_date is left unwritten.
void vaulder_key_set::get_expiry_date(int32_t month_limit, bool* has_expiry,
                                      int64_t* expiry_date) const {
  require_set("vaulder_key_set::get_expiry_date");
  if (month_limit == -1 && expiry_months_ == -1) {
    *has_expiry = false;
    return;
  }
  *has_expiry = true;
  int32_t months = month_limit;
  if (months == -1 || (expiry_months_ != -1 && expiry_months_ <= months)) months = expiry_months_;
  // Key sets of other users arrive from the server: a creation time or lifetime outside the
  // calendar is logged and makes the key set expired rather than stopping the client.
  if (!vaulder::LocalMidnightAfterMonths(creation_time_, months, expiry_date)) {
    vaulder::WriteLogLine("vaulder_key_set::get_expiry_date: invalid expiry date");
    *expiry_date = std::numeric_limits<int64_t>::min();
  }
}

bool vaulder_key_set::is_expired(int32_t month_limit, platform::Clock& clock) const {
  require_set("vaulder_key_set::is_expired");
  bool has_expiry = false;
  int64_t expiry_date = 0;
  get_expiry_date(month_limit, &has_expiry, &expiry_date);
  // has_expiry is tested first because the date means nothing without it. The comparison is
  // strict: at the expiry moment itself the key set is still valid. The minimum value set for an
  // invalid date lies before any real clock time.
  return has_expiry && clock.Now() > expiry_date;
}

vaulder_digital_signature* vaulder_key_set::get_signature(const std::string& name) const {
  static constexpr char kFunction[] = "vaulder_key_set::get_signature";
  require_set(kFunction);
  vaulder_digital_signature* signature = vaulder::get_owned_by_name(signatures_, name, signer_name);
  if (signature == nullptr) VAULDER_FATAL(kFunction);
  return signature;
}

void vaulder_key_set::add_signature(std::unique_ptr<vaulder_digital_signature> signature) {
  static constexpr char kFunction[] = "vaulder_key_set::add_signature";
  require_set(kFunction);
  // Must come before the insertion, which reads the signer's name from the object.
  if (signature == nullptr) VAULDER_FATAL(kFunction);
  vaulder::put_owned_by_name(signatures_, std::move(signature), signer_name);
}

// One sequence serves both reading and writing, so the order of these calls is the serialized
// format. Moving, adding or dropping a line changes what version 2 means.
void vaulder_key_set::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(set_);
  serializer.bufferize(signing_key_lost_);
  serializer.bufferize(user_name_);
  serializer.bufferize(office_name_);
  serializer.bufferize(timestamp_);
  serializer.bufferize(key_index_);
  serializer.bufferize(expiry_months_);
  serializer.bufferize_time(creation_time_);
  serializer.bufferize(signing_public_key_);
  serializer.bufferize(signing_private_key_);
  serializer.bufferize(encryption_public_key_);
  serializer.bufferize(encryption_private_key_);
  serializer.bufferize(check_key_);
  serializer.bufferize(private_data_key_);
  serializer.bufferize(local_database_key_);
  serializer.bufferize(cached_verification_key_);
  serializer.bufferize(signatures_);
  // Writing leaves the opened keys usable. Only a read replaces the blobs, after which the old
  // handles no longer match them.
  if (serializer.is_storing()) return;
  reset_handles();
  // Lookup by signer depends on sorted, unique names, so input that breaks this is refused. The
  // members have already been overwritten by then, so a key set whose read failed should not be
  // used further.
  if (!vaulder::is_sorted_by_unique_name(signatures_, signer_name)) {
    vaulder::throw_serialization_failure("vaulder_key_set::bufferize: invalid signatures");
  }
}
