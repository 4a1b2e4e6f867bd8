/*
 * Checks the choice of server host through HasNonIntranetAddress with a table of address lists.
 * Each case builds a profile, may switch one range off, and passes its own list in place of the
 * system's, so the result does not depend on the network of the machine that runs the test.
 */
#include "app/shell/connection/server_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using platform::ListedInterfaceAddresses;

TEST(ServerChoiceTest, TheInternetHostIsUsedExactlyWhenAnAddressLiesOutsideTheChosenRanges) {
  struct Case {
    const char* what;
    std::vector<platform::Ipv4Address> addresses;
    bool readable;
    // The nullptr cases for 172.16, 192.168 and 169.254 expect false, so they rely on a
    // default-built profile having those flags on.
    bool connection_parameters::*disabled;  // a range switched off, or none
    bool internet;
  };
  // The edges of the 172 range are tried from both sides: 15 and 32 are outside, 16 and 31 inside.
  // The mixed lists come in both orders, because one outside address must decide wherever it
  // stands.
  const Case cases[] = {
      {"192.168.1.5 alone", {{192, 168, 1, 5}}, true, nullptr, false},
      {"192.168.1.5 with its range off",
       {{192, 168, 1, 5}},
       true,
       &connection_parameters::use_intranet_192_168,
       true},
      {"172.15.0.1 is outside 172.16-31", {{172, 15, 0, 1}}, true, nullptr, true},
      {"172.32.0.1 is outside 172.16-31", {{172, 32, 0, 1}}, true, nullptr, true},
      {"172.16.0.1 and 172.31.255.1 are inside",
       {{172, 16, 0, 1}, {172, 31, 255, 1}},
       true,
       nullptr,
       false},
      {"172.16.x with its range off",
       {{172, 20, 0, 1}},
       true,
       &connection_parameters::use_intranet_172_16,
       true},
      {"10.1.2.3 then 84.1.2.3", {{10, 1, 2, 3}, {84, 1, 2, 3}}, true, nullptr, true},
      {"84.1.2.3 then 10.1.2.3", {{84, 1, 2, 3}, {10, 1, 2, 3}}, true, nullptr, true},
      {"10.x with its range off",
       {{10, 0, 0, 1}},
       true,
       &connection_parameters::use_intranet_10,
       true},
      {"169.254.3.4", {{169, 254, 3, 4}}, true, nullptr, false},
      {"169.254.3.4 with its range off",
       {{169, 254, 3, 4}},
       true,
       &connection_parameters::use_intranet_169_254,
       true},
      {"169.253.3.4 is not link-local", {{169, 253, 3, 4}}, true, nullptr, true},
      {"only 127.0.0.1", {{127, 0, 0, 1}}, true, nullptr, false},
      {"127.0.0.2 is not ignored", {{127, 0, 0, 1}, {127, 0, 0, 2}}, true, nullptr, true},
      {"no address at all", {}, true, nullptr, false},
      {"addresses that cannot be read", {{84, 1, 2, 3}}, false, nullptr, false},
  };
  for (const Case& c : cases) {
    // A new profile for each case keeps a range switched off in one from staying off in the next.
    connection_parameters profile;
    if (c.disabled != nullptr) profile.*c.disabled = false;
    ListedInterfaceAddresses addresses(c.addresses, c.readable);
    EXPECT_EQ(HasNonIntranetAddress(profile, addresses), c.internet) << c.what;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
