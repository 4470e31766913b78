// The SDP reader: line by line, each line's fields read through a token cursor that fails on
// anything out of its bounds.
#include "SessionDescription.h"

#include <cstdio>
#include <cstring>

namespace Sdp {
namespace {

// One line's value: its bytes, cut into space-separated tokens on demand.
class Tokens {
public:
    Tokens(const char* at, int n) : at(at), end(at + n) {}

    // The next token; false at the end of the line.
    bool Next(const char** token, int* length) {
        while (at < end && *at == ' ')
            ++at;
        if (at == end)
            return false;
        *token = at;
        while (at < end && *at != ' ')
            ++at;
        *length = static_cast<int>(at - *token);
        return true;
    }
    // The rest of the line after the spaces that follow the last token.
    void Rest(const char** text, int* length) {
        while (at < end && *at == ' ')
            ++at;
        *text = at;
        *length = static_cast<int>(end - at);
    }

private:
    const char* at;
    const char* end;
};

bool Equals(const char* token, int length, const char* word) {
    return static_cast<int>(std::strlen(word)) == length && std::strncmp(token, word, length) == 0;
}

bool EqualsNoCase(const char* token, int length, const char* word) {
    if (static_cast<int>(std::strlen(word)) != length)
        return false;
    for (int i = 0; i < length; ++i) {
        char c = token[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        char w = word[i];
        if (w >= 'a' && w <= 'z')
            w = static_cast<char>(w - 'a' + 'A');
        if (c != w)
            return false;
    }
    return true;
}

// Decimal digits only, at most max.
bool ReadNumber(const char* token, int length, int max, int* value) {
    if (length < 1 || length > 9)
        return false;
    int v = 0;
    for (int i = 0; i < length; ++i) {
        if (token[i] < '0' || token[i] > '9')
            return false;
        v = v * 10 + (token[i] - '0');
    }
    if (v > max)
        return false;
    *value = v;
    return true;
}

// Four decimal parts of 0 to 255.
bool ReadIpv4(const char* token, int length, std::uint32_t* address) {
    std::uint32_t value = 0;
    int parts = 0;
    int from = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && token[i] != '.')
            continue;
        int part = 0;
        if (parts == 4 || i - from > 3 || !ReadNumber(token + from, i - from, 255, &part))
            return false;
        value = (value << 8) | static_cast<std::uint32_t>(part);
        ++parts;
        from = i + 1;
    }
    if (parts != 4)
        return false;
    *address = value;
    return true;
}

bool CopyText(const char* text, int length, char* out, int size) {
    if (length >= size)
        return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

class Reader {
public:
    Reader(Description* out, char* why, int size) : out(out), why(why), size(size) {}
    bool Line(char type, const char* value, int n);
    bool Fail(const char* reason) {
        std::snprintf(why, size, "SDP: %s", reason);
        return false;
    }

private:
    bool Connect(const char* value, int n, Connection* c);
    bool MediaLine(const char* value, int n);
    bool Attribute(const char* value, int n);
    bool RtpMapLine(Tokens& tokens);
    bool SourceFilterLine(Tokens& tokens, SourceFilter* filter);
    Media* Current() { return out->mediaCount > 0 ? &out->media[out->mediaCount - 1] : nullptr; }

    Description* out;
    char* why;
    int size;
};

bool Reader::Line(char type, const char* value, int n) {
    switch (type) {
    case 's':
        if (out->mediaCount == 0 && !CopyText(value, n, out->name, MaxText))
            return Fail("the session name (s=) is too long");
        return true;
    case 'i':
        if (out->mediaCount == 0 && !CopyText(value, n, out->info, MaxText))
            return Fail("the session information (i=) is too long");
        return true;
    case 'o':
        if (!CopyText(value, n, out->origin, MaxText))
            return Fail("the origin (o=) is too long");
        return true;
    case 'c':
        return Connect(value, n, Current() ? &Current()->connection : &out->connection);
    case 'm':
        return MediaLine(value, n);
    case 'a':
        return Attribute(value, n);
    default:
        return true;
    }
}

bool Reader::Connect(const char* value, int n, Connection* c) {
    Tokens tokens(value, n);
    const char *net = nullptr, *family = nullptr, *address = nullptr;
    int netLength = 0, familyLength = 0, addressLength = 0;
    if (!tokens.Next(&net, &netLength) || !tokens.Next(&family, &familyLength) ||
        !tokens.Next(&address, &addressLength) || !Equals(net, netLength, "IN"))
        return Fail("a connection line (c=) is malformed");
    int slash = 0;
    while (slash < addressLength && address[slash] != '/')
        ++slash;
    if (!CopyText(address, slash, c->text, sizeof c->text))
        return Fail("a connection address (c=) is too long");
    c->present = true;
    if (Equals(family, familyLength, "IP6")) {
        c->ip6 = true;
        return true;
    }
    if (!Equals(family, familyLength, "IP4") || !ReadIpv4(address, slash, &c->address))
        return Fail("a connection address (c=) is no IPv4 address");
    c->ip6 = false;
    c->ttl = 0;
    if (slash < addressLength) {
        // "/TTL", then perhaps "/count" of consecutive groups, of which the first is played.
        int end = slash + 1;
        while (end < addressLength && address[end] != '/')
            ++end;
        if (!ReadNumber(address + slash + 1, end - slash - 1, 255, &c->ttl))
            return Fail("a connection's TTL (c=) is malformed");
    }
    return true;
}

bool Reader::MediaLine(const char* value, int n) {
    if (out->mediaCount == MaxMedia)
        return Fail("too many media lines (m=)");
    Media& media = out->media[out->mediaCount++];
    Tokens tokens(value, n);
    const char *kind = nullptr, *port = nullptr, *proto = nullptr;
    int kindLength = 0, portLength = 0, protoLength = 0;
    if (!tokens.Next(&kind, &kindLength) || !tokens.Next(&port, &portLength) ||
        !tokens.Next(&proto, &protoLength))
        return Fail("a media line (m=) is malformed");
    media.audio = Equals(kind, kindLength, "audio");
    int slash = 0;
    while (slash < portLength && port[slash] != '/')
        ++slash;
    if (!ReadNumber(port, slash, 65535, &media.port))
        return Fail("a media line's port (m=) is malformed");
    media.transport = Equals(proto, protoLength, "RTP/AVP")     ? Transport::RtpAvp
                      : EqualsNoCase(proto, protoLength, "udp") ? Transport::Udp
                                                                : Transport::Other;
    const char* format = nullptr;
    int formatLength = 0;
    while (tokens.Next(&format, &formatLength)) {
        if (media.formatCount == MaxFormats)
            return Fail("a media line (m=) has too many formats");
        int type = -1;
        if (media.transport == Transport::RtpAvp && !ReadNumber(format, formatLength, 127, &type))
            return Fail("a media line's payload type (m=) is malformed");
        media.formats[media.formatCount++] = type;
    }
    return true;
}

bool Reader::Attribute(const char* value, int n) {
    int colon = 0;
    while (colon < n && value[colon] != ':')
        ++colon;
    const char* name = value;
    Tokens tokens(value + (colon < n ? colon + 1 : n), colon < n ? n - colon - 1 : 0);
    Media* media = Current();
    if (Equals(name, colon, "rtpmap"))
        return media ? RtpMapLine(tokens) : true;
    if (Equals(name, colon, "source-filter"))
        return SourceFilterLine(tokens, media ? &media->sourceFilter : &out->sourceFilter);
    if (!media)
        return true;
    if (Equals(name, colon, "ptime")) {
        const char* t = nullptr;
        int length = 0;
        // A fraction ("20.5") keeps its whole milliseconds.
        if (tokens.Next(&t, &length)) {
            int whole = 0;
            while (whole < length && t[whole] != '.')
                ++whole;
            if (!ReadNumber(t, whole, 60000, &media->ptimeMs))
                return Fail("a packet time (a=ptime) is malformed");
        }
        return true;
    }
    if (Equals(name, colon, "fmtp")) {
        const char *type = nullptr, *rest = nullptr;
        int typeLength = 0, restLength = 0, number = -1;
        if (!tokens.Next(&type, &typeLength) || !ReadNumber(type, typeLength, 127, &number))
            return Fail("format parameters (a=fmtp) are malformed");
        tokens.Rest(&rest, &restLength);
        if (media->formatCount > 0 && number == media->formats[0] &&
            !CopyText(rest, restLength, media->fmtp, MaxText))
            return Fail("format parameters (a=fmtp) are too long");
    }
    return true;
}

bool Reader::RtpMapLine(Tokens& tokens) {
    Media& media = *Current();
    const char *type = nullptr, *encoding = nullptr;
    int typeLength = 0, encodingLength = 0;
    RtpMap map;
    if (!tokens.Next(&type, &typeLength) || !ReadNumber(type, typeLength, 127, &map.payloadType) ||
        !tokens.Next(&encoding, &encodingLength))
        return Fail("a payload type's map (a=rtpmap) is malformed");
    // encoding/clock rate[/channels]
    int first = 0;
    while (first < encodingLength && encoding[first] != '/')
        ++first;
    int second = first + 1;
    while (second < encodingLength && encoding[second] != '/')
        ++second;
    if (first >= encodingLength || !CopyText(encoding, first, map.encoding, MaxEncodingName) ||
        !ReadNumber(encoding + first + 1,
                    (second < encodingLength ? second : encodingLength) - first - 1, 1000000000,
                    &map.clockRate) ||
        (second < encodingLength &&
         !ReadNumber(encoding + second + 1, encodingLength - second - 1, 255, &map.channels)))
        return Fail("a payload type's map (a=rtpmap) is malformed");
    if (media.mapCount == MaxFormats)
        return Fail("too many payload type maps (a=rtpmap)");
    media.maps[media.mapCount++] = map;
    return true;
}

bool Reader::SourceFilterLine(Tokens& tokens, SourceFilter* filter) {
    const char *mode = nullptr, *net = nullptr, *family = nullptr, *group = nullptr,
               *source = nullptr;
    int modeLength = 0, netLength = 0, familyLength = 0, groupLength = 0, sourceLength = 0;
    if (!tokens.Next(&mode, &modeLength) || !tokens.Next(&net, &netLength) ||
        !tokens.Next(&family, &familyLength) || !tokens.Next(&group, &groupLength) ||
        !tokens.Next(&source, &sourceLength))
        return Fail("a source filter (a=source-filter) is malformed");
    // Exclusions and IPv6 sources name no join of ours: they are read past.
    if (!Equals(mode, modeLength, "incl") || !Equals(family, familyLength, "IP4") ||
        filter->present)
        return true;
    SourceFilter read;
    if (!Equals(net, netLength, "IN") ||
        (!Equals(group, groupLength, "*") && !ReadIpv4(group, groupLength, &read.group)) ||
        !ReadIpv4(source, sourceLength, &read.source))
        return Fail("a source filter (a=source-filter) is malformed");
    read.present = true;
    *filter = read;
    return true;
}

} // namespace

const RtpMap* Media::MapOf(int payloadType) const {
    for (int i = 0; i < mapCount; ++i)
        if (maps[i].payloadType == payloadType)
            return &maps[i];
    return nullptr;
}

bool Parse(const std::uint8_t* bytes, int n, Description* out, char* why, int size) {
    *out = Description();
    Reader reader(out, why, size);
    if (n > MaxBytes)
        return reader.Fail("the description is too long");
    const char* text = reinterpret_cast<const char*>(bytes);
    bool first = true;
    for (int at = 0; at < n;) {
        int end = at;
        while (end < n && text[end] != '\n')
            ++end;
        int lineEnd = end > at && text[end - 1] == '\r' ? end - 1 : end;
        // An empty line (the blank line some writers end with) says nothing.
        if (lineEnd > at) {
            for (int i = at; i < lineEnd; ++i)
                if (static_cast<unsigned char>(text[i]) < 0x20 && text[i] != '\t')
                    return reader.Fail("a line holds a control character");
            if (lineEnd - at < 2 || text[at + 1] != '=')
                return reader.Fail("a line is not of the form x=value");
            if (first && !(lineEnd - at == 3 && text[at] == 'v' && text[at + 2] == '0'))
                return reader.Fail("the description does not begin with v=0");
            first = false;
            if (!reader.Line(text[at], text + at + 2, lineEnd - at - 2))
                return false;
        }
        at = end + 1;
    }
    if (first)
        return reader.Fail("the description is empty");
    return true;
}

} // namespace Sdp
