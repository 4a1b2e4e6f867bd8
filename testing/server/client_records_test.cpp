// A client with the application's record callbacks logged in to an office that holds the
// application's own records reads the policy and its options back as they were made.
#include "testing/server/client_records.h"

#include <memory>
#include <string>
#include <vector>

#include "testing/server/client_records_test_support.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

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

  expect_client_records_read_back(*client_, office_->name(), 1, user);
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
