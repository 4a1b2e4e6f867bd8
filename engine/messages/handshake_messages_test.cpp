// Messages against bytes composed from the format's rules (the test's own varint writer and
// zlib's Adler-32): the leave-chat example, each handshake message new, filled and failed,
// receiving (any engine class, corrupt bytes, a wrong version) and sending.
#include "engine/messages/handshake_messages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/messages/chat_messages.h"
#include "engine/messages/message_test_support.h"
#include "engine/records/user.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;
using vaulder::test_support::log_capture;

// The bytes can be checked by hand. After the lead byte 0x01 come the four checksum bytes, then
// the body: type 78 (0x4E), version 2, request id -1 as a five-byte varint, and one zero. Adler-32
// over those eight body bytes has the plain sum 1 + 78 + 2 + 4 * 255 + 15 = 1116 (0x045C) and the
// running sum 5266 (0x1492), stored low byte first as 5C 04 92 14.
TEST(MessageTest, ANewLeaveChatIsThirteenBytes) {
  msg_cr_leave_chat leave;
  const bytes expected = {0x01, 0x5C, 0x04, 0x92, 0x14, 0x4E, 0x02,
                          0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00};
  EXPECT_EQ(write_object(leave), expected);
  // Checks the message() helper against the same literal bytes, so the other tests can compose
  // their expectations with it.
  EXPECT_EQ(message(78, -1, varint(0)), expected);
}

// A default-constructed message must still write each of its members, so a changed default or
// member order shows up here as changed bytes. The request id of -1 is itself a default.
TEST(MessageTest, NewHandshakeMessagesCarryTheirDefaults) {
  const bytes empty = clear_buffer({});
  // -1 is not shortened: as in the leave-chat bytes it takes the five bytes FF FF FF FF 0F.
  const bytes minus_one = int32(-1);
  const struct {
    std::unique_ptr<msg> message;
    bytes golden;
  } rows[] = {
      {std::make_unique<msg_sn_init>(),
       message(27, -1,
               concat({minus_one, minus_one, minus_one, text(""), text(""), text(""), minus_one,
                       minus_one, empty}))},
      {std::make_unique<msg_cr_init>(),
       message(87, -1, concat({empty, {0x5A, 0x02}, empty, empty}))},
      {std::make_unique<msg_sr_init>(), message(88, -1, concat({{0}, text("")}))},
      {std::make_unique<msg_cr_login>(), message(28, -1, concat({text(""), text("")}))},
      {std::make_unique<msg_sr_login>(),
       message(29, -1, concat({{0}, text(""), empty, minus_one, empty}))},
      {std::make_unique<msg_cr_authenticate>(), message(30, -1, concat({empty, empty, text("")}))},
      {std::make_unique<msg_sr_authenticate>(),
       message(31, -1, concat({{0}, text(""), empty, {0}, {0}}))},
      {std::make_unique<msg_sn_remote_disconnect>(), message(32, -1, {0})},
  };
  for (const auto& row : rows) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the streamed class tag is what tells
    // which row failed.
    EXPECT_EQ(write_object(*row.message), row.golden) << row.message->get_class_tag();
  }
}

// The composed fields differ in value, and the buffers in starting byte or length, so that two
// members read in the wrong order give a visible mismatch instead of passing by chance.
TEST(MessageTest, FilledHandshakeMessagesReadAndWriteTheComposedBytes) {
  const bytes key = pattern(0x30, 73);
  {
    const auto init = received<msg_sn_init>(
        message(27, 7,
                concat({varint(15), varint(0x3000143), varint(0x3000151), text("fixes"),
                        text("https://example.invalid/client"), text("third"), varint(30),
                        varint(1), clear_buffer(key)})));
    EXPECT_EQ(init->protocol_number, 15);
    EXPECT_EQ(init->minimum_client_version, 0x3000143);
    EXPECT_EQ(init->latest_client_comment, "fixes");
    EXPECT_EQ(init->keep_alive_interval, 30);
    EXPECT_EQ(init->transport_security_level, 1);
    EXPECT_EQ(bytes_of(init->server_transport_public_key), key);
    // The message names 0x3000151 as the latest client, one above the highest minimum that the
    // greeting test below still accepts, so it counts as newer.
    EXPECT_TRUE(init->announces_newer_client());
  }
  {
    const auto init = received<msg_cr_init>(message(87, 1,
                                                    concat({clear_buffer(key),
                                                            {0x5A, 0x02},
                                                            clear_buffer(pattern(0x50, 73)),
                                                            clear_buffer(pattern(0x70, 40))})));
    EXPECT_EQ(bytes_of(init->client_transport_public_key), key);
    // The wrapped key is the last buffer of the message. It is 40 bytes from 0x70, while the
    // buffer before it is 73 bytes from 0x50, so mixing up the two fails the comparison.
    EXPECT_EQ(bytes_of(init->shared_session_key.wrapped_key), pattern(0x70, 40));
  }
  EXPECT_TRUE(received<msg_sr_init>(message(88, 1, concat({{1}, text("")})))->success);
  {
    const auto login =
        received<msg_cr_login>(message(28, 2, concat({text("orrinvale"), text("alice")})));
    EXPECT_EQ(login->office_name, "orrinvale");
    EXPECT_EQ(login->user_name, "alice");
  }
  {
    const auto login = received<msg_sr_login>(message(29, 2,
                                                      concat({{1},
                                                              text(""),
                                                              clear_buffer(pattern(1, 32)),
                                                              varint(16384),
                                                              clear_buffer(pattern(9, 32))})));
    // 16384 is 2 to the 14th, the smallest value that needs a third varint byte (80 80 01), since
    // two bytes carry only 14 bits.
    EXPECT_EQ(login->iteration_count, 16384);
    EXPECT_EQ(bytes_of(login->login_challenge), pattern(9, 32));
  }
  {
    const auto authenticate = received<msg_cr_authenticate>(
        message(30, 3,
                concat({clear_buffer(pattern(2, 32)), clear_buffer(pattern(3, 32)),
                        text(msg_cr_authenticate::kLoggingIn)})));
    // The message was composed from the constant but is compared with a literal, which pins the
    // wording of kLoggingIn as well as the reading of the field.
    EXPECT_EQ(authenticate->status_text, "Logging In");
  }
  {
    const auto authenticate = received<msg_sr_authenticate>(message(
        31, 3,
        concat({{1}, text(""), clear_buffer(pattern(4, 32)), {1}, varint(0x8123456789ABCDEFull)})));
    EXPECT_TRUE(authenticate->other_session_disconnected);
    // The value has its top bit set, so its varint needs ten bytes (64 bits in groups of seven).
    // The cast compares the bits as unsigned, so a sign cannot upset the check.
    EXPECT_EQ(static_cast<uint64_t>(authenticate->database_magic_number), 0x8123456789ABCDEFull);
  }
  EXPECT_TRUE(received<msg_sn_remote_disconnect>(message(32, 0, {1}))->flag);
}

// A failed login answer keeps its full layout: salt, count and challenge are still on the wire,
// empty or zero. That differs from message 92, whose failed answer stops after the error text. The
// count here is 0, whereas a newly made msg_sr_login writes -1.
TEST(MessageTest, AFailedLoginAnswerCarriesEmptyValuesAndCountZero) {
  const auto login = received<msg_sr_login>(
      message(29, 5, concat({{0}, text("unknown user"), clear_buffer({}), {0}, clear_buffer({})})));
  EXPECT_FALSE(login->success);
  EXPECT_EQ(login->error_text, "unknown user");
  EXPECT_EQ(login->passphrase_salt.GetSize(), 0u);
  EXPECT_EQ(login->iteration_count, 0);
  EXPECT_EQ(login->login_challenge.GetSize(), 0u);
}

// The rows sit on the edges. With protocol 15 a minimum of 0x3000143 or 0x3000150 passes, while
// one below the first (0x3000142) or one above the second (0x3000151) is refused. Protocols 14 and
// 16 are refused even with a minimum that passes under 15, so both conditions must hold.
TEST(MessageTest, TheGreetingDecidesWhetherThisClientGoesOn) {
  const struct {
    int32_t protocol;
    int32_t minimum;
    bool accepted;
  } rows[] = {{15, 0x3000143, true},  {15, 0x3000150, true},  {15, 0x3000142, false},
              {15, 0x3000151, false}, {14, 0x3000143, false}, {16, 0x3000150, false}};
  for (const auto& row : rows) {
    msg_sn_init init;
    init.protocol_number = row.protocol;
    init.minimum_client_version = row.minimum;
    EXPECT_EQ(init.accepts_this_client(), row.accepted) << row.protocol << " " << row.minimum;
  }
  msg_sn_init init;
  // A server that names this client's own version announces nothing newer: the comparison has to
  // be strict.
  init.latest_client_version = msg_sn_init::kClientVersion;
  EXPECT_FALSE(init.announces_newer_client());
}

TEST(MessageTest, LoginNamesAreLowerCase) {
  msg_cr_login login;
  // Only the letters change; the space and the dot must come through as they are.
  login.set_names("Orrinvale Office", "ALICE.Smith");
  EXPECT_EQ(login.office_name, "orrinvale office");
  EXPECT_EQ(login.user_name, "alice.smith");
}

// msg::recv succeeds for a user record (tag 2), which is no message, so its true result says only
// that the bytes decoded. A caller must still check the type, for which is_accepted_from_server
// answers false on 2.
TEST(MessageTest, ReceivingAnyEngineClassIsTheDispatchersToRefuse) {
  vaulder_user user;
  user.set_username("alice");
  const bytes written = write_object(user);
  std::unique_ptr<vaulder_serialized_object> object;
  ASSERT_TRUE(msg::recv(written.data(), static_cast<uint32_t>(written.size()), object));
  EXPECT_EQ(object->get_class_tag(), 2u);
}

TEST(MessageTest, BytesThatDoNotDecodeAreRefusedWithALogLine) {
  const bytes good = message(32, 0, {1});
  // envelope() wraps the altered body, so the checksum fits it and the version 3 is the only thing
  // left to refuse.
  const bytes version_three = envelope(concat({varint(32), {3}, int32(0), {1}}));
  bytes bad_checksum = good;
  // Byte 1 is the first of the four checksum bytes after the lead byte. The body stays intact, so
  // the stored checksum alone is wrong.
  bad_checksum[1] ^= 1;
  // Type 70 falls in a gap of the catalogue, between 69 and 72.
  const bytes unknown = envelope(concat({varint(70), {2}, int32(0)}));
  // Dropping the last byte removes the flag and also leaves the stored checksum at odds with the
  // shorter body.
  const bytes cut = bytes(good.begin(), good.end() - 1);
  for (const bytes* input :
       std::initializer_list<const bytes*>{&version_three, &bad_checksum, &unknown, &cut}) {
    // A new capture for each input, so that the last line looked at below comes from this input
    // and not from the one before.
    log_capture log;
    std::unique_ptr<vaulder_serialized_object> object;
    EXPECT_FALSE(msg::recv(input->data(), static_cast<uint32_t>(input->size()), object));
    EXPECT_EQ(object, nullptr);
    // This must be an ASSERT: calling back() on an empty list is undefined.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "msg::recv: corrupt data");
  }
}

// A sender that keeps what the message hands it and answers `accept`.
class recording_sender final : public vaulder::message_sender {
 public:
  bool send(const uint8_t* data, uint32_t count) override {
    // Copies the bytes, so the test can compare them after send has returned without relying on
    // the message's buffer. A later send replaces them.
    sent.assign(data, data + count);
    return accept;
  }
  bytes sent;
  bool accept = true;
};

// The two buffers that are never set still go out as empty ones, and request id 12 stands in the
// header.
TEST(MessageTest, SendHandsTheEnvelopeToTheConnection) {
  msg_cr_authenticate authenticate;
  authenticate.request_id = 12;
  authenticate.status_text = msg_cr_authenticate::kLoggingIn;
  recording_sender connection;
  EXPECT_TRUE(authenticate.send(connection));
  EXPECT_EQ(connection.sent,
            message(30, 12, concat({clear_buffer({}), clear_buffer({}), text("Logging In")})));
  // The sender's refusal must come back as the result of the message's own send.
  connection.accept = false;
  EXPECT_FALSE(authenticate.send(connection));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
