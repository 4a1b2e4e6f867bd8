// vaulder_user_info: the in-memory list of user records that the engine client and the
// local database hand to the user interface, found by name, with the newest user timestamp.
//
// Invariant: the name index maps each user's name to the user's current position. A list
// that is given two users of one name maps the name to the later position.
//
// Built under the engine client's or the database's lock, then owned by one thread.
#ifndef ENGINE_RECORDS_USER_INFO_H
#define ENGINE_RECORDS_USER_INFO_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/rehash_map.h"
#include "engine/records/user.h"

class vaulder_user_info {
 public:
  using user_array = std::vector<std::unique_ptr<vaulder_user>>;

  vaulder_user_info() = default;
  vaulder_user_info(const vaulder_user_info&) = delete;
  vaulder_user_info& operator=(const vaulder_user_info&) = delete;

  // A list holding a clone of every user of `users`, in order.
  static std::unique_ptr<vaulder_user_info> make_from(const user_array& users);

  // Appends `user` (owned from now on), maps its name to its position and raises the newest
  // timestamp to the user's when that is larger.
  void add(std::unique_ptr<vaulder_user> user);
  // Deletes every user and empties the name index.
  void remove_all();
  // The user of that name (owned by the list), or null; with `must_exist` an absent name is
  // a broken invariant.
  vaulder_user* lookup(const std::string& name, bool must_exist) const;
  // Takes every user out of `users`, last first: a user of a new name is added, a user of a
  // listed name replaces that one in place. `users` is left empty.
  void merge_from(user_array& users);
  // Moves every user marked new or changed out of the list, last first, into the result
  // (empty when none is marked); the users that stay keep their name index right.
  user_array extract_changed();
  // Resets the trust of user `name` to a fresh "Untrusted" path when its current key index
  // is not `key_index`.
  void reset_trust_if_key_changed(const std::string& name, int32_t key_index);
  // The users other than `name` that are enabled and have a usable current key under the
  // key expiry limit `expiry_months` (-1: none).
  int32_t count_usable_users_except(const std::string& name, int32_t expiry_months,
                                    platform::Clock& clock = platform::SystemClock()) const;

  const user_array& get_users() const { return users_; }
  int64_t get_newest_timestamp() const { return newest_timestamp_; }

 private:
  void rebuild_name_index();

  user_array users_;
  CRehashMap<std::string, int32_t> name_index_;
  int64_t newest_timestamp_ = 0;
};

#endif  // ENGINE_RECORDS_USER_INFO_H
