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
#include "engine/records/object_private_data.h"
#include "engine/records/record_database.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/memory_database.h"
#include "engine/records/user.h"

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

 private:
  memory_database database_;
};

struct memory_database_factory {
  static std::unique_ptr<database_under_test> make(vaulder_crypto_manager&,
                                                   const vaulder_user& current_user) {
    return std::make_unique<memory_database_under_test>(current_user);
  }
};

using database_factories = ::testing::Types<memory_database_factory>;

}  // namespace records_testing

}  // namespace vaulder

#endif  // ENGINE_RECORDS_TESTING_DATABASE_FACTORIES_H
