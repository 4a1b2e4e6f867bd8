/*
 * Sorts this computer's IPv4 addresses against the profile's intranet ranges;
 * HasNonIntranetAddress stops at the first one that IsIntranetAddress does not accept.
 */
#include "app/shell/connection/server_choice.h"

#include <vector>

namespace vaulder_app {

bool IsIntranetAddress(const connection_parameters& profile, const platform::Ipv4Address& address) {
  const uint8_t first = address[0], second = address[1];
  return (profile.use_intranet_10 && first == 10) ||
         (profile.use_intranet_172_16 && first == 172 && second >= 16 && second <= 31) ||
         (profile.use_intranet_192_168 && first == 192 && second == 168) ||
         (profile.use_intranet_169_254 && first == 169 && second == 254);
}

bool HasNonIntranetAddress(const connection_parameters& profile,
                           platform::InterfaceAddresses& addresses) {
  std::vector<platform::Ipv4Address> list;
  if (!addresses.GetIpv4Addresses(list)) return false;
  for (const platform::Ipv4Address& address : list) {
    if (address == platform::Ipv4Address{127, 0, 0, 1}) continue;
    if (!IsIntranetAddress(profile, address)) return true;
  }
  return false;
}

}  // namespace vaulder_app
