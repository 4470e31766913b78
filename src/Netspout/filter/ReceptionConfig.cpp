// The reception's configuration: the server text is split once, where it is set.
#include "ReceptionConfig.h"

#include <cstdio>
#include <cstring>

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
    return true;
}

bool ReceptionConfig::SetSource(std::uint32_t source) {
    char text[AddressOptions::serverSize];
    if (source == 0) {
        std::snprintf(text, sizeof text, "%s", parts.server);
    } else {
        std::uint32_t group = 0;
        if (!AddressOptions::IsUnicastHost(source) ||
            !AddressOptions::ParseDottedQuad(parts.server, std::strlen(parts.server), &group) ||
            !AddressOptions::IsMulticast(group))
            return false;
        char dotted[AddressOptions::dottedSize];
        AddressOptions::FormatDottedQuad(source, dotted);
        std::snprintf(text, sizeof text, "%s@%s", dotted, parts.server);
    }
    return SetServerText(text);
}
