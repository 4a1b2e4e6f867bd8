// Binding a profile: open() hands out why the local database was refused, so that the user
// interface can tell another running instance from damaged or foreign files and from a name
// that cannot name a folder. One row per reason, each on files the row prepares.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/vaulder_client.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

using open_result = vaulder_database::open_result;

struct open_case {
  const char* name;
  // Prepares the files and answers the user whose profile is then bound.
  std::function<std::string(class ClientOpenTest&)> prepare;
  open_result result;
  const char* reason;
};

void PrintTo(const open_case& row, std::ostream* out) { *out << row.name; }

class ClientOpenTest : public client_session_test, public ::testing::WithParamInterface<open_case> {
 public:
  vaulder_client::connection_settings settings(const std::string& user) {
    return loopback_settings(1, directory_.string(), user, office_->name(),
                             office_->passphrase(test_peer::office::user_name(0)));
  }
  std::filesystem::path folder_of(const std::string& user) {
    return directory_ / user / office_->name();
  }
  // A database of `user` made and closed again.
  void make_database(const std::string& user) {
    event_recorder recorder;
    vaulder_client client;
    client.set_callbacks(test_callbacks(&recorder));
    ASSERT_TRUE(client.open(settings(user)));
  }

  // A second engine client holding the first user's database open, as another instance would.
  std::unique_ptr<vaulder_client> holder_;
  event_recorder holder_recorder_;
};

const std::string kFirst = test_peer::office::user_name(0);
const std::string kSecond = test_peer::office::user_name(1);

TEST_P(ClientOpenTest, HandsOutWhyTheDatabaseWasRefused) {
  const open_case& row = GetParam();
  const std::string user = row.prepare(*this);
  vaulder_client::open_failure failure;
  failure.reason = "left from before";
  EXPECT_FALSE(client_->open(settings(user), &failure));
  EXPECT_EQ(client_->get_state(), vaulder_client::kClosed);
  EXPECT_EQ(failure.result, row.result);
  EXPECT_EQ(failure.reason, row.reason);
  if (holder_ != nullptr) holder_.reset();
  // Without the cause, the same profile opens (a fresh database where the files were foreign
  // or damaged is the user interface's choice, made here with create_new).
  if (row.result != open_result::kInvalidName) {
    vaulder_client::connection_settings again = settings(user);
    again.create_new = row.result != open_result::kLocked;
    vaulder_client::open_failure none;
    EXPECT_TRUE(client_->open(again, &none));
    EXPECT_EQ(none.result, open_result::kOpened);
    EXPECT_EQ(none.reason, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ClientOpenTest,
    ::testing::Values(
        open_case{"locked_by_a_second_client",
                  [](ClientOpenTest& t) {
                    t.holder_ = std::make_unique<vaulder_client>();
                    t.holder_->set_callbacks(test_callbacks(&t.holder_recorder_));
                    EXPECT_TRUE(t.holder_->open(t.settings(kFirst)));
                    return kFirst;
                  },
                  open_result::kLocked, "the database is locked by another instance"},
        open_case{"damaged",
                  [](ClientOpenTest& t) {
                    t.make_database(kFirst);
                    std::ofstream file(t.folder_of(kFirst) / vaulder_database::kRecordFileName,
                                       std::ios::binary | std::ios::trunc);
                    file << std::string(4096, '\xa5');
                    return kFirst;
                  },
                  open_result::kDamaged, "the record store is damaged"},
        open_case{"another_users_files",
                  [](ClientOpenTest& t) {
                    t.make_database(kFirst);
                    std::filesystem::create_directories(t.folder_of(kSecond).parent_path());
                    std::filesystem::copy(t.folder_of(kFirst), t.folder_of(kSecond),
                                          std::filesystem::copy_options::recursive);
                    return kSecond;
                  },
                  open_result::kInvalidDatabase, "invalid database"},
        open_case{"a_folder_name_refused", [](ClientOpenTest&) { return std::string("../user01"); },
                  open_result::kInvalidName, "invalid user or office name"}),
    [](const ::testing::TestParamInfo<open_case>& info) { return std::string(info.param.name); });

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
