// IReceptionOptions: the interface, the source and the watchdog of the reception, and its
// status. The source lives in the server text ("S@G"), so that SetServer and these calls name
// the same one.
#include "DatagramSourceFilter.h"

#include "AddressOptions.h"

#include <cstdio>
#include <cstring>

namespace {

// "" is 0; anything else must be a dotted quad that a host can have.
bool ReadHost(const char* text, std::uint32_t* value) {
    const size_t length = strnlen(text, ReceptionAddressSize);
    if (length == 0) {
        *value = 0;
        return true;
    }
    return length < static_cast<size_t>(ReceptionAddressSize) &&
           AddressOptions::ParseDottedQuad(text, length, value) &&
           AddressOptions::IsUnicastHost(*value);
}

void WriteHost(std::uint32_t value, char* text) {
    if (value == 0)
        text[0] = '\0';
    else
        AddressOptions::FormatDottedQuad(value, text);
}

} // namespace

void DatagramSourceFilter::WakeWorker() {
    if (HANDLE event = datagramEvent.Get())
        WSASetEvent(event);
}

HRESULT STDMETHODCALLTYPE
DatagramSourceFilter::SetReceptionOptions(const ReceptionOptions* options) {
    if (!options)
        return E_POINTER;
    std::uint32_t newInterface = 0;
    std::uint32_t newSource = 0;
    if (!ReadHost(options->interfaceAddress, &newInterface) ||
        !ReadHost(options->source, &newSource) || options->watchdogSeconds < 0 ||
        options->watchdogSeconds > MaxWatchdogSeconds)
        return E_INVALIDARG;
    AddressOptions::ServerParts parts;
    if (!AddressOptions::ParseServerText(addressText, &parts))
        return E_INVALIDARG;
    // The group without the source, and with the new one.
    char text[AddressSize];
    if (newSource != 0) {
        std::uint32_t group = 0;
        if (!AddressOptions::ParseDottedQuad(parts.server, strlen(parts.server), &group) ||
            !AddressOptions::IsMulticast(group))
            return E_INVALIDARG;
        char source[AddressOptions::dottedSize];
        AddressOptions::FormatDottedQuad(newSource, source);
        std::snprintf(text, sizeof text, "%s@%s", source, parts.server);
    } else {
        std::snprintf(text, sizeof text, "%s", parts.server);
    }
    // The watchdog applies to the running reception at once.
    watchdogSeconds = options->watchdogSeconds;
    WakeWorker();
    const std::uint32_t oldSource = parts.hasSource ? parts.source : 0;
    if (newInterface == interfaceAddress && newSource == oldSource)
        return S_OK;
    interfaceAddress = newInterface;
    std::memcpy(addressText, text, strlen(text) + 1);
    return Reopen();
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetReceptionOptions(ReceptionOptions* options) {
    if (!options)
        return E_POINTER;
    AddressOptions::ServerParts parts;
    const bool parsed = AddressOptions::ParseServerText(addressText, &parts);
    WriteHost(interfaceAddress, options->interfaceAddress);
    WriteHost(parsed && parts.hasSource ? parts.source : 0, options->source);
    options->watchdogSeconds = watchdogSeconds;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetReceptionStatus(ReceptionStatus* status) {
    if (!status)
        return E_POINTER;
    const bool open = receptionOpen;
    status->secondsSinceDatagram = open ? watch.SecondsSinceDatagram(GetTickCount()) : -1;
    status->rejoins = open ? watch.Rejoins() : 0;
    status->join = static_cast<ReceptionJoin>(joinKind.load());
    return S_OK;
}
