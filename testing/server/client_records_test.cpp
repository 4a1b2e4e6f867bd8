// A client with the application's record callbacks logged in to an office that holds the
// application's own records reads the policy and its options back as they were made.
#include "testing/server/client_records.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {

using crypto_objects_test::write_object;

class ClientRecordsTest : public client_session_test {
 protected:
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 2;
    options.object_count = 1;
    options.level = 1;
    test_server::use_client_records(options.makers, options.level);
    office_ = new test_peer::office(options);
  }
  static void TearDownTestSuite() { client_session_test::TearDownTestSuite(); }
  void SetUp() override {
    client_session_test::SetUp();
    vaulder_client_callbacks callbacks = test_callbacks(&recorder_);
    test_server::use_client_records(callbacks);
    client_->set_callbacks(callbacks);
  }
};

TEST_F(ClientRecordsTest, PolicyAndOptionsReadBackEqual) {
  const std::string user = test_peer::office::user_name(1);
  start_server();
  ASSERT_TRUE(open_client(user));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));

  std::unique_ptr<vaulder_serialized_object> policy;
  int32_t level = -2;
  ClearBuffer signature;
  ASSERT_TRUE(client_->get_office_data(policy, level, signature));
  auto* read_policy = dynamic_cast<COfficeOptions*>(policy.get());
  ASSERT_NE(read_policy, nullptr);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(read_policy->SecurityLevel, 1);
  EXPECT_EQ(read_policy->CustomTexts[COfficeOptions::kWelcomeMessageSlot],
            "Welcome to " + office_->name());
  EXPECT_EQ(write_object(*read_policy),
            write_object(*test_server::client_records_policy(office_->name(), 1)));

  std::unique_ptr<vaulder_serialized_object> options;
  ASSERT_TRUE(client_->get_current_user_private_data(options));
  auto* read_options = dynamic_cast<COptions*>(options.get());
  ASSERT_NE(read_options, nullptr);
  EXPECT_EQ(read_options->GetReplyPrefix(), user + "> ");
  EXPECT_TRUE(read_options->IsFilterHidden(5));
  EXPECT_EQ(write_object(*read_options), write_object(*test_server::client_records_options(user)));
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace
}  // namespace vaulder::client_testing
