// Result records, request ids and the dispatch's fail-stops of the engine client in a
// session against the test server.
#include "engine/messages/handshake_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {

class dispatching_client : public vaulder_client {
 public:
  using vaulder_client::on_client_message;
};

class ClientDispatchTest : public client_session_test {
 protected:
  void SetUp() override {
    client_session_test::SetUp();
    use_client<dispatching_client>();
  }
  // A session authenticated, with the user synchronisation pending.
  void authenticate() {
    start_server(held_at_synchronisation());
    run_handshake();
    ASSERT_TRUE(client_->is_session_ready());
  }
  void deliver(msg& message) {
    ClearBuffer bytes;
    serialize_object_to_array(message, bytes);
    static_cast<dispatching_client&>(*client_).on_client_message(bytes.GetData(), bytes.GetSize());
  }
};

TEST_F(ClientDispatchTest, RecordsAndRequestIdsOfASession) {
  start_server(held_at_synchronisation());
  ASSERT_TRUE(open_client());
  // Not ready: a record can be stored but not popped, and stays.
  EXPECT_EQ(client_->store_request_data(std::make_unique<vaulder_client_request_data>()), 0);
  std::unique_ptr<vaulder_client_request_data> popped;
  EXPECT_FALSE(client_->pop_request_data(0, popped));
  EXPECT_EQ(popped, nullptr);

  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(eventually([&] { return client_->is_session_ready(); }));
  // The session started the counters again: init 1, login 2, authenticate 3, users 4.
  EXPECT_EQ(client_->get_next_request_id(), 5);
  auto record = std::make_unique<vaulder_client_request_data>();
  record->object_id = 77;
  EXPECT_EQ(client_->store_request_data(std::move(record)), 0);
  EXPECT_EQ(client_->store_request_data(std::make_unique<vaulder_client_request_data>()), 1);
  EXPECT_EQ(client_->store_notification_data(std::make_unique<vaulder_client_notification_data>()),
            0);
  ASSERT_TRUE(client_->pop_request_data(0, popped));
  EXPECT_EQ(popped->object_id, 77);
  std::unique_ptr<vaulder_client_notification_data> notification;
  ASSERT_TRUE(client_->pop_notification_data(0, notification));
  EXPECT_EQ(notification->flag, 1);
}

using ClientDispatchDeathTest = ClientDispatchTest;

TEST_F(ClientDispatchDeathTest, BrokenInvariantsOfTheSessionStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  authenticate();
  std::unique_ptr<vaulder_client_request_data> popped;
  EXPECT_DEATH((void)client_->pop_request_data(3, popped), "vaulder_client::pop_request_data");

  msg_sr_sync_objects unpaired;  // nothing of type 49 is pending
  unpaired.request_id = 4;
  EXPECT_DEATH(deliver(unpaired), "invalid response from server");
  msg_sr_login late;  // the type of an earlier step, another request id
  late.request_id = 2;
  EXPECT_DEATH(deliver(late), "invalid response from server");
  msg_sn_init second_greeting;
  second_greeting.protocol_number = 15;
  EXPECT_DEATH(deliver(second_greeting), "vaulder_client::handle_init");
  const uint8_t garbage[] = {0xFF, 0x01, 0x02};
  EXPECT_DEATH(static_cast<dispatching_client&>(*client_).on_client_message(garbage, 3),
               "invalid message format");
  EXPECT_DEATH(client_.reset(), "vaulder_client::~vaulder_client");
}

}  // namespace
}  // namespace vaulder::client_testing
