// The office a test peer serves: its users, made with the record code on the engine library
// (real keys, passphrases and key-set signatures), the server timestamps it hands out, its
// database magic number and the users' presence records.
//
// Users are named "user01", "user02", ...; user01 is a security officer and has signed every
// other user's key set (transitive trust), and each other user has signed the next one's.
// user01 has also signed the office data (at the office's level) and the share groups: a
// covered group "Everyone" (every user a reader, user01 manager) and a group "Officers" with
// its own signature. Every user holds private data about each object id 1 to object_count.
// Every record carries a server timestamp of its own, all of them distinct and rising in
// creation order, so that a synchronisation can page through them by timestamp.
//
// Threads: connections of several transport threads share one office; every member is
// guarded by `mutex_`, and what the office hands out are copies.
#ifndef TESTING_PEER_PEER_OFFICE_H
#define TESTING_PEER_PEER_OFFICE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/records/object_private_data.h"
#include "engine/records/office_data.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_activity.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder::test_peer {

struct office_options {
  std::string office_name = "Orrinvale Office";
  int32_t level = 0;  // the office's security level, 0..2
  int32_t user_count = 3;
  int32_t object_count = 2;
};

class office {
 public:
  // The first server timestamp the office gives.
  static constexpr int64_t kFirstTimestamp = 1000;
  // The server time of the office's audits and presence records.
  static constexpr int64_t kServerTime = 1700000000;

  explicit office(const office_options& options);
  office(const office&) = delete;
  office& operator=(const office&) = delete;

  const std::string& name() const { return options_.office_name; }
  int32_t level() const { return options_.level; }
  static std::string user_name(int32_t index);  // "user01" for index 0
  ObfuscatedString passphrase(const std::string& user_name) const;

  // The number the server's database is known by; the authentication answer carries it.
  int64_t magic_number() const;
  void set_magic_number(int64_t magic_number);

  // A full copy (secrets included) of the office's record of `user_name`, or null.
  std::unique_ptr<vaulder_user> find_user(const std::string& user_name) const;
  // The records of the users stamped after `timestamp`, oldest first, at most `count`, as
  // `reader` may see them: its own record whole, the others as secret-free copies. `more` is
  // set when further users were left out.
  std::vector<std::unique_ptr<vaulder_user>> users_after(int64_t timestamp, size_t count,
                                                         const std::string& reader,
                                                         bool* more) const;
  std::vector<std::unique_ptr<vaulder_user_activity>> activities() const;
  // Copies of the office data and share groups, and their fingerprints.
  void get_office_data(vaulder_office_data& out) const;
  void get_share_groups(vaulder_share_groups& out) const;
  void get_office_data_digest(ClearBuffer& digest);
  void get_share_groups_digest(ClearBuffer& digest);
  // `owner`'s private-data records stamped after `timestamp`, oldest first, at most `count`;
  // `more` as in users_after.
  std::vector<std::unique_ptr<vaulder_object_private_data>> private_data_after(
      const std::string& owner, int64_t timestamp, size_t count, bool* more) const;
  // Marks `user_name` online (last login and activity at the server time).
  void log_in(const std::string& user_name);
  void set_status_text(const std::string& user_name, const std::string& text);

  // A new server timestamp, above every one given so far.
  int64_t next_timestamp();
  // True for 0 and for every timestamp the office has given.
  bool gave_timestamp(int64_t timestamp) const;

  // The office's own crypto manager, whose session holds the users' opened keys.
  vaulder_crypto_manager& manager() { return manager_; }

 private:
  int64_t next_timestamp_locked();
  void make_users();
  void make_office_data();
  void make_share_groups();
  void make_private_data();

  const office_options options_;
  vaulder_crypto_manager manager_{0};

  mutable std::mutex mutex_;
  int64_t magic_number_ = 0;
  int64_t last_timestamp_ = kFirstTimestamp - 1;
  std::set<int64_t> given_timestamps_;
  std::vector<std::unique_ptr<vaulder_user>> users_;  // ascending by timestamp
  std::vector<std::unique_ptr<vaulder_user_activity>> activities_;
  vaulder_office_data office_data_;
  vaulder_share_groups share_groups_;
  // Ascending by timestamp.
  std::vector<std::unique_ptr<vaulder_object_private_data>> private_data_;
};

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_PEER_OFFICE_H
