// The failures of a reception's open that a listener can do something about, in words.
#include "OpenFailure.h"

#include <winsock2.h>

#include "AdapterList.h"
#include "AddressOptions.h"

#include <cstdio>

namespace {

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
    else if (hr == HRESULT_FROM_WIN32(WSAEADDRNOTAVAIL))
        std::snprintf(text, room, "the interface or server of %s:%d is no address of this machine",
                      config.Server(), config.Port());
    else
        std::snprintf(text, room, "the reception of %s:%d did not open (error 0x%08lX)",
                      config.Server(), config.Port(), static_cast<unsigned long>(hr));
}
