// The failures of a reception's open that a listener can do something about, in words.
#include "OpenFailure.h"

#include <winsock2.h>

#include "AdapterList.h"
#include "AddressOptions.h"

#include <cstdio>
#include <string>

namespace {

// The server as the sentences name it: an IPv6 one in its canonical text, as the statuses
// print it; anything else as it was given.
std::string ServerName(const ReceptionConfig& config) {
    if (!config.IsV6())
        return config.Server();
    char text[hostTextSize];
    FormatHost(config.ServerHost(), text, sizeof text);
    return text;
}

bool IsLocalAddress(std::uint32_t address) {
    for (const AdapterAddress& adapter : ListAdapterAddresses())
        if (adapter.value == address)
            return true;
    return false;
}

} // namespace

void DescribeOpenFailure(HRESULT hr, const ReceptionConfig& config, char* text, int size) {
    if (!text || size <= 0)
        return;
    const std::string server = ServerName(config);
    const size_t room = static_cast<size_t>(size);
    if (SUCCEEDED(hr))
        text[0] = '\0';
    else if (hr == HRESULT_FROM_WIN32(WSAEADDRINUSE) || hr == HRESULT_FROM_WIN32(WSAEACCES))
        std::snprintf(text, room, "port %d is in use by another program", config.Port());
    else if (config.Interface() != 0 && !IsLocalAddress(config.Interface())) {
        // The platform's own code for it varies (WSAEADDRNOTAVAIL, WSAEINVAL) and names nothing.
        char address[AddressOptions::dottedSize];
        AddressOptions::FormatDottedQuad(config.Interface(), address);
        std::snprintf(text, room, "%s is not an address of this computer", address);
    } else if (hr == E_INVALIDARG || !config.HasServerAddress())
        // Names are not resolved; 255.255.255.255 is no server either.
        std::snprintf(text, room, "the server %s is no numeric IPv4 address", config.Server());
    else if (hr == HRESULT_FROM_WIN32(ERROR_NOT_FOUND)) {
        // The same sentence as for an IPv4 address that is not ours, and the kind of choice
        // for an index or a name.
        const AddressOptions::InterfaceChoice& choice = config.ChosenInterface();
        char chosen[AddressOptions::interfaceTextSize];
        AddressOptions::FormatInterfaceChoice(choice, chosen);
        const char* family = config.IsV6() ? "IPv6" : "IPv4";
        if (choice.kind == AddressOptions::InterfaceChoice::Address)
            std::snprintf(text, room, "%s is not an address of this computer", chosen);
        else
            std::snprintf(text, room, "no adapter of this computer that is up %s %s (with %s)",
                          choice.kind == AddressOptions::InterfaceChoice::Index ? "has index"
                                                                                : "is named",
                          chosen, family);
    } else if (hr == HRESULT_FROM_WIN32(WSAEADDRNOTAVAIL))
        std::snprintf(text, room, "the interface or server of %s:%d is no address of this machine",
                      server.c_str(), config.Port());
    else
        std::snprintf(text, room, "the reception of %s:%d did not open (error 0x%08lX)",
                      server.c_str(), config.Port(), static_cast<unsigned long>(hr));
}
