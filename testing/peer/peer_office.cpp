/*
 * Builds a whole office in memory from its options (users with keys and signatures, signed office
 * data and share groups, private data) and then answers for it as a server would. Construction
 * runs in one fixed order, since later steps sign with keys that earlier ones made. One counter
 * numbers the records, and clients page through them by asking for what comes after a timestamp
 * they hold. Records go out as copies, taken under one mutex; helpers ending in _locked expect the
 * caller to hold it, except during construction, when no other thread has the office yet. Private
 * data only has its timestamps reserved at first, and each record is made when its owner's page
 * reaches it.
 */
#include "testing/peer/peer_office.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/lower_case.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/secure/serialization_wrappers.h"

namespace vaulder::test_peer {

// The users come first because user01 signs what follows. Private data reserves its timestamps
// from the object count in the options, so it can run before make_objects.
office::office(const office_options& options) : options_(options), fixed_time_(options.fixed_time) {
  // At least one user is needed, since users_[0] is the signer throughout; an office without
  // objects is allowed.
  if (options_.level < 0 || options_.level > 2 || options_.user_count < 1 ||
      options_.user_count > 9999 || options_.object_count < 0) {
    VAULDER_FATAL("office::office");
  }
  // user01 signs the office data, the share groups and the other key sets.
  const auto first = options_.members.find(user_name(0));
  if (first != options_.members.end() && first->second.without_key_set) {
    VAULDER_FATAL_TEXT("office::office", "user01 needs a key set");
  }
  manager_.initialize_session();
  uint8_t magic[8];
  manager_.make_pseudorandom_bytes(sizeof magic, true, magic);
  // Eight shifts of 8 bits replace the whole number, and the first byte drawn ends up highest: 01
  // 02 03 04 05 06 07 08 gives 0x0102030405060708.
  for (const uint8_t byte : magic) magic_number_ = (magic_number_ << 8) | byte;
  make_users();
  if (options_.with_office_data) make_office_data();
  make_share_groups();
  make_private_data();
  make_objects();
}

// The index counts from 0 and the name from 1: 0 gives user01, 9 gives user10. Two digits are only
// the minimum, so 99 gives user100.
std::string office::user_name(int32_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "user%02d", index + 1);
  return name;
}

namespace {

std::string passphrase_text(const std::string& user_name) { return "passphrase of " + user_name; }

}  // namespace

// Texts made by the options win; any other name, even one the office does not have, gets the
// default text rather than an error.
ObfuscatedString office::passphrase(const std::string& user_name) const {
  const auto made = made_passphrases_.find(user_name);
  if (made != made_passphrases_.end()) return ObfuscatedString(made->second.c_str());
  return ObfuscatedString(passphrase_text(user_name).c_str());
}

namespace {

// The time a request_time of this thread pinned (0: none).
thread_local int64_t pinned_time = 0;

}  // namespace

// A time pinned on this thread comes before the office's fixed time, and that before the system
// clock; 0 means not set for both. It takes no lock, so it can be called with mutex_ held.
int64_t office::server_time() const {
  if (pinned_time != 0) return pinned_time;
  const int64_t fixed = fixed_time_.load();
  return fixed != 0 ? fixed : platform::SystemClock().Now();
}

// Holds the time still for one request, so that records made during it carry the same time. A
// nested request_time finds a time already pinned and leaves it. The pin belongs to the thread and
// not to one office.
office::request_time::request_time(const office& office) : outer_(pinned_time) {
  if (outer_ == 0) pinned_time = office.server_time();
}

// The outermost one puts back 0 and lets time run again; a nested one puts back the time that was
// already pinned.
office::request_time::~request_time() { pinned_time = outer_; }

// The latest of the server time and the signers' key times: with a fixed time of 300 and keys made
// at 500, the signature is dated 500. Without this, a fixed time in the past would date signatures
// before their keys. Names without a key time are passed over.
int64_t office::signing_time_locked(const std::vector<std::string>& signers) const {
  int64_t time = server_time();
  for (const std::string& name : signers) {
    const auto made = key_times_.find(name);
    if (made != key_times_.end()) time = std::max(time, made->second);
  }
  return time;
}

// Works in passes: first each user with its own keys, then signatures between users, then the
// halves and shares given to other members, and timestamps last. The later passes need the key
// sets of users who may come later in the list, so they cannot join the first loop.
void office::make_users() {
  // Calibrated passphrase hashes stop at the minimum count, so a large office takes no
  // half second per user.
  records_testing::fast_hashing fast;
  // Read once, so that users without a key_time of their own share one time. It is the real clock
  // even when the office has a fixed time, which is why signatures go through signing_time_locked.
  const int64_t made_now = platform::SystemClock().Now();
  uint32_t policy_snapshot = 0;
  if (options_.makers.passphrase_policy) {
    manager_.make_passphrase_policy_snapshot(options_.makers.passphrase_policy(), policy_snapshot);
  }
  for (int32_t i = 0; i < options_.user_count; ++i) {
    const std::string name = user_name(i);
    const auto named = options_.members.find(name);
    const member_options member =
        named != options_.members.end() ? named->second : member_options{};
    key_times_[name] = member.key_time != 0 ? member.key_time : made_now;
    platform::FakeClock made(key_times_[name]);
    auto user = std::make_unique<vaulder_user>();
    user->set_username(name);
    // The records carry the office's name as its clients know it: they lower it at the
    // connect dialog, and send it so in every record they make.
    user->set_officename(lower_case(options_.office_name));
    user->set_security_level(options_.level);
    // Must come before change_passphrase: passphrase() looks the text up in this map and would
    // otherwise return the default one.
    if (options_.passphrase_text) made_passphrases_[name] = options_.passphrase_text(name);
    user->change_passphrase(manager_, -1, policy_snapshot, passphrase(name), made);
    if (!member.without_key_set) user->make_key_set(manager_, -1, made);
    // Unless the options say otherwise, user01 is the only security officer; an explicit false
    // holds for user01 too.
    user->set_security_officer(member.officer.value_or(i == 0));
    user->set_section_path(member.section_path);
    user->set_enabled(!member.disabled);
    user->set_full_name(member.full_name);
    user->set_email(member.email);
    if (member.password_reset_enrolled) {
      user->get_master_keys().split_encryption_master_key_for_password_reset(
          manager_, {ObfuscatedString("first pet"), ObfuscatedString("first street")},
          {ObfuscatedString("rex"), ObfuscatedString("elm")});
    }
    if (options_.makers.user_options && !member.without_key_set) {
      std::unique_ptr<vaulder_serialized_object> user_options = options_.makers.user_options(name);
      user->set_private_data(manager_, user_options.get());
    }
    users_.push_back(std::move(user));
    // The member's own key work is done by now, and user is empty after the move. Later passes
    // reach the record by name through acting_user_locked and close the keys again after use.
    close_keys_locked(name);
    auto activity = std::make_unique<vaulder_user_activity>();
    activity->user_name = name;
    activities_.push_back(std::move(activity));
  }
  // A signature is dated no earlier than the key sets it joins.
  const auto has_key_set = [](const vaulder_user& user) { return user.get_key_set_count() > 0; };
  // user01 signs every other key set, and each user also signs the next one's. With three users,
  // user01 signs user02 and user03, and user02 signs user03. A user without a key set neither
  // signs nor is signed, so if user02 has none, only user01 signs user03.
  for (size_t i = 1; options_.with_key_set_signatures && i < users_.size(); ++i) {
    if (!has_key_set(*users_[i])) continue;
    platform::FakeClock by_root(
        signing_time_locked({users_[0]->get_username(), users_[i]->get_username()}));
    static_cast<void>(users_[0]->sign_user_key_set(*users_[i], manager_, true, by_root));
    if (i + 1 < users_.size() && has_key_set(*users_[i + 1])) {
      const std::string name = users_[i]->get_username();
      platform::FakeClock clock(signing_time_locked({name, users_[i + 1]->get_username()}));
      vaulder_user& signer = acting_user_locked(name);
      static_cast<void>(signer.sign_user_key_set(*users_[i + 1], manager_, false, clock));
      close_keys_locked(name);
    }
  }
  // Password-reset halves and account-recovery enrolments, once every holder has its key set.
  for (const auto& [name, member] : options_.members) {
    if (!member.password_reset_enrolled) continue;
    for (const std::string& coordinator : member.password_reset_coordinators) {
      // A coordinator must have a key set, since the newest one, at count - 1, receives the half.
      // The split itself was made in the first loop, for enrolled members only.
      const vaulder_user& holder = user_locked(coordinator);
      acting_user_locked(name).get_master_keys().distribute_other_half_for_password_reset(
          manager_, holder.get_key_set(holder.get_key_set_count() - 1));
      close_keys_locked(name);
    }
  }
  for (const auto& [name, member] : options_.members) {
    if (member.account_recovery_agents.empty()) continue;
    // The split takes all agents in one call, so their newest key sets are gathered first. The
    // pointers lead into records that users_ owns and are used only for that call. Each agent
    // needs a key set.
    std::vector<const vaulder_key_set*> key_sets;
    for (const std::string& agent : member.account_recovery_agents) {
      const vaulder_user& holder = user_locked(agent);
      key_sets.push_back(&holder.get_key_set(holder.get_key_set_count() - 1));
    }
    acting_user_locked(name).get_master_keys().split_encryption_master_key_for_account_recovery(
        manager_, member.account_recovery_threshold, static_cast<int32_t>(key_sets.size()),
        key_sets);
    close_keys_locked(name);
  }
  // Given once all changes to the records are done, in the order of users_, so that user01 has the
  // lowest.
  for (const auto& user : users_) user->set_timestamp(next_timestamp_locked());
}

// The maker in the options decides if there is one; otherwise a plain text stands in and the type
// is ignored. The metadata makers below follow the same pattern.
std::unique_ptr<vaulder_serialized_object> office::make_header(uint32_t type,
                                                               const std::string& text) const {
  if (options_.makers.header) return options_.makers.header(type, text);
  return std::make_unique<ClearBuffer>(("header of " + text).c_str());
}

std::unique_ptr<vaulder_serialized_object> office::make_metadata(uint32_t type,
                                                                 const std::string& text) const {
  if (options_.makers.metadata) return options_.makers.metadata(type, text);
  return std::make_unique<ClearBuffer>(("metadata of " + text).c_str());
}

std::unique_ptr<vaulder_serialized_object> office::make_version_metadata(uint32_t type,
                                                                         uint32_t kind) const {
  if (options_.makers.version_metadata) return options_.makers.version_metadata(type, kind);
  return std::make_unique<ClearBuffer>("version metadata");
}

// Without a maker, an object has one unique id text: the text passed in.
std::vector<std::string> office::make_unique_id_texts(uint32_t type,
                                                      const std::string& text) const {
  if (options_.makers.unique_id_texts) return options_.makers.unique_id_texts(type, text);
  return {text};
}

// Marks the newest key set only. The new timestamp makes users_after bring the changed record to
// clients that already hold the old one.
void office::mark_key_set_recovered(const std::string& user_name) {
  std::lock_guard<std::mutex> lock(mutex_);
  vaulder_user& user = user_locked(user_name);
  if (user.get_key_set_count() == 0) {
    VAULDER_FATAL_TEXT("office::mark_key_set_recovered", "the user has no key set");
  }
  user.get_key_set(user.get_key_set_count() - 1).mark_signing_key_lost();
  user.set_timestamp(next_timestamp_locked());
}

// The options are serialised into an envelope, and the signature comes last, once the level and
// data it goes with are set.
void office::make_office_data() {
  std::unique_ptr<vaulder_serialized_object> options =
      options_.makers.office_options
          ? options_.makers.office_options(options_.office_name)
          : std::make_unique<ClearBuffer>(("office options of " + options_.office_name).c_str());
  ClearBuffer envelope;
  serialize_object_to_array(*options, envelope);
  office_data_.set_set(true);
  office_data_.set_security_level(options_.level);
  office_data_.set_data(envelope);
  platform::FakeClock clock(signing_time_locked({users_[0]->get_username()}));
  office_data_.sign(manager_, *users_[0], clock);
}

void office::make_share_groups() {
  auto everyone = std::make_unique<vaulder_share_group>();
  everyone->set_name("Everyone");
  everyone->set_covered(true);
  for (const auto& user : users_) {
    everyone->get_share_list().set_permissions(user->get_username(),
                                               vaulder_object_share_list::kReader);
  }
  everyone->get_share_list().set_manager(users_[0]->get_username());
  // This group has a manager but no readers. It is signed by itself before it moves into the list,
  // since the pointer is empty afterwards.
  auto officers = std::make_unique<vaulder_share_group>();
  officers->set_name("Officers");
  officers->get_share_list().set_manager(users_[0]->get_username());
  platform::FakeClock clock(signing_time_locked({users_[0]->get_username()}));
  officers->sign(manager_, *users_[0], clock);
  share_groups_.set_set(true);
  share_groups_.get_groups().push_back(std::move(everyone));
  share_groups_.get_groups().push_back(std::move(officers));
  // The list is signed only when both groups are in it.
  share_groups_.sign(manager_, *users_[0], clock);
}

void office::make_private_data() {
  // Only the timestamps are given now, object by object and member by member as if the records
  // were made then: a large office's records (members times objects) are made when a member
  // asks for them.
  for (const auto& user : users_) {
    // Members without a key set get no private data. The position in this list is the owner's
    // rank, which fixes its timestamps, so the order must not change later.
    if (user->get_key_set_count() > 0) made_private_data_owners_.push_back(user->get_username());
  }
  made_private_data_objects_ = static_cast<size_t>(options_.object_count);
  made_private_data_first_ = last_timestamp_ + 1;
  // Reserves one timestamp per object and owner, object by object. With last_timestamp_ at 3,
  // three owners and two objects, object 1 gets 4, 5, 6 and object 2 gets 7, 8, 9; the counter
  // then stands at 9 and the next record gets 10.
  last_timestamp_ +=
      static_cast<int64_t>(made_private_data_objects_ * made_private_data_owners_.size());
}

// Makes one reserved record and keeps it. The owner's keys must be open, and rank must be the
// owner's own. Entering it in private_data_stamps_ keeps it from being made a second time.
const vaulder_object_private_data& office::hold_made_private_data_locked(vaulder_user& owner,
                                                                         size_t rank,
                                                                         size_t index) {
  const std::string& name = owner.get_username();
  const auto id = static_cast<uint64_t>(index + 1);
  std::unique_ptr<vaulder_serialized_object> object =
      options_.makers.private_data
          ? options_.makers.private_data(1, name, id)
          : std::make_unique<ClearBuffer>(
                ("notes of " + name + " on object " + std::to_string(id)).c_str());
  auto record = std::make_unique<vaulder_object_private_data>();
  record->set_object_id(id);
  record->set_username(name);
  record->set_time(server_time());
  record->set_private_data(object.get(), manager_, owner);
  // The reserved timestamp rather than a new one: with first 4 and three owners, index 1 and rank
  // 2 give 4 + 1 * 3 + 2 = 9. The record's time, by contrast, is that of the request that made it.
  const int64_t timestamp = made_private_data_first_ +
                            static_cast<int64_t>(index * made_private_data_owners_.size() + rank);
  record->set_timestamp(static_cast<uint64_t>(timestamp));
  private_data_stamps_[{name, id}] = timestamp;
  return *(private_data_[name][timestamp] = std::move(record));
}

// Makes whatever the owner's pages have not reached yet, leaving out objects whose record is
// already held or replaced. The keys are opened only if something is missing.
void office::hold_all_made_private_data_locked(const std::string& owner) {
  const size_t rank = made_private_data_rank_locked(owner);
  if (rank == made_private_data_owners_.size()) return;
  vaulder_user* opened = nullptr;
  for (size_t index = 0; index < made_private_data_objects_; ++index) {
    if (private_data_stamps_.count({owner, static_cast<uint64_t>(index + 1)}) != 0) continue;
    if (opened == nullptr) opened = &acting_user_locked(owner);
    hold_made_private_data_locked(*opened, rank, index);
  }
  if (opened != nullptr) close_keys_locked(owner);
}

// Returns the size of the list for a member who has no reserved private data; callers must check
// for that before using the rank.
size_t office::made_private_data_rank_locked(const std::string& owner) const {
  const auto found =
      std::find(made_private_data_owners_.begin(), made_private_data_owners_.end(), owner);
  return static_cast<size_t>(found - made_private_data_owners_.begin());
}

void office::get_office_data(vaulder_office_data& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  out.copy_from(office_data_);
}

void office::get_share_groups(vaulder_share_groups& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  out.copy_from(share_groups_);
}

void office::get_office_data_digest(ClearBuffer& digest) {
  std::lock_guard<std::mutex> lock(mutex_);
  office_data_.get_digest(manager_, digest);
}

void office::get_share_groups_digest(ClearBuffer& digest) {
  std::lock_guard<std::mutex> lock(mutex_);
  share_groups_.get_digest(manager_, digest);
}

// Gives up to count records newer than timestamp, in ascending order, making reserved ones on the
// way. They stay held, so a repeated request gets the same records again.
std::vector<std::unique_ptr<vaulder_object_private_data>> office::private_data_after(
    const std::string& owner, int64_t timestamp, size_t count, bool* more) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::unique_ptr<vaulder_object_private_data>> page;
  *more = false;
  // Two sequences ascending by timestamp, merged: the held records of the owner, and the
  // office's own that the owner has not replaced.
  auto& held = private_data_[owner];
  auto next_held = held.upper_bound(timestamp);
  const size_t rank = made_private_data_rank_locked(owner);
  const auto owners = static_cast<int64_t>(made_private_data_owners_.size());
  // Starting at the end means there are no reserved records, which is how it stays for a member
  // without a rank.
  size_t next_made = made_private_data_objects_;
  if (rank < made_private_data_owners_.size()) {
    const int64_t first = made_private_data_first_ + static_cast<int64_t>(rank);
    // The first index whose timestamp is later than the one given. With three owners and first at
    // 5, the owner's timestamps are 5, 8, ...: 6 gives (6 - 5) / 3 + 1 = 1, which is 8. Earlier
    // ones need their own case, because division rounds towards zero and 4 would also give 1,
    // losing the record at 5.
    next_made = timestamp < first ? 0 : static_cast<size_t>((timestamp - first) / owners + 1);
  }
  const auto made_stamp = [&](size_t index) {
    return made_private_data_first_ + static_cast<int64_t>(index) * owners +
           static_cast<int64_t>(rank);
  };
  vaulder_user* opened = nullptr;
  while (next_held != held.end() || next_made < made_private_data_objects_) {
    // On equal timestamps the held record goes first, and the reserved one is then skipped because
    // it is in private_data_stamps_. A record made here is inserted before next_held, so the loop
    // does not meet it twice and the iterator stays valid.
    const bool take_made = next_made < made_private_data_objects_ &&
                           (next_held == held.end() || made_stamp(next_made) < next_held->first);
    const uint64_t id =
        take_made ? static_cast<uint64_t>(next_made + 1) : next_held->second->get_object_id();
    // Private data of an object the owner may no longer see (taken off its share list,
    // deleted) stays with the server; the office's own record replaced by the owner is gone.
    const bool kept = visible_locked(id, owner) != nullptr &&
                      (!take_made || private_data_stamps_.count({owner, id}) == 0);
    // Checked only for a record that would go into the page, so more stays false when a full page
    // is followed by nothing the owner may see.
    if (kept && page.size() == count) {
      *more = true;
      break;
    }
    if (kept && take_made) {
      // Opened at most once per page, and not at all when every record is already held.
      if (opened == nullptr) opened = &acting_user_locked(owner);
      page.push_back(hold_made_private_data_locked(*opened, rank, next_made).clone());
    } else if (kept) {
      page.push_back(next_held->second->clone());
    }
    if (take_made) {
      ++next_made;
    } else {
      ++next_held;
    }
  }
  if (opened != nullptr) close_keys_locked(owner);
  return page;
}

int64_t office::magic_number() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return magic_number_;
}

void office::set_magic_number(int64_t magic_number) {
  std::lock_guard<std::mutex> lock(mutex_);
  magic_number_ = magic_number;
}

// Finds the name in any case, unlike user_for, and gives null when there is none.
std::unique_ptr<vaulder_user> office::find_user(const std::string& user_name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t index = user_index_any_case_locked(user_name);
  return index < users_.size() ? users_[index]->clone() : nullptr;
}

// Only the reader's own record is copied whole; the others go out as their public copies. As with
// private data, more is set only when a further record is really waiting.
std::vector<std::unique_ptr<vaulder_user>> office::users_after(int64_t timestamp, size_t count,
                                                               const std::string& reader,
                                                               bool* more) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::unique_ptr<vaulder_user>> page;
  *more = false;
  for (const auto& user : users_) {
    if (user->get_timestamp() <= timestamp) continue;
    if (page.size() == count) {
      *more = true;
      break;
    }
    page.push_back(user->get_username() == reader ? user->clone() : user->clone_public());
  }
  return page;
}

std::vector<std::unique_ptr<vaulder_user_activity>> office::activities() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::unique_ptr<vaulder_user_activity>> copies;
  for (const auto& activity : activities_) copies.push_back(activity->clone());
  return copies;
}

std::vector<std::unique_ptr<vaulder_user_activity>> office::online_activities() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::unique_ptr<vaulder_user_activity>> copies;
  for (const auto& activity : activities_) {
    if (activity->online) copies.push_back(activity->clone());
  }
  return copies;
}

// Counts connections, since a member can be logged in more than once; the newest login sets the
// status text. An unknown name changes nothing.
void office::log_in(const std::string& user_name, const std::string& status_text) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = server_time();
  for (const auto& activity : activities_) {
    if (activity->user_name != user_name) continue;
    ++connections_[user_name];
    activity->online = true;
    activity->status_text = status_text;
    activity->last_login = now;
    activity->last_activity = now;
  }
}

// True only when the member's last connection ends: after two logins the first call returns false
// and the member stays online, the second returns true, and a third returns false again. Unknown
// names also give false.
bool office::log_out(const std::string& user_name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto held = connections_.find(user_name);
  if (held == connections_.end() || held->second == 0) return false;
  if (--held->second > 0) return false;
  for (const auto& activity : activities_) {
    if (activity->user_name != user_name) continue;
    activity->online = false;
    activity->last_logout = server_time();
    activity->status_text.clear();
  }
  return true;
}

std::unique_ptr<vaulder_user_activity> office::activity(const std::string& user_name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& activity : activities_) {
    if (activity->user_name == user_name) return activity->clone();
  }
  return nullptr;
}

// Sorted as text, so in an office of more than 99 users user100 comes before user11.
std::vector<std::string> office::user_names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& user : users_) names.push_back(user->get_username());
  std::sort(names.begin(), names.end());
  return names;
}

// The name must match exactly. The record is whole for the user itself and public for another
// reader; null if there is no such user.
std::unique_ptr<vaulder_user> office::user_for(const std::string& user_name,
                                               const std::string& reader) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& user : users_) {
    if (user->get_username() == user_name) {
      return user_name == reader ? user->clone() : user->clone_public();
    }
  }
  return nullptr;
}

void office::set_status_text(const std::string& user_name, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = server_time();
  for (const auto& activity : activities_) {
    if (activity->user_name != user_name) continue;
    // A presence change is the member's latest activity: the Users lists show its time.
    activity->status_text = text;
    activity->last_activity = now;
  }
}

// For callers that do not hold mutex_. Code that already holds it must use next_timestamp_locked,
// as the mutex cannot be taken twice by one thread.
int64_t office::next_timestamp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_timestamp_locked();
}

int64_t office::next_timestamp_locked() { return ++last_timestamp_; }

// Reserved private data counts as given even before its record is made: with the counter at 9, 9
// passes and 10 does not. 0 passes as well.
bool office::gave_timestamp(int64_t timestamp) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The office gives every timestamp from the first on, one after another.
  return timestamp == 0 || (timestamp >= kFirstTimestamp && timestamp <= last_timestamp_);
}

}  // namespace vaulder::test_peer
