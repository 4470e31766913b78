// The sap:// name of an announced session, as Load and the plug-in take it: the session's
// name (UTF-8) with every byte but the unreserved characters %XX escaped.
#pragma once

#include <cstdio>
#include <string>

inline std::string SessionUrl(const char* name) {
    std::string url = "sap://";
    for (const char* c = name; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '.' || u == '_' || u == '~') {
            url += *c;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", u);
            url += escape;
        }
    }
    return url;
}
