// The choice between a profile's intranet and internet server host: the intranet host while
// every address of this computer lies in a range the profile counts as intranet.
#ifndef APP_SHELL_CONNECTION_SERVER_CHOICE_H
#define APP_SHELL_CONNECTION_SERVER_CHOICE_H

#include "app/shell/connection/connection_parameters.h"
#include "platform/interface_addresses.h"

namespace vaulder_app {

// Whether `address` lies in a range whose flag `profile` sets: 10.x.x.x, 172.16.x.x to
// 172.31.x.x, 192.168.x.x, 169.254.x.x, tested on the first two bytes.
bool IsIntranetAddress(const connection_parameters& profile, const platform::Ipv4Address& address);

// True when this computer has an IPv4 address that is neither 127.0.0.1 nor inside a range the
// profile counts as intranet; false when the addresses cannot be read. Only the single address
// 127.0.0.1 is ignored: another 127.x.x.x address counts against the intranet.
bool HasNonIntranetAddress(
    const connection_parameters& profile,
    platform::InterfaceAddresses& addresses = platform::SystemInterfaceAddresses());

}  // namespace vaulder_app

#endif  // APP_SHELL_CONNECTION_SERVER_CHOICE_H
