// vaulder_object: the record itself: copies, serialization, the header and metadata under
// the header key, and the audit-trail predicates.
#include "engine/records/object.h"

#include <string>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/sealed_object.h"
#include "engine/secure/serialization_wrappers.h"

namespace {

// Makes a new object for each element, so the two arrays share nothing. Elements must not be null,
// since each is dereferenced; bufferize refuses null ones when it loads.
template <class T>
std::vector<std::unique_ptr<T>> deep_copy(const std::vector<std::unique_ptr<T>>& from) {
  std::vector<std::unique_ptr<T>> to;
  to.reserve(from.size());
  for (const auto& element : from) to.push_back(std::make_unique<T>(*element));
  return to;
}

// Throws on the first null element. Other methods here dereference audits and versions without a
// check and rely on this.
template <class T>
void refuse_null_elements(const std::vector<std::unique_ptr<T>>& array) {
  for (const auto& element : array) {
    if (element == nullptr)
      vaulder::throw_serialization_failure("vaulder_object::bufferize: invalid array");
  }
}

}  // namespace

// The owned arrays are copied element by element because unique_ptr cannot be copied. The two
// signature-verified flags are left out on purpose of this list: a plain copy does not inherit
// them, and working_copy transfers them itself.
vaulder_object::vaulder_object(const vaulder_object& other)
    : serialized_class(other),
      vaulder_record(other),
      type_(other.type_),
      object_id_(other.object_id_),
      timestamp_(other.timestamp_),
      unique_id_(other.unique_id_),
      lock_token_(other.lock_token_),
      share_list_(other.share_list_),
      share_list_signature_(other.share_list_signature_),
      next_audit_number_(other.next_audit_number_),
      audits_(deep_copy(other.audits_)),
      object_keys_(deep_copy(other.object_keys_)),
      local_object_key_(other.local_object_key_),
      local_key_index_(other.local_key_index_),
      encrypted_header_(other.encrypted_header_),
      encrypted_metadata_(other.encrypted_metadata_),
      header_key_(other.header_key_),
      header_signature_(other.header_signature_),
      next_version_id_(other.next_version_id_),
      versions_(deep_copy(other.versions_)) {}

vaulder_object::~vaulder_object() = default;

std::unique_ptr<vaulder_object> vaulder_object::clone() const {
  return std::unique_ptr<vaulder_object>(new vaulder_object(*this));
}

// A clone that also keeps the results of earlier signature checks, for the record and for each
// version. This holds because the contents are identical at this point.
std::unique_ptr<vaulder_object> vaulder_object::working_copy() const {
  auto copy = clone();
  copy->share_list_signature_verified_ = share_list_signature_verified_;
  copy->header_signature_verified_ = header_signature_verified_;
  // Indexes match because the clone's versions have the same count and order as this object's.
  for (size_t i = 0; i < versions_.size(); ++i) {
    copy->versions_[i]->set_metadata_verified(versions_[i]->is_metadata_verified());
    copy->versions_[i]->set_datastream_verified(versions_[i]->is_datastream_verified());
  }
  return copy;
}

// Moves the arrays and buffers out of the other object, which should not be used as a record
// afterwards. The verified flags come along because they describe the contents being taken. State
// in the base classes is not transferred.
void vaulder_object::take_contents(vaulder_object&& other) {
  type_ = other.type_;
  object_id_ = other.object_id_;
  timestamp_ = other.timestamp_;
  unique_id_ = std::move(other.unique_id_);
  lock_token_ = other.lock_token_;
  share_list_ = std::move(other.share_list_);
  share_list_signature_ = other.share_list_signature_;
  next_audit_number_ = other.next_audit_number_;
  audits_ = std::move(other.audits_);
  object_keys_ = std::move(other.object_keys_);
  local_object_key_ = std::move(other.local_object_key_);
  local_key_index_ = other.local_key_index_;
  encrypted_header_ = std::move(other.encrypted_header_);
  encrypted_metadata_ = std::move(other.encrypted_metadata_);
  header_key_ = std::move(other.header_key_);
  header_signature_ = other.header_signature_;
  next_version_id_ = other.next_version_id_;
  versions_ = std::move(other.versions_);
  share_list_signature_verified_ = other.share_list_signature_verified_;
  header_signature_verified_ = other.header_signature_verified_;
}

// One sequence serves both directions, so the order of these calls is the stored format. The steps
// after the storing check apply to loading only.
void vaulder_object::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(type_);
  serializer.bufferize(object_id_);
  serializer.bufferize(timestamp_);
  serializer.bufferize(unique_id_);
  serializer.bufferize(lock_token_);
  serializer.bufferize(share_list_);
  serializer.bufferize(share_list_signature_);
  serializer.bufferize(next_audit_number_);
  serializer.bufferize(audits_);
  serializer.bufferize(object_keys_);
  serializer.bufferize(local_object_key_);
  serializer.bufferize(local_key_index_);
  serializer.bufferize(encrypted_header_);
  serializer.bufferize(encrypted_metadata_);
  serializer.bufferize(header_key_);
  serializer.bufferize(header_signature_);
  serializer.bufferize(next_version_id_);
  serializer.bufferize(versions_);
  if (serializer.is_storing()) return;
  refuse_null_elements(audits_);
  refuse_null_elements(object_keys_);
  refuse_null_elements(versions_);
  // Results of a check on the previous contents say nothing about the bytes just read, so both
  // signatures count as unverified again.
  share_list_signature_verified_ = false;
  header_signature_verified_ = false;
}

// ---- Header and metadata --------------------------------------------------------------------

void vaulder_object::set_header_metadata(const symmetric_reference& object_key,
                                         vaulder_crypto_manager& manager,
                                         vaulder_serialized_object* header,
                                         vaulder_serialized_object* metadata) {
  // Encrypts header and metadata under one new header key, and keeps that key only in a form
  // encrypted with the object key. Whoever holds the object key can therefore reach both through
  // header_key_.
  if (header == nullptr || metadata == nullptr) {
    VAULDER_FATAL("vaulder_object::set_header_metadata");
  }
  // Each call makes a new header key, so both packages have to be replaced together; one left from
  // an earlier call would no longer match header_key_.
  symmetric_reference header_key;
  manager.make_symmetric_key(object_key, header_key);
  manager.encrypt_symmetric_key_with_symmetric_key(object_key, header_key, header_key_);
  for (const auto& [object, package] :
       {std::pair{header, &encrypted_header_}, std::pair{metadata, &encrypted_metadata_}}) {
    // Declared inside the loop so that each object is serialized into an empty buffer of its own.
    ClearBuffer envelope;
    vaulder::serialize_object_to_array(*object, envelope);
    manager.encrypt_buffer_with_symmetric_key(header_key, envelope, *package);
  }
  // The plain header key is not needed once both packages are written.
  header_key.reset();
}

// Recovers the object key from the copy encrypted under the user's local database key. A failure
// is logged and returned as false, so callers can choose whether it is fatal; require_object_key
// makes it so.
bool vaulder_object::open_object_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                     symmetric_reference& out) const {
  // Clears the caller's key first, so an early failure cannot leave an older key in place.
  out.reset();
  // An empty buffer means there is no local key. The index must name one of the user's key sets:
  // with three sets, 0 to 2 pass, while -1 and 3 are refused before the lookup.
  if (local_object_key_.GetSize() == 0 || local_key_index_ < 0 ||
      local_key_index_ >= user.get_key_set_count()) {
    vaulder::WriteLogLine("vaulder_object::open_object_key: missing key");
    return false;
  }
  if (!manager.check_decrypt_symmetric_key_with_symmetric_key(
          local_object_key_, user.get_local_database_symmetric_key(manager, local_key_index_),
          out)) {
    vaulder::WriteLogLine("vaulder_object::open_object_key: invalid key");
    return false;
  }
  return true;
}

// For callers that cannot go on without the key; the method name passed in identifies the caller
// in the fatal error.
void vaulder_object::require_object_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                        const char* method, symmetric_reference& out) const {
  if (!open_object_key(manager, user, out)) VAULDER_FATAL(method);
}

// Works through two layers: the object key opens header_key_, and that key opens the header
// package. The caller supplies the builder and class tag for the object expected inside.
bool vaulder_object::get_header(vaulder_crypto_manager& manager, vaulder_user& user,
                                vaulder_object_builder builder, uint32_t class_tag,
                                std::unique_ptr<vaulder_serialized_object>& out) const {
  out.reset();
  symmetric_reference object_key;
  if (!open_object_key(manager, user, object_key)) return false;
  return vaulder::open_supplied_object(manager, object_key, header_key_, encrypted_header_, builder,
                                       class_tag, "vaulder_object::get_header", out);
}

// Tests that both packages decrypt, without building objects from them; the plaintext is dropped
// after each round.
bool vaulder_object::header_opens(vaulder_crypto_manager& manager, vaulder_user& user) const {
  symmetric_reference object_key;
  if (!open_object_key(manager, user, object_key)) return false;
  for (const ClearBuffer* package : {&encrypted_header_, &encrypted_metadata_}) {
    ClearBuffer plaintext;
    if (!manager.check_indirect_decrypt_buffer_with_symmetric_key(object_key, header_key_, *package,
                                                                  plaintext)) {
      return false;
    }
  }
  return true;
}

// ---- Audit-trail predicates -----------------------------------------------------------------

bool vaulder_object::get_lock_info(std::string* lock_user_name, int64_t* lock_time,
                                   uint64_t* lock_token) const {
  // The token is handed out whatever the result, while name and time are written only when true is
  // returned. Each pointer may be null.
  if (lock_token != nullptr) *lock_token = lock_token_;
  // Walks from the last audit to the first, so the latest deciding action wins: Lock then Unlock
  // gives false, Unlock then Lock gives true. Other actions are passed over.
  for (auto audit = audits_.rbegin(); audit != audits_.rend(); ++audit) {
    const int32_t action = (*audit)->get_action();
    if (action == vaulder_object_audit::kUnlock || action == vaulder_object_audit::kOverrideLock) {
      return false;
    }
    if (action == vaulder_object_audit::kLock) {
      if (lock_user_name != nullptr) *lock_user_name = (*audit)->get_user_name();
      if (lock_time != nullptr) *lock_time = (*audit)->get_time();
      return true;
    }
  }
  return false;
}

// Folds the audits into a bit set, so repeated actions count once and their order is lost. Code 2
// gives 0x1, codes 3 and 4 give 0x2, and code 5 gives 1 << 2, or 0x4.
uint32_t vaulder_object::get_modify_flags() const {
  uint32_t flags = 0;
  for (const auto& audit : audits_) {
    const int32_t action = audit->get_action();
    // A record sent whole to a member who gains it starts with its Create audit.
    if (action == vaulder_object_audit::kCreate) continue;
    // Without these bounds a code below Lock would be taken for 0x2, and a large one would shift
    // beyond the 32 bits of the flags.
    if (action < vaulder_object_audit::kLock || action > vaulder_object_audit::kRollbackVersion) {
      VAULDER_FATAL("vaulder_object::get_modify_flags");
    }
    // Codes 3 and 4 share one bit; every later code has the bit of its distance from Lock.
    flags |= action <= vaulder_object_audit::kWithdrawnLock ? (action == 2 ? 0x1u : 0x2u)
                                                            : 1u << (action - 3);
  }
  return flags;
}

namespace {

// True as soon as one audit has one of the codes; an empty trail gives false.
bool has_action(const vaulder_object::audit_array& audits, std::initializer_list<int32_t> codes) {
  for (const auto& audit : audits) {
    for (const int32_t code : codes) {
      if (audit->get_action() == code) return true;
    }
  }
  return false;
}

}  // namespace

// Create counts here and in has_share_list_change, since a new record brings its first header and
// share list with it.
bool vaulder_object::has_header_change() const {
  return has_action(audits_,
                    {vaulder_object_audit::kCreate, vaulder_object_audit::kModifyMetadata});
}

bool vaulder_object::has_share_list_change() const {
  return has_action(audits_, {vaulder_object_audit::kCreate, vaulder_object_audit::kModifyShareList,
                              vaulder_object_audit::kModifyUnshareList});
}

bool vaulder_object::has_override_lock() const {
  return has_action(audits_, {vaulder_object_audit::kOverrideLock});
}

// Gives the whole trail one common time, replacing whatever each audit had.
void vaulder_object::set_audit_timestamps(int64_t time) {
  for (auto& audit : audits_) audit->set_time(time);
}

// Shifts the trail and the next number together, so the gaps stay as they were: audits 4 and 5
// with next 6 become 5 and 6 with next 7.
void vaulder_object::increment_audit_numbers() {
  for (auto& audit : audits_) audit->set_audit_number(audit->get_audit_number() + 1);
  ++next_audit_number_;
}

// Renumbers the trail and signs it again as this user. All names are checked before anything
// changes, because the user can only sign audits made in their own name.
void vaulder_object::advance_change_counters(vaulder_crypto_manager& manager, vaulder_user& user) {
  for (const auto& audit : audits_) {
    if (audit->get_user_name() != user.get_username()) {
      VAULDER_FATAL("vaulder_object::advance_change_counters");
    }
  }
  increment_audit_numbers();
  // Signing comes after the renumbering so that sign sees the final audit numbers.
  for (auto& audit : audits_) audit->sign(manager, user);
}
