// vaulder_database: the four merges that bring user data from the server into the database:
// full user records, the current user's private data, the fields security officers manage,
// and key signatures. Each runs in one store transaction of its own.
//
// Keys only ever grow: a received record whose key sets do not extend the stored ones (the
// stored key sets unchanged at the front, each added one stamped after them and not after the
// record) is refused with a log line, the stored record stays, and its timestamp does not
// count towards the last known user timestamp. The server's records reach every member, so
// one bad record must not stop every client at every synchronisation.
#include <algorithm>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"

namespace {

constexpr char kInvalidResponse[] = "invalid response from server";
constexpr char kInvalidUser[] = "invalid user";

// True, after a log line, when `received` would replace keys of `stored`.
bool refuses_keys(const char* function, const vaulder_user& received, const vaulder_user* stored) {
  if (stored == nullptr || !received.key_sets_differ_from(*stored, false)) return false;
  vaulder::WriteLogLine(std::string(function) + ": invalid key timestamp, the record of " +
                        received.get_username() + " is refused");
  return true;
}

// True when `stored`, the own record as the database holds it, was merged from a server record
// not older than `received` (so the server's passphrase material has not changed since) and
// carries the passphrase material the merge applied then, master keys as the received record.
bool passphrase_is_current(const vaulder_user* stored, const vaulder_user& received) {
  return stored != nullptr && stored->get_timestamp() >= received.get_timestamp() &&
         stored->get_passphrase_key().is_set() && stored->get_hashed_passphrase().is_set() &&
         stored->get_master_keys().is_set() == received.get_master_keys().is_set();
}

}  // namespace

bool vaulder_database::merge_local_users(vaulder_crypto_manager& manager, bool skip_old_records,
                                         const std::string& user_name,
                                         const ObfuscatedString& passphrase,
                                         std::vector<std::unique_ptr<vaulder_user>>& users,
                                         bool* keys_changed) {
  static constexpr char kFunction[] = "vaulder_database::merge_local_users";
  critical_section_guard lock(&section_);
  *keys_changed = false;
  const int64_t last = global_values(kFunction).last_known_user_timestamp;
  const std::string own =
      current_local_user_ != nullptr ? current_local_user_->get_username() : user_name;
  int64_t newest = 0;
  begin_transaction();
  for (const std::unique_ptr<vaulder_user>& received : users) {
    if (received == nullptr) return refuse_answer(kFunction, "no user record");
    vaulder_user& user = *received;
    user.set_change_mark(vaulder_user::kUnchanged);
    const bool is_own = user.get_username() == own;
    if (user.get_timestamp() <= last) {
      if (skip_old_records) continue;
      // Only one's own record may come again with an old timestamp (after a login).
      if (!is_own)
        return refuse_answer(kFunction, "invalid user timestamp of " + user.get_username());
    }
    const vaulder_record_pointer<vaulder_user> stored = find_user(user.get_username());
    if (refuses_keys(kFunction, user, stored.get())) continue;
    if (is_own && (stored ? user.key_sets_changed(*stored) : user.get_key_set_count() > 0)) {
      *keys_changed = true;
    }
    newest = std::max(newest, user.get_timestamp());
    if (is_own) {
      // The own record carries the passphrase material: open it under this session, and
      // re-apply the passphrase with the record's own age, expiry and policy snapshot unless
      // the material is current.
      if (!user.get_passphrase_key().is_set() || !user.get_hashed_passphrase().is_set()) {
        return refuse_answer(kFunction, "the user's own record without its passphrase material");
      }
      if (passphrase_is_current(stored.get(), user)) {
        // The stored copy came from this same server record and holds the passphrase applied
        // already: two calibrated hashes (about a second) at every login would buy nothing.
        stored->copy_passphrase_material(user);
        write_user(user);
        continue;
      }
      // Changed elsewhere under another passphrase (an officer's recovery, a change on
      // another machine): this session's passphrase cannot open it. The answer is refused and
      // the connection ends; the user logs in again with the new passphrase.
      if (!user.master_keys_open(manager, passphrase)) {
        return refuse_answer(kFunction,
                             "the user's own record does not open with the "
                             "session's passphrase");
      }
      user.open_master_keys(manager, passphrase);
      // Material this passphrase opens and validates at no less than the minimum count is
      // kept as the server holds it: re-applying would only draw new salts and counts, at the
      // price of two calibrated hashes (a second or more) at the first login into a new local
      // database. Anything else is re-applied. Not a change of passphrase either way: its age
      // and the history stay, or a login would restart the passphrase's expiry and add the
      // same passphrase to the history each time.
      if (!user.passphrase_material_current(manager, passphrase)) {
        user.reapply_passphrase(manager, passphrase);
      }
      opened_own_passphrase_key_ = user.get_passphrase_key();
    }
    write_user(user);
  }
  if (newest > last) set_last_known_user_timestamp(newest);
  commit_transaction();
  return true;
}

void vaulder_database::merge_local_user_private_data(const vaulder_user& server_copy) {
  critical_section_guard lock(&section_);
  vaulder_user& current = fetch_current_local_user();
  server_copy.copy_private_data(current);
  begin_transaction();
  write_user(current);
  commit_transaction();
}

void vaulder_database::merge_managed_users(std::vector<std::unique_ptr<vaulder_user>>& users) {
  static constexpr char kFunction[] = "vaulder_database::merge_managed_users";
  critical_section_guard lock(&section_);
  const int64_t last = global_values(kFunction).last_known_user_timestamp;
  int64_t newest = 0;
  begin_transaction();
  for (const std::unique_ptr<vaulder_user>& received : users) {
    if (received == nullptr) {
      vaulder::WriteLogLine(std::string(kFunction) + ": " + kInvalidResponse + ", no record");
      continue;
    }
    vaulder_user& user = *received;
    user.set_change_mark(vaulder_user::kUnchanged);
    newest = std::max(newest, user.get_timestamp());
    if (current_local_user_ != nullptr &&
        current_local_user_->get_username() == user.get_username()) {
      current_local_user_->copy_manage_data(user);
      current_local_user_->set_timestamp(user.get_timestamp());
      write_user(*current_local_user_);
      continue;
    }
    // An existing user keeps its keys, passphrase material and private data as stored.
    if (std::unique_ptr<vaulder_user> stored = fetch_user_cached(user.get_username())) {
      stored->copy_manage_data(user);
      stored->set_timestamp(user.get_timestamp());
      write_user(*stored);
      continue;
    }
    write_user(user);
  }
  if (newest > last) set_last_known_user_timestamp(newest);
  commit_transaction();
}

bool vaulder_database::merge_local_user_key_signatures(
    const std::vector<std::unique_ptr<vaulder_user_key_signature>>& signatures,
    const std::vector<int64_t>& timestamps,
    std::vector<std::unique_ptr<vaulder_user>>& full_users) {
  static constexpr char kFunction[] = "vaulder_database::merge_local_user_key_signatures";
  critical_section_guard lock(&section_);
  // A timestamp for every signature and a full record for every zero timestamp, checked
  // before any list is read: fewer is a malformed answer that would read past the end.
  if (timestamps.size() < signatures.size()) {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + kInvalidResponse);
    return false;
  }
  const auto zeros = static_cast<size_t>(
      std::count(timestamps.begin(),
                 timestamps.begin() + static_cast<std::ptrdiff_t>(signatures.size()), int64_t{0}));
  if (full_users.size() < zeros) {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + kInvalidResponse);
    return false;
  }
  const std::string own = fetch_current_local_user().get_username();
  const int64_t last = global_values(kFunction).last_known_user_timestamp;
  int64_t newest = 0;
  size_t next_full = 0;
  begin_transaction();
  for (size_t i = 0; i < signatures.size(); ++i) {
    if (signatures[i] == nullptr) return refuse_answer(kFunction, kInvalidResponse);
    const vaulder_user_key_signature& signature = *signatures[i];
    if (signature.user_name == own) return refuse_answer(kFunction, kInvalidUser);
    if (timestamps[i] != 0) {
      newest = std::max(newest, timestamps[i]);
      std::unique_ptr<vaulder_user> target = fetch_user_cached(signature.user_name);
      if (target == nullptr) return refuse_answer(kFunction, kInvalidUser);
      target->get_key_set(signature.key_index).add_signature(signature.get_signature_copy());
      target->set_timestamp(timestamps[i]);
      write_user(*target);
      continue;
    }
    // The server sent the whole record instead.
    std::unique_ptr<vaulder_user>& full = full_users[next_full++];
    if (full == nullptr) return refuse_answer(kFunction, kInvalidResponse);
    if (refuses_keys(kFunction, *full, find_user(full->get_username()).get())) continue;
    newest = std::max(newest, full->get_timestamp());
    write_user(*full);
  }
  if (newest > last) set_last_known_user_timestamp(newest);
  commit_transaction();
  return true;
}
