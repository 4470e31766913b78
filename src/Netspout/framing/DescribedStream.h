// The stream a session description names for a listener: which of its media lines plays, on
// which group (or port of ours) and from which source, and the framing its payload type binds.
// Formats that this build does not play are refused by name, with their payload type.
#pragma once

#include "DescribedFraming.h"
#include "IpAddress.h"
#include "SessionDescription.h"

#include <cstdint>

struct DescribedStream {
    // The multicast group to join, or 0 for any sender to our port (a unicast c= names us).
    std::uint32_t group = 0;
    // An IPv6 group (c=IN IP6) in place of group; IpFamily::None for IPv4.
    IpAddress group6;
    // A source-specific join's source, 0 for any.
    std::uint32_t source = 0;
    int port = 0;
    DescribedFraming framing;
    // The codec as the description names it ("MPA", "MP2T", "L24").
    char codec[Sdp::MaxEncodingName] = {};
};

// media: 0 for the first media line that plays, N for the N-th media line (from 1). False with
// the reason in why (size bytes) when the line chosen does not play or none does.
bool ChooseDescribedStream(const Sdp::Description& description, int media, DescribedStream* out,
                           char* why, int size);

// The codec of a media line's first format as the description names it, "" when it names none.
void DescribeCodec(const Sdp::Media& media, char* codec, int size);
