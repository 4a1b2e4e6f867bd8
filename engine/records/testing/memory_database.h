// The local database as the records see it, held in memory for the record tests: users and
// object private data in maps under one mutex, kept through counted record pointers as the
// local database keeps its cached records, with copies handed out.
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_MEMORY_DATABASE_H
#define ENGINE_RECORDS_TESTING_MEMORY_DATABASE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/records/object_private_data.h"
#include "engine/records/record_database.h"
#include "engine/records/record_pointer.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"

namespace vaulder {

namespace records_testing {

class memory_database : public vaulder_record_database {
 public:
  // Stores a clone of `user` (replacing one of the same name).
  void store_user(const vaulder_user& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    users_[user.get_username()].reset(user.clone().release());
  }
  // The user whose private data get_current_user_object_private_data reads.
  void set_current_user(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_user_ = name;
  }
  // Stores a clone of `record` under its user name and object id.
  void store_object_private_data(const vaulder_object_private_data& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    private_data_[{record.get_username(), record.get_object_id()}].reset(record.clone().release());
  }

  std::unique_ptr<vaulder_user> get_safe_user(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = users_.find(name);
    if (found == users_.end()) {
      VAULDER_FATAL_TEXT("vaulder_database::get_safe_user", "user not found");
    }
    return found->second->clone_safe();
  }

  std::shared_ptr<const vaulder_user> find_safe_user(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = users_.find(name);
    if (found == users_.end()) return nullptr;
    return found->second->clone_safe();
  }

  void fetch_user_cached(const std::string& name, bool* exists, bool* enabled) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = users_.find(name);
    *exists = found != users_.end();
    *enabled = *exists && found->second->is_enabled();
  }

  void get_local_user_info(vaulder_user_info& users, bool with_trust) override {
    std::lock_guard<std::mutex> lock(mutex_);
    users.remove_all();
    // std::map orders std::string keys by char_traits<char>::compare, which compares as
    // unsigned bytes: the byte-wise order of names.
    for (const auto& [name, user] : users_) {
      std::unique_ptr<vaulder_user> copy = user->clone_public();
      if (!with_trust) copy->get_trust_path().copy(vaulder_user_trust_path());
      users.add(std::move(copy));
    }
  }

  bool get_current_user_object_private_data(
      vaulder_crypto_manager& manager, uint64_t object_id, vaulder_object_builder builder,
      uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto record = private_data_.find({current_user_, object_id});
    const auto owner = users_.find(current_user_);
    if (record == private_data_.end() || owner == users_.end()) return false;
    std::unique_ptr<vaulder_serialized_object> object;
    if (!record->second->get_private_data(manager, *owner->second, builder, class_tag, object)) {
      return false;
    }
    out = std::move(object);
    return true;
  }

 private:
  std::mutex mutex_;
  std::string current_user_;                                           // guarded by mutex_
  std::map<std::string, vaulder_record_pointer<vaulder_user>> users_;  // guarded by mutex_
  std::map<std::pair<std::string, uint64_t>, vaulder_record_pointer<vaulder_object_private_data>>
      private_data_;  // guarded by mutex_
};

}  // namespace records_testing

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_MEMORY_DATABASE_H
