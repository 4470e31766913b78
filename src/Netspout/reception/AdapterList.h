// The machine's IPv4 addresses by adapter, as the "Network" page offers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AdapterAddress {
    std::string name;        // the adapter's friendly name in the ANSI code page
    std::string address;     // dotted-decimal IPv4
    std::uint32_t value = 0; // the same address in host order
    unsigned long index = 0; // the adapter's interface index (IN_PKTINFO's ipi_ifindex)
    bool loopback = false;
};

// Every unicast IPv4 address of every adapter that is up, in the platform's order; empty when
// the platform cannot say. Never throws.
std::vector<AdapterAddress> ListAdapterAddresses();

// The first IPv4 address of the adapter with interface index index, 0 when none is up.
std::uint32_t AdapterAddressOfIndex(unsigned long index);

// The interface index of the adapter the platform routes destination (host order) to, 0 when
// it cannot say.
unsigned long RoutedAdapterIndex(std::uint32_t destination);
