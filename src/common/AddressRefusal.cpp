// The refusal of a port or an option: the sentence that names it, the same for Play and Load.
#include "AddressRefusal.h"

#include "AddressOptions.h"
#include "AddressRules.h"

#include <cstdio>

bool DescribeAddressRefusal(const char* address, char* text, std::size_t size) {
    if (!text || size == 0)
        return false;
    text[0] = '\0';
    if (!address)
        return false;
    if (AddressRules::ParsePort(address) == 0) {
        char port[24];
        AddressRules::CopyPortText(address, port, sizeof port);
        std::snprintf(text, size, "the port \"%s\" is no number from 1 to 65535", port);
        return true;
    }
    AddressOptions::QueryParts query;
    AddressOptions::QueryFault fault;
    if (AddressOptions::ParseQuery(address, &query, &fault))
        return false;
    AddressOptions::DescribeQueryFault(fault, text, size);
    if (text[0] == '\0')
        std::snprintf(text, size, "the address is no udp:// address");
    return true;
}
