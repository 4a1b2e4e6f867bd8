// The peer's handshake against a client at the level of messages: the real passphrase proof
// in both directions, refusals, the magic number, and the contract breaches it records.
#include <gtest/gtest.h>

#include "engine/messages/handshake_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "testing/peer/message_client.h"
#include "testing/peer/peer_connection.h"
#include "testing/peer/peer_office.h"
#include "testing/peer/peer_test_session.h"

namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_peer;

// Drives a peer connection through message_client and checks both what the client gets and which
// breaches the peer records. The tests share the one office made here on the first call and never
// deleted, so a change to it lasts into later tests and has to be undone. Phase, request ids and
// breaches belong to the session, and each scenario makes its own.
office& three_users() {
  static office* shared = new office(office_options{});
  return *shared;
}

TEST(PeerHandshakeTest, TheRealProofInBothDirections) {
  for (int32_t level : {0, 2}) {
    connection_settings settings;
    settings.transport_level = level;
    peer_session session(three_users(), settings);
    message_client client(session.peer());
    ASSERT_TRUE(client.initialize());
    // Office and user are written in a different case than in the office, and the login still
    // matches; user_name() below gives the lower-case form.
    ASSERT_TRUE(client.log_in("ORRINVALE Office", "User02", three_users().passphrase("user02")));
    EXPECT_EQ(client.magic_number(), three_users().magic_number());
    EXPECT_NE(client.magic_number(), 0);
    EXPECT_EQ(session.peer().user_name(), "user02");
    EXPECT_TRUE(session.peer().breaches().empty());
  }
}

TEST(PeerHandshakeTest, AWrongPassphraseOrUnknownUserIsRefused) {
  peer_session session(three_users());
  message_client client(session.peer());
  ASSERT_TRUE(client.initialize());
  // Each attempt has its own cause of failure; the third uses the right passphrase, so only the
  // office name can be why it is refused. All run on one session, which shows that a failed login
  // leaves the connection ready for another.
  EXPECT_FALSE(client.log_in("Orrinvale Office", "user02", ObfuscatedString("guess")));
  EXPECT_FALSE(client.log_in("Orrinvale Office", "user99", ObfuscatedString("guess")));
  EXPECT_FALSE(client.log_in("Other Office", "user02", three_users().passphrase("user02")));
  // Refusals are no breach, and the client may try again.
  EXPECT_TRUE(session.peer().breaches().empty());
  EXPECT_TRUE(client.log_in("Orrinvale Office", "user02", three_users().passphrase("user02")));
}

TEST(PeerHandshakeTest, EachStepCanBeRefused) {
  // `initialized` is what initialize() should return: a refused init fails there already, while a
  // refused login or authentication lets it pass and shows only in log_in().
  const struct {
    uint32_t refused;
    bool initialized;
  } rows[] = {
      {msg_cr_init::kType, false}, {msg_cr_login::kType, true}, {msg_cr_authenticate::kType, true}};
  for (const auto& row : rows) {
    connection_settings settings;
    settings.refused = {row.refused};
    peer_session session(three_users(), settings);
    message_client client(session.peer());
    EXPECT_EQ(client.initialize(), row.initialized) << row.refused;
    // No login is tried after a refused init, because one sent before the init has succeeded is
    // out of phase and would be a breach.
    if (row.initialized) {
      EXPECT_FALSE(client.log_in("Orrinvale Office", "user01", three_users().passphrase("user01")));
    }
    EXPECT_TRUE(session.peer().breaches().empty());
  }
}

TEST(PeerHandshakeTest, AChangedMagicNumberReachesTheNextLogin) {
  office& o = three_users();
  const int64_t original = o.magic_number();
  // The exclusive or with a constant that is not 0 gives a number different from the original,
  // whatever that is, so the check below cannot pass on the old value.
  o.set_magic_number(original ^ 0x5A5A);
  peer_session session(three_users());
  message_client client(session.peer());
  ASSERT_TRUE(client.initialize());
  ASSERT_TRUE(client.log_in("Orrinvale Office", "user03", o.passphrase("user03")));
  EXPECT_EQ(client.magic_number(), original ^ 0x5A5A);
  o.set_magic_number(original);
}

TEST(PeerHandshakeTest, ContractBreachesAreRecorded) {
  peer_session session(three_users());
  message_client client(session.peer());
  // Login before init: out of phase, answered with a failure.
  msg_cr_login early;
  early.set_names("Orrinvale Office", "user01");
  const auto refused = client.exchange<msg_sr_login>(early);
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->success);
  ASSERT_TRUE(client.initialize());
  // A request id that does not rise.
  msg_cr_login again;
  again.set_names("Orrinvale Office", "user01");
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  // Serialized here and given straight to receive(), so that it carries an id already used. The
  // last id is 2 at this point, hence "request id 2 after 2" below.
  again.request_id = client.last_request_id();
  serializer.serialize(again);
  // The repeated id is recorded but does not stop the request: a login is in phase after the init,
  // so one answer still comes.
  EXPECT_EQ(session.peer().receive(buffer.data(), buffer.used_size()).messages.size(), 1u);
  // A response sent to the server, and bytes that do not decode.
  msg_sr_change_user_status response;
  EXPECT_TRUE(client.send(response).messages.empty());
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_TRUE(session.peer().receive(junk, sizeof junk).messages.empty());
  // The whole list is compared, in the order of sending, so a breach too many fails the test as
  // well.
  EXPECT_EQ(
      session.peer().breaches(),
      (std::vector<std::string>{"msg_cr_login out of phase", "msg_cr_login: request id 2 after 2",
                                "type 82, which is no request", "a message that does not decode"}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
