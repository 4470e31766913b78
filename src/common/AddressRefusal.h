// Why Play or Load refuses an address for its port or its options, in the words the player
// and a DirectShow client show. Plain C++ on byte strings.
#pragma once

#include <cstddef>

// The sentence for address's port (AddressRules::ParsePort's 0) or options
// (AddressOptions::ParseQuery's fault) into text (size bytes, always terminated); false and ""
// when neither is refused.
bool DescribeAddressRefusal(const char* address, char* text, std::size_t size);
