// How a "udp://<server>:<port>/" address is recognised and split, the copy of the address that
// the module keeps, and the title the player shows. Plain C++ on byte strings, so the rules can
// be built and exercised without Windows.
#pragma once

#include "ContractValues.h"

#include <cstddef>

namespace AddressRules {

inline constexpr int defaultPort = Contract::defaultPort;
// The server text handed to the source: at most 259 characters and the terminator.
inline constexpr std::size_t serverSize = Contract::serverTextSize;
// The current address: an accepted address of up to 262 characters, its appended '/' and the
// terminator.
inline constexpr std::size_t currentAddressSize = 264;
inline constexpr std::size_t maxAddressLength = currentAddressSize - 2;
// The player's title buffer, terminator included.
inline constexpr std::size_t titleSize = 2048;

// True when address begins with exactly "udp://" (lower case); false for null.
bool IsUdpAddress(const char* address);

// Writes the text between "udp://" and the first '/' or ':' (a ':' inside "[...]" belongs to
// an IPv6 address, "udp://[ff15::1]:5004/") into server (serverSize bytes) and
// answers true; answers false (server untouched) for an empty server text, a line feed before
// the separator, or no separator within the first 259 characters of the server text.
bool ParseServer(const char* address, char* server);

// The number after the server's ':' (outside brackets, as ParseServer) when a '/' or line feed
// closes it within 16 characters; otherwise defaultPort. Never fails; the value is not range
// checked.
int ParsePort(const char* address);

// Copies address into current (currentAddressSize bytes), appending '/' unless it ends in one.
// Answers false and leaves current untouched when address is longer than maxAddressLength.
bool SetCurrentAddress(char* current, const char* address);

// Writes "Lumacast - " followed by file, or by current when file is null or empty, into title
// (size bytes), cut to fit and always terminated.
void ComposeTitle(char* title, std::size_t size, const char* file, const char* current);

} // namespace AddressRules
