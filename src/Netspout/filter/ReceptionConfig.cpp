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
    hasServerAddress = parts.numeric && parts.address != broadcastAddress;
    return true;
}

bool ReceptionConfig::SetSource(std::uint32_t source) {
    if (source == 0) {
        std::snprintf(serverText, sizeof serverText, "%s", parts.server);
    } else {
        if (!AddressOptions::IsUnicastHost(source) || !IsGroup())
            return false;
        // A group is a dotted quad: source, '@' and group fit.
        char dotted[AddressOptions::dottedSize];
        AddressOptions::FormatDottedQuad(source, dotted);
        std::snprintf(serverText, sizeof serverText, "%s@%s", dotted, parts.server);
    }
    parts.hasSource = source != 0;
    parts.source = source;
    return true;
}

void ReceptionConfig::SetDescription(DescribedFraming described, const char* name) {
    framing = described;
    std::snprintf(sessionName, sizeof sessionName, "%s", name ? name : "");
}
