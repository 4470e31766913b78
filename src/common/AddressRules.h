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

// The port after the server's ':' (outside brackets, as ParseServer): one to five decimal digits of
// a value from 1 to 65535, closed by a '/', the '?' of the options, a line feed or the end of the
// address (other players write "udp://G:P" with nothing after it). defaultPort when the server has
// no ':' (a '/' closes it); 0, which no reception takes, for any other port text: empty, signed,
// blank, followed by other characters or out of range.
int ParsePort(const char* address);

// The port text as written (after the ':' up to its closing character, at most 16 characters)
// into text (size bytes, always terminated), for the sentence that refuses it.
void CopyPortText(const char* address, char* text, std::size_t size);

// Copies address into current (currentAddressSize bytes), appending the '/' that closes server
// and port when the address has neither that '/' nor options; an address with either stays as
// written. Answers false and leaves current untouched when address is longer than
// maxAddressLength.
bool SetCurrentAddress(char* current, const char* address);

// Writes "Lumacast - " followed by file, or by current when file is null or empty, into title
// (size bytes), cut to fit and always terminated.
void ComposeTitle(char* title, std::size_t size, const char* file, const char* current);

} // namespace AddressRules
