// Shared by the local database tests: the folder names of a test database, users without keys,
// a database made on the in-memory file system, and the check that a fatal stop names its
// operation.
#ifndef ENGINE_DATABASE_TESTING_DATABASE_TEST_SUPPORT_H
#define ENGINE_DATABASE_TESTING_DATABASE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/database/database.h"
#include "engine/database/database_index.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/serialization/testing/serialization_test_support.h"
#include "engine/store/local_file_helpers.h"
#include "platform/testing/fake_file_system.h"
#include "testing/support/log_capture.h"

namespace vaulder {

namespace database_test {

using bytes = std::vector<uint8_t>;
using open_result = vaulder_database::open_result;
using vaulder::test_support::log_capture;

inline constexpr char kRoot[] = "/data";
inline constexpr char kUser[] = "alice";
inline constexpr char kOffice[] = "Orrinvale Office";

inline std::string folder_of(const std::string& user, const std::string& office = kOffice) {
  return std::string(kRoot) + "/" + user + "/" + office;
}
inline std::string record_file_of(const std::string& user, const std::string& office = kOffice) {
  return folder_of(user, office) + "/vaulder.dat";
}
inline std::string index_file_of(const std::string& user) {
  return record_file_of(user) + ".dat_index";
}

// A user record without keys: name, timestamp and a description that tells versions apart.
inline std::unique_ptr<vaulder_user> plain_user(const std::string& name, int64_t timestamp,
                                                const std::string& description = "") {
  auto user = std::make_unique<vaulder_user>();
  user->set_username(name);
  user->set_officename(kOffice);
  user->set_timestamp(timestamp);
  user->set_description(description);
  return user;
}

// Sets a file's bytes, making its folders first.
inline void put_file(platform::testing::FakeFileSystem& fs, const std::string& path,
                     const bytes& contents) {
  const std::string parent = path.substr(0, path.find_last_of('/'));
  EXPECT_TRUE(vaulder::CreateDirectoryPath(parent, fs)) << parent;
  fs.SetContents(path, contents);
}

// Whether some captured log line contains `text`.
inline bool logged(const std::string& text) {
  for (const std::string& line : log_capture::lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// A database of kUser in kOffice, created on an in-memory file system.
class database_fixture : public ::testing::Test {
 protected:
  database_fixture() : database_(fs_) {
    EXPECT_EQ(database_.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
  }

  // Writes `users` in one transaction.
  void write_users(const std::vector<std::unique_ptr<vaulder_user>>& users) {
    database_.begin_transaction();
    for (const auto& user : users) database_.write_user(*user);
    database_.commit_transaction();
  }

  // Captures from before the database opens, so that `logged` sees every line of the test.
  log_capture log_capture_;
  platform::testing::FakeFileSystem fs_;
  vaulder_database database_;
};

}  // namespace database_test

}  // namespace vaulder

#endif  // ENGINE_DATABASE_TESTING_DATABASE_TEST_SUPPORT_H
