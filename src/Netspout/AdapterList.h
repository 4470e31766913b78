// The machine's IPv4 addresses by adapter, as the "Network" page offers them.
#pragma once

#include <string>
#include <vector>

struct AdapterAddress {
    std::string name;    // the adapter's friendly name in the ANSI code page
    std::string address; // dotted-decimal IPv4
};

// Every unicast IPv4 address of every adapter, in the platform's order; empty when the
// platform cannot say. Never throws.
std::vector<AdapterAddress> ListAdapterAddresses();
