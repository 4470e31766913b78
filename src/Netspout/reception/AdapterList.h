// The machine's addresses by adapter, as the "Network" page offers them and the reception
// finds an interface by its address, index or name.
#pragma once

#include <winsock2.h>

#include "AddressOptions.h"
#include "IpAddress.h"

#include <cstdint>
#include <string>
#include <vector>

struct AdapterAddress {
    std::string name;        // the adapter's friendly name in the ANSI code page
    std::string address;     // dotted-decimal IPv4, or IPv6 as FormatIp writes it
    std::uint32_t value = 0; // an IPv4 address in host order, 0 for IPv6
    IpAddress ip;            // the address of either family (a link-local one with its zone)
    // The adapter's interface index for the address's family (IN_PKTINFO's ipi_ifindex,
    // IN6_PKTINFO's ipi6_ifindex).
    unsigned long index = 0;
    bool loopback = false;
};

// Every unicast address of family (AF_INET, AF_INET6 or AF_UNSPEC for both) of every adapter
// that is up, in the platform's order; empty when the platform cannot say. Never throws.
std::vector<AdapterAddress> ListAdapterAddresses(int family = AF_INET);

// The first IPv4 address of the adapter with interface index index, 0 when none is up.
std::uint32_t AdapterAddressOfIndex(unsigned long index);
// The first address of family (AF_INET6: a global one before a link-local one) of the adapter
// with interface index, IpFamily::None when none is up.
IpAddress AdapterAddressOfIndex(unsigned long index, int family);

// Where a reception of the family of v6 joins (or, unicast, binds) for choice: key, the
// adapter's key (an IPv4 address in host order, an IPv6 interface index; 0 as routed), and
// local, the address to bind a unicast reception to (IpFamily::None: every address). An
// address of the other family, an index or a name names its adapter. False when no adapter
// that is up has the address, the index or the name, or none has an address of the family.
bool ResolveInterface(const AddressOptions::InterfaceChoice& choice, bool v6, std::uint32_t* key,
                      IpAddress* local);

// The interface index of the adapter the platform routes destination (host order) to, 0 when
// it cannot say.
unsigned long RoutedAdapterIndex(std::uint32_t destination);
// The same for a destination of either family (Wine cannot say for IPv6).
unsigned long RoutedAdapterIndex(const IpAddress& destination);
