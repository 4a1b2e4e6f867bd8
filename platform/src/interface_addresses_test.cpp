#include "platform/interface_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform {
namespace {

// Every Linux machine has its loopback interface up, with 127.0.0.1.
TEST(InterfaceAddressesTest, TheSystemListHoldsTheLoopbackAddress) {
  std::vector<Ipv4Address> addresses = {{1, 2, 3, 4}};
  ASSERT_TRUE(SystemInterfaceAddresses().GetIpv4Addresses(addresses));
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), Ipv4Address{127, 0, 0, 1}),
            addresses.end());
  EXPECT_EQ(std::find(addresses.begin(), addresses.end(), Ipv4Address{1, 2, 3, 4}),
            addresses.end());
}

}  // namespace
}  // namespace platform
