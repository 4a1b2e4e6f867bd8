// Office data and share-group messages against bytes composed from the format's rules.
#include "engine/messages/office_messages.h"

#include <gtest/gtest.h>

#include "engine/messages/message_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace message_test;

// A signed office data record (tag 83) at level 1 with options data.
bytes office_data() {
  // The bytes begin with tag 0x53 (83) and version 2 and have no envelope, so the same record can
  // be embedded in the request and in the notification. The signature is embedded in turn, from
  // tag 0x1A (26) and version 2 to the final empty buffer.
  return concat({{0x53, 0x02},
                 boolean(true),
                 int32(1),
                 clear_buffer(pattern(0x20, 30)),
                 {0x1A, 0x02},
                 boolean(true),
                 text("alice"),
                 text("Office"),
                 int32(0),
                 int32(0),
                 time8(1700000000),
                 clear_buffer(pattern(0x40, 96)),
                 int32(-1),
                 clear_buffer({})});
}

// The digest and the signature bytes are plain patterns, not computed from the record: the test
// covers the layout, and decoding succeeds without a matching digest.
TEST(OfficeMessagesTest, OfficeDataTravelsWithTheDigestItReplaces) {
  const auto set = received<msg_cr_set_office_data>(
      message(84, 3, concat({office_data(), clear_buffer(pattern(0x90, 20))})));
  EXPECT_TRUE(set->office_data.is_set());
  EXPECT_EQ(set->office_data.get_security_level(), 1);
  EXPECT_EQ(set->office_data.get_signature().get_signer_name(), "alice");
  EXPECT_EQ(bytes_of(set->office_data_digest), pattern(0x90, 20));
  EXPECT_EQ(received<msg_sn_set_office_data>(message(86, 0, office_data()))
                ->office_data.get_security_level(),
            1);
  // The response has no members of its own, so its message ends after the error text.
  EXPECT_FALSE(
      received<msg_sr_set_office_data>(message(85, 3, response(false, "stale digest")))->success);
}

TEST(OfficeMessagesTest, ShareGroups) {
  const auto set = received<msg_cr_set_share_groups>(
      message(46, 4, concat({default_share_groups(), clear_buffer(pattern(0x91, 20))})));
  // An unset record is still written in full, with its flag, empty group list and default
  // signature, so the digest after it is found in its place.
  EXPECT_FALSE(set->share_groups.is_set());
  EXPECT_EQ(bytes_of(set->share_groups_digest), pattern(0x91, 20));
  EXPECT_FALSE(received<msg_sn_set_share_groups>(message(48, 0, default_share_groups()))
                   ->share_groups.is_set());
  EXPECT_TRUE(received<msg_sr_set_share_groups>(message(47, 4, response(true, "")))->success);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
