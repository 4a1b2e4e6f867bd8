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
// passphrase of that name.
class local_database_under_test : public database_under_test {
 public:
  local_database_under_test(vaulder_crypto_manager& manager, const vaulder_user& current_user)
      : database_(fs_) {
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
  vaulder_record_database& database() override { return database_; }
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
  platform::testing::FakeFileSystem fs_;
  vaulder_database database_;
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
