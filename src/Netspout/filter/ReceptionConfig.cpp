// The reception's configuration: the server text is read once, where it is set.
#include "ReceptionConfig.h"

#include <cstdio>
#include <cstring>

namespace {

// The limited broadcast address names no server; it is also Winsock's INADDR_NONE, the answer
// of the platform's own address parsers for a failure.
constexpr std::uint32_t broadcastAddress = 0xffffffffu;

} // namespace

ReceptionConfig::ReceptionConfig() {
    SetServerText("234.1.1.2");
}

bool ReceptionConfig::SetServerText(const char* text) {
    AddressOptions::ServerParts split;
    if (!text || !AddressOptions::ParseServerText(text, &split))
        return false;
    // ParseServerText refuses text of serverSize characters or more.
    std::memcpy(serverText, text, std::strlen(text) + 1);
    parts = split;
    SetDescription({}, "");
    hasServerAddress = parts.numeric && (parts.host.IsV6() || parts.address != broadcastAddress);
    return true;
}

bool ReceptionConfig::SetSource(std::uint32_t source) {
    return SetSource(source == 0 ? IpAddress() : IpAddress::V4(source));
}

bool ReceptionConfig::SetSource(const IpAddress& source) {
    const bool none = source.family == IpFamily::None;
    if (none) {
        std::snprintf(serverText, sizeof serverText, "%s", parts.server);
    } else {
        if (!IsUnicastHost(source) || !IsGroup() || source.family != parts.host.family)
            return false;
        // A group is an address: source, '@' and group fit.
        char host[hostTextSize];
        FormatHost(source, host, sizeof host);
        std::snprintf(serverText, sizeof serverText, "%s@%s", host, parts.server);
    }
    parts.hasSource = !none;
    parts.sourceHost = source;
    parts.source = source.V4Value();
    return true;
}

void ReceptionConfig::SetInterface(std::uint32_t address) {
    interfaceChoice = AddressOptions::InterfaceChoice();
    if (address != 0) {
        interfaceChoice.kind = AddressOptions::InterfaceChoice::Address;
        interfaceChoice.address = IpAddress::V4(address);
    }
}

std::uint32_t ReceptionConfig::Interface() const {
    return interfaceChoice.kind == AddressOptions::InterfaceChoice::Address
               ? interfaceChoice.address.V4Value()
               : 0;
}

void ReceptionConfig::SetDescription(DescribedFraming described, const char* name) {
    framing = described;
    std::snprintf(sessionName, sizeof sessionName, "%s", name ? name : "");
}

void ReceptionConfig::NamePcmFormat(const PcmFormat* format) {
    hasNamedPcm = format != nullptr;
    namedPcm = format ? *format : PcmFormat();
}
