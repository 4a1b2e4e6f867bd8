// The databases the record tests run on. Each factory opens a database whose current local
// user is `current_user` (stored along), behind the small seeding interface the tests need;
// record tests are typed over `database_factories`, so a database that joins the list runs
// every one of them.
//
// Test code only.
#ifndef ENGINE_RECORDS_TESTING_DATABASE_FACTORIES_H
#define ENGINE_RECORDS_TESTING_DATABASE_FACTORIES_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/crypto/crypto_manager.h"
#include "engine/database/database.h"
#include "engine/records/object_private_data.h"
#include "engine/records/record_database.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/memory_database.h"
#include "engine/records/user.h"
#include "platform/testing/fake_file_system.h"

namespace vaulder {

namespace records_testing {

// A database under test and the writes that seed it.
class database_under_test {
 public:
  virtual ~database_under_test() = default;
  virtual vaulder_record_database& database() = 0;
  // Stores a copy of `user`, replacing a stored user of the same name.
  virtual void store_user(const vaulder_user& user) = 0;
  // Stores a copy of `record` as the private data of its user and object.
  virtual void store_object_private_data(const vaulder_object_private_data& record) = 0;
  // Whether a user listed with trust carries the trust path it was stored with. The local
  // database derives trust from the signatures instead (its own tests cover that).
  virtual bool keeps_stored_trust_paths() const { return false; }
};

// Stores every user of `office`.
inline void store_office(database_under_test& database, const fixture_office& office) {
  for (const auto& user : office.users()) database.store_user(*user);
}

// A database of `Factory` holding the fixture office of `level`, alice its current user.
template <class Factory>
std::unique_ptr<database_under_test> office_database(int32_t level) {
  fixture_office& office = fixture_office::at_level(level);
  auto database = Factory::make(office.manager(), office.user("alice"));
  store_office(*database, office);
  return database;
}

class memory_database_under_test : public database_under_test {
 public:
  explicit memory_database_under_test(const vaulder_user& current_user) {
    database_.store_user(current_user);
    database_.set_current_user(current_user.get_username());
  }
  vaulder_record_database& database() override { return database_; }
  void store_user(const vaulder_user& user) override { database_.store_user(user); }
  void store_object_private_data(const vaulder_object_private_data& record) override {
    database_.store_object_private_data(record);
  }
  bool keeps_stored_trust_paths() const override { return true; }

 private:
  memory_database database_;
};

struct memory_database_factory {
  static std::unique_ptr<database_under_test> make(vaulder_crypto_manager&,
                                                   const vaulder_user& current_user) {
    return std::make_unique<memory_database_under_test>(current_user);
  }
};

// The local database on an in-memory file system, its current user opened with the fixture
// passphrase of that name where the user is a fixture office member. The records see it
// through a view that rates a user list with trust by calculating trust over it from the
// current user (without verification): in the client a login fills the database's trust
// cache first (update_trust_cache, which the database's own tests cover), and a test
// database has neither the login nor the merged timestamps that needs.
class local_database_under_test : public database_under_test {
 public:
  local_database_under_test(vaulder_crypto_manager& manager, const vaulder_user& current_user)
      : database_(fs_), view_(database_, manager, current_user.get_username()) {
    const std::string name = current_user.get_username();
    EXPECT_EQ(database_.create_database("/data", vaulder_database::kDatabaseType,
                                        current_user.get_officename(), name),
              vaulder_database::open_result::kOpened);
    store_user(current_user);
    for (const auto& member : fixture_office::members()) {
      if (name == member.name) {
        database_.set_current_local_user(name, manager, ObfuscatedString(member.passphrase));
      }
    }
  }
  vaulder_record_database& database() override { return view_; }
  void store_user(const vaulder_user& user) override {
    std::unique_ptr<vaulder_user> copy = user.clone();
    database_.begin_transaction();
    database_.write_user(*copy);
    database_.commit_transaction();
  }
  void store_object_private_data(const vaulder_object_private_data& record) override {
    std::unique_ptr<vaulder_object_private_data> copy = record.clone();
    database_.begin_transaction();
    database_.write_object_private_data(*copy);
    database_.commit_transaction();
  }

 private:
  class trust_view : public vaulder_record_database {
   public:
    trust_view(vaulder_database& database, vaulder_crypto_manager& manager, std::string root)
        : database_(database), manager_(manager), root_(std::move(root)) {}
    std::unique_ptr<vaulder_user> get_safe_user(const std::string& name) override {
      return database_.get_safe_user(name);
    }
    std::shared_ptr<const vaulder_user> find_safe_user(const std::string& name) override {
      return database_.find_safe_user(name);
    }
    void fetch_user_cached(const std::string& name, bool* exists, bool* enabled) override {
      database_.fetch_user_cached(name, exists, enabled);
    }
    void get_local_user_info(vaulder_user_info& users, bool with_trust) override {
      database_.get_local_user_info(users, false);
      if (with_trust) database_.calculate_trust(manager_, root_, users, 0, false);
    }
    bool get_current_user_object_private_data(
        vaulder_crypto_manager& manager, uint64_t object_id, vaulder_object_builder builder,
        uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) override {
      return database_.get_current_user_object_private_data(manager, object_id, builder, class_tag,
                                                            out);
    }

   private:
    vaulder_database& database_;
    vaulder_crypto_manager& manager_;
    std::string root_;
  };

  platform::testing::FakeFileSystem fs_;
  vaulder_database database_;
  trust_view view_;
};

struct local_database_factory {
  static std::unique_ptr<database_under_test> make(vaulder_crypto_manager& manager,
                                                   const vaulder_user& current_user) {
    return std::make_unique<local_database_under_test>(manager, current_user);
  }
};

using database_factories = ::testing::Types<memory_database_factory, local_database_factory>;

}  // namespace records_testing

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_DATABASE_FACTORIES_H
