/*
 * Keeps an owned vector of users and a name index in step, so that a name leads straight to a
 * position. Appending and merging update the index as they go, while extraction shifts positions
 * and rebuilds it at the end. Lookups hand out plain pointers, and replacing or removing a user
 * destroys the object behind them.
 */
#include "engine/records/user_info.h"

#include "engine/base/fatal_error.h"

std::unique_ptr<vaulder_user_info> vaulder_user_info::make_from(const user_array& users) {
  auto list = std::make_unique<vaulder_user_info>();
  for (const auto& user : users) list->add(user->clone());
  return list;
}

void vaulder_user_info::add(std::unique_ptr<vaulder_user> user) {
  // Read before the move below leaves `user` null.
  const int64_t timestamp = user->get_timestamp();
  // The size before the append is the position the new user will take.
  name_index_.SetAt(user->get_username(), static_cast<int32_t>(users_.size()));
  users_.push_back(std::move(user));
  if (timestamp > newest_timestamp_) newest_timestamp_ = timestamp;
}

void vaulder_user_info::remove_all() {
  users_.clear();
  users_.shrink_to_fit();
  name_index_.RemoveAll();
}

vaulder_user* vaulder_user_info::lookup(const std::string& name, bool must_exist) const {
  const int32_t* position = name_index_.Find(name);
  if (position == nullptr) {
    if (must_exist) VAULDER_FATAL("vaulder_user_info::lookup");
    return nullptr;
  }
  return users_[static_cast<size_t>(*position)].get();
}

void vaulder_user_info::merge_from(user_array& users) {
  // Taking from the back means the earliest of several equal names wins: with b stamped 3 and then
  // b stamped 5, 5 goes in first and 3 replaces it.
  while (!users.empty()) {
    std::unique_ptr<vaulder_user> user = std::move(users.back());
    users.pop_back();
    const int32_t* position = name_index_.Find(user->get_username());
    if (position == nullptr) {
      add(std::move(user));
    } else {
      users_[static_cast<size_t>(*position)] = std::move(user);
    }
  }
}

vaulder_user_info::user_array vaulder_user_info::extract_changed() {
  user_array changed;
  // Walking down, an erase shifts only users already visited, so none is skipped.
  for (size_t i = users_.size(); i-- > 0;) {
    const int32_t mark = users_[i]->get_change_mark();
    if (mark != vaulder_user::kNew && mark != vaulder_user::kChanged) continue;
    // The move comes first, because the erase destroys whatever the slot still owns.
    changed.push_back(std::move(users_[i]));
    users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Every user after a removed one has moved down: the index is rebuilt from the positions
  // that remain rather than left pointing one place off.
  if (!changed.empty()) rebuild_name_index();
  return changed;
}

void vaulder_user_info::rebuild_name_index() {
  name_index_.RemoveAll();
  for (size_t i = 0; i < users_.size(); ++i) {
    name_index_.SetAt(users_[i]->get_username(), static_cast<int32_t>(i));
  }
}

void vaulder_user_info::reset_trust_if_key_changed(const std::string& name, int32_t key_index) {
  vaulder_user* user = lookup(name, true);
  if (user->get_key_index() != key_index) user->get_trust_path().copy(vaulder_user_trust_path());
}

int32_t vaulder_user_info::count_usable_users_except(const std::string& name, int32_t expiry_months,
                                                     platform::Clock& clock) const {
  int32_t count = 0;
  for (const auto& user : users_) {
    if (user->get_username() != name && user->is_enabled() &&
        user->has_usable_key(expiry_months, clock)) {
      ++count;
    }
  }
  return count;
}
