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

TEST(InterfaceAddressesTest, ASnapshotKeepsWhatItsSourceAnsweredThen) {
  ListedInterfaceAddresses source({{10, 0, 0, 1}, {84, 1, 2, 3}});
  ListedInterfaceAddresses snapshot = ListedInterfaceAddresses::SnapshotOf(source);
  source.Set({{192, 168, 0, 1}});
  std::vector<Ipv4Address> addresses;
  ASSERT_TRUE(snapshot.GetIpv4Addresses(addresses));
  EXPECT_EQ(addresses, (std::vector<Ipv4Address>{{10, 0, 0, 1}, {84, 1, 2, 3}}));

  ListedInterfaceAddresses unreadable({{10, 0, 0, 1}}, false);
  ListedInterfaceAddresses failed = ListedInterfaceAddresses::SnapshotOf(unreadable);
  EXPECT_FALSE(failed.GetIpv4Addresses(addresses));
  EXPECT_TRUE(addresses.empty());
}

}  // namespace
}  // namespace platform
