// The address type's rules, reader and writers. Every scan stays inside the length it was given
// and every write inside the size.
#include "IpAddress.h"

#include "HexDigit.h"

#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly four decimal parts of one to three digits, each at most 255.
bool ParseDotted(const char* text, std::size_t length, std::uint8_t* out) {
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= length || text[i] != '.')
                return false;
            ++i;
        }
        std::size_t digits = 0;
        unsigned number = 0;
        while (i < length && IsDigit(text[i]) && digits < 4) {
            number = number * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        out[part] = static_cast<std::uint8_t>(number);
    }
    return i == length;
}

// The zone after '%'. In brackets (a URL's host) "%25N" is RFC 6874's encoded '%' before N,
// and "%25" with nothing after it the zone 25; bare text has the zone after '%' as it stands.
bool ParseZoneText(const char* text, std::size_t length, bool bracketed, std::uint32_t* zone) {
    if (bracketed && length > 2 && text[0] == '2' && text[1] == '5')
        return ParseInterfaceIndex(text + 2, length - 2, zone);
    return ParseInterfaceIndex(text, length, zone);
}

// The address's text and zone, the brackets taken off.
bool ParseV6Host(const char* text, std::size_t length, bool bracketed, IpAddress* address,
                 HostFault* fault) {
    const char* percent = static_cast<const char*>(std::memchr(text, '%', length));
    const std::size_t addressLength = percent ? static_cast<std::size_t>(percent - text) : length;
    IpAddress found;
    if (!ParseIpv6(text, addressLength, &found)) {
        *fault = HostFault::NotAnAddress;
        return false;
    }
    if (percent) {
        if (!ParseZoneText(percent + 1, length - addressLength - 1, bracketed, &found.zone)) {
            *fault = HostFault::BadZone;
            return false;
        }
        if (!IsLinkScoped(found)) {
            *fault = HostFault::ZoneNotLinkScoped;
            return false;
        }
    }
    *address = found;
    return true;
}

std::size_t Append(char* text, std::size_t size, std::size_t used, const char* part) {
    while (*part != '\0' && used + 1 < size)
        text[used++] = *part++;
    text[used] = '\0';
    return used;
}

std::size_t AppendDecimal(char* text, std::size_t size, std::size_t used, std::uint32_t value) {
    char digits[11];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char ordered[11];
    for (int i = 0; i < n; ++i)
        ordered[i] = digits[n - 1 - i];
    ordered[n] = '\0';
    return Append(text, size, used, ordered);
}

std::size_t AppendHex16(char* text, std::size_t size, std::size_t used, unsigned value) {
    const char hex[] = "0123456789abcdef";
    char digits[5];
    int n = 0;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned nibble = (value >> shift) & 0xfu;
        if (nibble != 0 || started || shift == 0) {
            digits[n++] = hex[nibble];
            started = true;
        }
    }
    digits[n] = '\0';
    return Append(text, size, used, digits);
}

std::size_t AppendDotted(char* text, std::size_t size, std::size_t used, const std::uint8_t* b) {
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            used = Append(text, size, used, ".");
        used = AppendDecimal(text, size, used, b[i]);
    }
    return used;
}

bool IsV4Mapped(const IpAddress& address) {
    static const std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address.bytes, prefix, sizeof prefix) == 0;
}

std::size_t AppendV6(char* text, std::size_t size, std::size_t used, const IpAddress& address) {
    if (IsV4Mapped(address))
        return AppendDotted(text, size, Append(text, size, used, "::ffff:"), address.bytes + 12);
    unsigned groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = static_cast<unsigned>(address.bytes[2 * i] << 8 | address.bytes[2 * i + 1]);
    // The longest run of zero groups, the first of equal ones; a single zero group stays.
    int bestStart = -1;
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < 8 && groups[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            used = Append(text, size, used, "::");
            i += bestLength - 1;
            continue;
        }
        if (i > 0 && i != bestStart + bestLength)
            used = Append(text, size, used, ":");
        used = AppendHex16(text, size, used, groups[i]);
    }
    return used;
}

} // namespace

IpAddress IpAddress::V4(std::uint32_t value) {
    IpAddress address;
    address.family = IpFamily::V4;
    for (int i = 0; i < 4; ++i)
        address.bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return address;
}

std::uint32_t IpAddress::V4Value() const {
    if (family != IpFamily::V4)
        return 0;
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool IpAddress::operator==(const IpAddress& other) const {
    return SameHost(other) && zone == other.zone;
}

bool IpAddress::SameHost(const IpAddress& other) const {
    return family == other.family && std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

bool IsMulticast(const IpAddress& address) {
    if (address.family == IpFamily::V4)
        return (address.bytes[0] >> 4) == 0xe;
    return address.family == IpFamily::V6 && address.bytes[0] == 0xff;
}

bool IsUnicastHost(const IpAddress& address) {
    if (address.family == IpFamily::V4)
        return address.V4Value() != 0 && (address.bytes[0] >> 4) < 0xe;
    if (address.family != IpFamily::V6 || IsMulticast(address))
        return false;
    static const std::uint8_t unspecified[16] = {};
    return std::memcmp(address.bytes, unspecified, sizeof unspecified) != 0;
}

bool IsLinkScoped(const IpAddress& address) {
    if (address.family != IpFamily::V6)
        return false;
    if (IsMulticast(address)) {
        const unsigned scope = address.bytes[1] & 0xfu;
        return scope == 1 || scope == 2;
    }
    return address.bytes[0] == 0xfe && (address.bytes[1] & 0xc0) == 0x80;
}

bool IsSourceSpecificGroup(const IpAddress& address) {
    if (address.family == IpFamily::V4)
        return address.bytes[0] == 232;
    return address.family == IpFamily::V6 && address.bytes[0] == 0xff &&
           (address.bytes[1] & 0xf0) == 0x30 && address.bytes[2] == 0 && address.bytes[3] == 0;
}

const char* HostFaultText(HostFault fault) {
    switch (fault) {
    case HostFault::None:
        return "";
    case HostFault::Empty:
        return "no address is given";
    case HostFault::UnclosedBracket:
        return "the '[' has no closing ']'";
    case HostFault::AfterBracket:
        return "text follows the ']'";
    case HostFault::NotAnAddress:
        return "it is no IPv4 or IPv6 address";
    case HostFault::BadZone:
        return "the zone after '%' is no interface index";
    case HostFault::ZoneNotLinkScoped:
        return "a zone is only for a link-local address";
    }
    return "";
}

bool ParseInterfaceIndex(const char* text, std::size_t length, std::uint32_t* index) {
    if (!text || length == 0 || length > 10 || text[0] == '0')
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (value > 0xffffffffu)
        return false;
    *index = static_cast<std::uint32_t>(value);
    return true;
}

bool ParseIpv6(const char* text, std::size_t length, IpAddress* address) {
    if (!text || length < 2)
        return false;
    std::uint8_t bytes[16] = {};
    int groups = 0; // 16-bit groups written
    int gapAt = -1; // where "::" stands, in groups
    std::size_t i = 0;
    if (text[0] == ':') {
        if (text[1] != ':')
            return false;
        gapAt = 0;
        i = 2;
    }
    while (i < length) {
        if (groups == 8)
            return false;
        // A dotted quad takes the last two groups.
        std::size_t end = i;
        while (end < length && text[end] != ':')
            ++end;
        if (std::memchr(text + i, '.', end - i)) {
            if (end != length || groups > 6 || !ParseDotted(text + i, end - i, bytes + 2 * groups))
                return false;
            groups += 2;
            i = end;
            break;
        }
        if (end - i == 0 || end - i > 4)
            return false;
        unsigned value = 0;
        for (std::size_t k = i; k < end; ++k) {
            const int digit = HexDigit(text[k]);
            if (digit < 0)
                return false;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        bytes[2 * groups] = static_cast<std::uint8_t>(value >> 8);
        bytes[2 * groups + 1] = static_cast<std::uint8_t>(value);
        ++groups;
        i = end;
        if (i == length)
            break;
        // text[i] is ':'; a second one is the gap, which may also end the text.
        ++i;
        if (i < length && text[i] == ':') {
            if (gapAt >= 0)
                return false;
            gapAt = groups;
            ++i;
        } else if (i == length) {
            return false;
        }
    }
    if (gapAt < 0 ? groups != 8 : groups > 7)
        return false;
    IpAddress found;
    found.family = IpFamily::V6;
    if (gapAt >= 0) {
        const int tail = groups - gapAt;
        std::memcpy(found.bytes, bytes, static_cast<std::size_t>(2 * gapAt));
        std::memcpy(found.bytes + 16 - 2 * tail, bytes + 2 * gapAt,
                    static_cast<std::size_t>(2 * tail));
    } else {
        std::memcpy(found.bytes, bytes, sizeof bytes);
    }
    *address = found;
    return true;
}

bool ParseHost(const char* text, std::size_t length, IpAddress* address, HostFault* fault) {
    HostFault ignored = HostFault::None;
    HostFault& why = fault ? *fault : ignored;
    why = HostFault::None;
    if (!text || length == 0) {
        why = HostFault::Empty;
        return false;
    }
    if (text[0] == '[') {
        const char* close = static_cast<const char*>(std::memchr(text, ']', length));
        if (!close) {
            why = HostFault::UnclosedBracket;
            return false;
        }
        if (close != text + length - 1) {
            why = HostFault::AfterBracket;
            return false;
        }
        return ParseV6Host(text + 1, length - 2, true, address, &why);
    }
    IpAddress v4;
    v4.family = IpFamily::V4;
    if (ParseDotted(text, length, v4.bytes)) {
        *address = v4;
        return true;
    }
    return ParseV6Host(text, length, false, address, &why);
}

std::size_t FormatIp(const IpAddress& address, char* text, std::size_t size) {
    if (!text || size == 0)
        return 0;
    text[0] = '\0';
    if (address.family == IpFamily::V4)
        return AppendDotted(text, size, 0, address.bytes);
    if (address.family != IpFamily::V6)
        return 0;
    std::size_t used = AppendV6(text, size, 0, address);
    if (address.zone != 0)
        used = AppendDecimal(text, size, Append(text, size, used, "%"), address.zone);
    return used;
}

std::size_t FormatHost(const IpAddress& address, char* text, std::size_t size) {
    if (!text || size == 0)
        return 0;
    if (address.family != IpFamily::V6)
        return FormatIp(address, text, size);
    std::size_t used = AppendV6(text, size, Append(text, size, 0, "["), address);
    if (address.zone != 0)
        used = AppendDecimal(text, size, Append(text, size, used, "%25"), address.zone);
    return Append(text, size, used, "]");
}

std::size_t FormatEndpoint(const IpAddress& address, unsigned port, char* text, std::size_t size) {
    if (!text || size == 0)
        return 0;
    std::size_t used = 0;
    if (address.family == IpFamily::V6) {
        char inner[ipTextSize];
        FormatIp(address, inner, sizeof inner);
        used = Append(text, size, Append(text, size, 0, "["), inner);
        used = Append(text, size, used, "]");
    } else {
        used = FormatIp(address, text, size);
    }
    return AppendDecimal(text, size, Append(text, size, used, ":"), port);
}
