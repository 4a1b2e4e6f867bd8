// What a logged-in client reads of the application's own records, checked against the records'
// makers: the tests of the in-process server and of the server program share it.
#ifndef TESTING_SERVER_CLIENT_RECORDS_TEST_SUPPORT_H
#define TESTING_SERVER_CLIENT_RECORDS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "testing/server/client_records.h"

namespace vaulder::client_testing {

// The policy (at `level`, its welcome message naming `office_name`) and `user`'s options read
// through the engine client equal, byte for byte, what the makers give.
inline void expect_client_records_read_back(vaulder_client& client, const std::string& office_name,
                                            int32_t level, const std::string& user) {
  using crypto_objects_test::write_object;
  std::unique_ptr<vaulder_serialized_object> policy;
  int32_t read_level = -2;
  ClearBuffer signature;
  ASSERT_TRUE(client.get_office_data(policy, read_level, signature));
  auto* read_policy = dynamic_cast<COfficeOptions*>(policy.get());
  ASSERT_NE(read_policy, nullptr);
  EXPECT_EQ(read_level, level);
  EXPECT_EQ(read_policy->SecurityLevel, level);
  EXPECT_EQ(read_policy->GetCustomText(COfficeOptions::kWelcomeMessageSlot),
            "Welcome to " + office_name);
  EXPECT_EQ(write_object(*read_policy),
            write_object(*test_server::client_records_policy(office_name, level)));

  std::unique_ptr<vaulder_serialized_object> options;
  ASSERT_TRUE(client.get_current_user_private_data(options));
  auto* read_options = dynamic_cast<COptions*>(options.get());
  ASSERT_NE(read_options, nullptr);
  EXPECT_EQ(read_options->ReservedStringList, std::vector<std::string>{user});
  EXPECT_TRUE(read_options->IsFilterHidden(5));
  EXPECT_EQ(write_object(*read_options), write_object(*test_server::client_records_options(user)));
}

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_CLIENT_RECORDS_TEST_SUPPORT_H
