// vaulder_user: copies, plain accessors, the section and officer rules and the serialized
// form. The key hierarchy's operations are in user_passphrase.cpp, user_key_sets.cpp,
// user_key_signatures.cpp and user_private_data.cpp.
#include "engine/records/user.h"

#include "engine/base/fatal_error.h"
#include "engine/objects/owned_sorted_array.h"
#include "engine/serialization/serializer.h"

// Copies a user record at three levels of disclosure, moves groups of members between two records
// of one user, answers section and officer questions, and reads or writes the record as a stream.
// The private copy constructor backs the full clone, while the secret-free clone starts from a
// default record and assigns the members it may carry, and the public clone builds on that one.
// The officer rules all derive from the section path, where an empty entry ends the path. A member
// added to the class has to be considered in this constructor, in the secret-free clone and in the
// serialized order, since none of them picks it up by itself.
vaulder_user::vaulder_user(const vaulder_user& other)
    : serialized_class(other),
      vaulder_record(other),
      user_name_(other.user_name_),
      timestamp_(other.timestamp_),
      private_data_timestamp_(other.private_data_timestamp_),
      office_name_(other.office_name_),
      full_name_(other.full_name_),
      description_(other.description_),
      email_(other.email_),
      phone_(other.phone_),
      enabled_(other.enabled_),
      security_officer_(other.security_officer_),
      section_path_(other.section_path_),
      hashed_passphrase_(other.hashed_passphrase_),
      passphrase_key_(other.passphrase_key_),
      passphrase_history_(other.passphrase_history_),
      passphrase_history_dates_(other.passphrase_history_dates_),
      security_level_(other.security_level_),
      master_keys_(other.master_keys_),
      key_sets_(other.key_sets_),
      private_data_key_(other.private_data_key_),
      private_data_key_index_(other.private_data_key_index_),
      private_data_(other.private_data_),
      change_mark_(other.change_mark_),
      trust_path_(other.trust_path_),
      status_text_(other.status_text_),
      online_(other.online_),
      last_activity_(other.last_activity_),
      last_login_(other.last_login_),
      last_logout_(other.last_logout_),
      officer_view_(other.officer_view_),
      pending_passphrase_(other.pending_passphrase_) {}

// Uses new directly because the copy constructor is private, which std::make_unique could not
// call.
std::unique_ptr<vaulder_user> vaulder_user::clone() const {
  return std::unique_ptr<vaulder_user>(new vaulder_user(*this));
}

// Works by inclusion: whatever is not assigned below keeps its default, so a new secret member
// stays out unless someone adds it. The pending passphrase and the private-data timestamp are
// among those left out.
std::unique_ptr<vaulder_user> vaulder_user::clone_safe() const {
  auto copy = std::make_unique<vaulder_user>();
  // A default hashed passphrase takes the clock's time; the copy's is fixed instead, so that
  // two copies of one record are the same bytes whenever they are made.
  copy->hashed_passphrase_ = vaulder_hashed_passphrase(0);
  copy->change_mark_ = change_mark_;
  copy->trust_path_ = trust_path_;
  copy->status_text_ = status_text_;
  copy->online_ = online_;
  copy->last_activity_ = last_activity_;
  copy->last_login_ = last_login_;
  copy->last_logout_ = last_logout_;
  copy->officer_view_ = officer_view_;
  copy->timestamp_ = timestamp_;
  copy->enabled_ = enabled_;
  copy->security_officer_ = security_officer_;
  copy->user_name_ = user_name_;
  copy->office_name_ = office_name_;
  copy->section_path_ = section_path_;
  copy->full_name_ = full_name_;
  copy->description_ = description_;
  copy->email_ = email_;
  copy->phone_ = phone_;
  copy->security_level_ = security_level_;
  copy->key_sets_.reserve(key_sets_.size());
  // Key sets are appended in their original order because a key set's position is its key index.
  // Each goes into a fresh object, so the copy shares no key set with this record.
  for (const auto& key_set : key_sets_) {
    auto public_part = std::make_unique<vaulder_key_set>();
    key_set->copy_to(*public_part);
    copy->key_sets_.push_back(std::move(public_part));
  }
  return copy;
}

std::unique_ptr<vaulder_user> vaulder_user::clone_public() const {
  std::unique_ptr<vaulder_user> copy = clone_safe();
  copy->master_keys_ = master_keys_.public_part();
  return copy;
}

// Pulls from the argument into this record, the opposite direction to the two copy methods below.
// Both user name and office name must match, or the call is fatal before anything is changed.
// Timestamp, security level and key material stay as they were.
void vaulder_user::copy_manage_data(const vaulder_user& other) {
  if (user_name_ != other.user_name_ || office_name_ != other.office_name_) {
    VAULDER_FATAL("vaulder_user::copy_manage_data");
  }
  section_path_ = other.section_path_;
  full_name_ = other.full_name_;
  description_ = other.description_;
  email_ = other.email_;
  phone_ = other.phone_;
  enabled_ = other.enabled_;
  security_officer_ = other.security_officer_;
}

void vaulder_user::copy_passphrase_material(vaulder_user& other) const {
  if (user_name_ != other.user_name_ || office_name_ != other.office_name_) {
    VAULDER_FATAL("vaulder_user::copy_passphrase_material");
  }
  // These members travel together: the master keys and the history are held under the passphrase
  // key, so copying only some would leave the other record with material its own key cannot open.
  other.passphrase_key_ = passphrase_key_;
  other.hashed_passphrase_ = hashed_passphrase_;
  other.passphrase_history_ = passphrase_history_;
  other.passphrase_history_dates_ = passphrase_history_dates_;
  other.master_keys_ = master_keys_;
}

void vaulder_user::copy_private_data(vaulder_user& other) const {
  if (user_name_ != other.user_name_ || office_name_ != other.office_name_) {
    VAULDER_FATAL("vaulder_user::copy_private_data");
  }
  other.private_data_timestamp_ = private_data_timestamp_;
  other.private_data_key_ = private_data_key_;
  // The index is copied as it stands, so it refers to a position among the other record's key
  // sets, which are not copied here.
  other.private_data_key_index_ = private_data_key_index_;
  other.private_data_ = private_data_;
}

void vaulder_user::set_timestamp(int64_t timestamp) {
  timestamp_ = timestamp;
  for (const auto& key_set : key_sets_) {
    // Only a zero stamp is replaced, so accepted key sets keep their times. With stamps 100 and 0,
    // a call with 250 leaves 100 and 250.
    if (key_set->get_timestamp() == 0) key_set->set_timestamp(timestamp);
  }
}

void vaulder_user::set_activity_times(int64_t last_activity, int64_t last_login,
                                      int64_t last_logout) {
  last_activity_ = last_activity;
  last_login_ = last_login;
  last_logout_ = last_logout;
}

void vaulder_user::set_pending_passphrase(const ObfuscatedString& passphrase) {
  passphrase.SetToProtectedBuffer(pending_passphrase_);
}

bool vaulder_user::take_pending_passphrase(ObfuscatedString& out) {
  // Size zero is what marks that nothing is pending. The value is read out before the buffer is
  // emptied, so a second call returns false.
  if (pending_passphrase_.GetSize() == 0) return false;
  out.GetFromProtectedBuffer(pending_passphrase_);
  pending_passphrase_.Set(nullptr, 0);
  return true;
}

int32_t vaulder_user::get_section_depth() const {
  int32_t depth = 0;
  // Counting stops at the first empty entry, even if later ones are filled: a path of "A", "", "B"
  // has depth 1.
  while (depth < static_cast<int32_t>(section_path_.size()) && !section_path_[depth].empty()) {
    ++depth;
  }
  return depth;
}

std::string vaulder_user::get_level(int32_t n) const {
  if (n < 1) VAULDER_FATAL("vaulder_user::get_level");
  if (n > static_cast<int32_t>(section_path_.size())) return std::string();
  return section_path_[static_cast<size_t>(n - 1)];
}

std::string vaulder_user::get_section() const { return get_level(1); }

std::string vaulder_user::get_subsection() const { return get_level(2); }

// An officer with an empty first entry is neither a section nor a subsection officer; both tests
// then return false.
bool vaulder_user::is_section_security_officer() const {
  return security_officer_ && !get_section().empty() && get_subsection().empty();
}

bool vaulder_user::is_subsection_security_officer() const {
  return security_officer_ && !get_section().empty() && !get_subsection().empty();
}

// An officer with depth 0 covers every user, as the loop has nothing to compare. An officer at
// "Sales" covers a user at "Sales", "North", but not the reverse, because depth 1 is less than 2.
bool vaulder_user::is_security_officer_for(const vaulder_user& other) const {
  if (!security_officer_) return false;
  const int32_t depth = get_section_depth();
  if (other.get_section_depth() < depth) return false;
  for (int32_t n = 1; n <= depth; ++n) {
    if (get_level(n) != other.get_level(n)) return false;
  }
  return true;
}

// The same calls serve reading and writing, so their order is the stored format, and moving one
// would make existing records unreadable.
void vaulder_user::bufferize(vaulder_serializer& serializer) {
  serializer.bufferize(user_name_);
  serializer.bufferize(timestamp_);
  serializer.bufferize(private_data_timestamp_);
  serializer.bufferize(office_name_);
  serializer.bufferize(full_name_);
  serializer.bufferize(description_);
  serializer.bufferize(email_);
  serializer.bufferize(phone_);
  serializer.bufferize(enabled_);
  serializer.bufferize(security_officer_);
  serializer.bufferize(section_path_);
  serializer.bufferize(hashed_passphrase_);
  serializer.bufferize(passphrase_key_);
  serializer.bufferize(passphrase_history_);
  serializer.bufferize_time_array(passphrase_history_dates_);
  serializer.bufferize(security_level_);
  serializer.bufferize(master_keys_);
  serializer.bufferize(key_sets_);
  serializer.bufferize(private_data_key_);
  serializer.bufferize(private_data_key_index_);
  serializer.bufferize(private_data_);
  // The null check matters only after a read. By then the members have already been overwritten,
  // so a record whose read fails here should not be used. Code such as the secret-free clone
  // dereferences key sets without testing them and relies on this check.
  if (serializer.is_storing()) return;
  for (const auto& key_set : key_sets_) {
    if (key_set == nullptr)
      vaulder::throw_serialization_failure("vaulder_user::bufferize: invalid key sets");
  }
}
