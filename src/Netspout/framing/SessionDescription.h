// A session description (SDP, RFC 4566) as a listener reads it: the session's name and
// information, its connection (group or unicast address, TTL), source filter and media lines
// with their payload types' maps, format parameters and packet times. Plain code on bytes. The
// text comes from files and from the network alike, so every size, count and length is bounded
// and every field checked: a description that breaks a bound is refused whole.
#pragma once

#include <cstdint>

namespace Sdp {

// The most bytes of a description read, and the longest text kept of one field.
constexpr int MaxBytes = 16384;
constexpr int MaxText = 256;
constexpr int MaxMedia = 8;
constexpr int MaxFormats = 16;
constexpr int MaxEncodingName = 32;

struct Connection {
    bool present = false;
    bool ip6 = false;          // parsed, not played
    std::uint32_t address = 0; // IPv4, host order
    int ttl = 0;               // a group's "/TTL", 0 when none
    char text[64] = {};        // the address as written, for the sentences that name it
};

// a=source-filter: incl IN IP4 <group or *> <source>: a source-specific join.
struct SourceFilter {
    bool present = false;
    std::uint32_t group = 0; // 0 for '*'
    std::uint32_t source = 0;
};

struct RtpMap {
    int payloadType = -1;
    char encoding[MaxEncodingName] = {};
    int clockRate = 0;
    int channels = 0;
};

enum class Transport { RtpAvp, Udp, Other };

struct Media {
    bool audio = false;
    int port = 0;
    Transport transport = Transport::Other;
    // The formats of the m= line: payload types for RTP/AVP, -1 for a udp line's other text.
    int formats[MaxFormats] = {};
    int formatCount = 0;
    RtpMap maps[MaxFormats];
    int mapCount = 0;
    // The first format's a=fmtp parameters, as written.
    char fmtp[MaxText] = {};
    int ptimeMs = 0;
    Connection connection; // the media's own c=, else the session's applies
    SourceFilter sourceFilter;

    const RtpMap* MapOf(int payloadType) const;
};

struct Description {
    char name[MaxText] = {};   // s=
    char info[MaxText] = {};   // i=
    char origin[MaxText] = {}; // o=, as written
    Connection connection;
    SourceFilter sourceFilter;
    Media media[MaxMedia];
    int mediaCount = 0;
};

// Reads n bytes of text into out. False with the reason in why (size bytes) for text that is no
// description (it must begin with "v=0") or breaks a bound; out is then unspecified.
bool Parse(const std::uint8_t* text, int n, Description* out, char* why, int size);

} // namespace Sdp
