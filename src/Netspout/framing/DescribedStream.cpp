// Which media line plays and how its payload type is framed.
#include "DescribedStream.h"

#include "AacStream.h"
#include "MpegRtpPayload.h"
#include "PcmFormatText.h"

#include <cstdio>
#include <cstring>

namespace {

// The names of the static payload types an audio session may carry (RFC 3551).
const char* StaticEncoding(int payloadType) {
    switch (payloadType) {
    case 0:
        return "PCMU";
    case 3:
        return "GSM";
    case 8:
        return "PCMA";
    case 9:
        return "G722";
    case 10:
    case 11:
        return "L16";
    case RtpPayloadMpegAudio:
        return "MPA";
    case RtpPayloadTransportStream:
        return "MP2T";
    default:
        return nullptr;
    }
}

bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// What a format is called in a refusal.
const char* Spoken(const char* encoding) {
    struct Name {
        const char* encoding;
        const char* spoken;
    };
    static const Name names[] = {
        {"L16", "L16 PCM"},
        {"L24", "L24 PCM"},
        {"PCMU", "PCMU (G.711 mu-law)"},
        {"PCMA", "PCMA (G.711 A-law)"},
        {"MPEG4-GENERIC", "AAC (MPEG4-GENERIC)"},
        {"MP4A-LATM", "AAC (MP4A-LATM)"},
        {"MPA-ROBUST", "loss-tolerant MP3 (RFC 5219)"},
    };
    for (const Name& name : names)
        if (SameName(encoding, name.encoding))
            return name.spoken;
    return encoding;
}

const char* EncodingOf(const Sdp::Media& media, int payloadType) {
    if (const Sdp::RtpMap* map = media.MapOf(payloadType))
        return map->encoding;
    return StaticEncoding(payloadType);
}

// The PCM format of one payload type: its map's encoding, rate and channels (one when the map
// names none), or without a map the static type's own; false for another encoding and for a
// rate or channel count out of the played range.
bool PcmFormatOf(const Sdp::Media& media, int payloadType, PcmFormat* format) {
    const Sdp::RtpMap* map = media.MapOf(payloadType);
    if (!map)
        return StaticPcmFormat(payloadType, format);
    PcmFormat f;
    if (!PcmEncodingNamed(map->encoding, std::strlen(map->encoding), &f.encoding))
        return false;
    f.sampleRate = map->clockRate;
    f.channels = map->channels > 0 ? map->channels : 1;
    if (f.sampleRate < MinPcmRate || f.sampleRate > MaxPcmRate || f.channels > MaxPcmChannels)
        return false;
    *format = f;
    return true;
}

// The AAC framing of one format from its fmtp (a description gives the first format's alone);
// false for another encoding, parameters not played, or AAC of a profile not played.
bool AacFramingOf(const Sdp::Media& media, const char* encoding, int payloadType,
                  DescribedFraming* framing) {
    const char* fmtp = media.formatCount > 0 && media.formats[0] == payloadType ? media.fmtp : "";
    const char* refusal = nullptr;
    if (SameName(encoding, "MPEG4-GENERIC")) {
        framing->kind = DescribedKind::RtpAacGeneric;
        return ReadMpeg4GenericFormat(fmtp, &framing->generic, &refusal) &&
               IsPlayableAac(framing->generic.audio);
    }
    if (SameName(encoding, "MP4A-LATM")) {
        framing->kind = DescribedKind::RtpAacLatm;
        // A config in band is judged when it comes.
        return ReadMp4aLatmFormat(fmtp, &framing->latm, &refusal) &&
               (!framing->latm.hasConfig || IsPlayableAac(framing->latm.config.audio));
    }
    return false;
}

// The framing of one format; false when it does not play. A dynamic type that the description
// maps to nothing (ffmpeg writes none for MPEG audio under -payload_type) is framed by the
// shape of its packets, as without a description.
bool FramingOf(const Sdp::Media& media, int payloadType, DescribedFraming* framing) {
    const char* encoding = EncodingOf(media, payloadType);
    framing->payloadType = payloadType;
    if (!encoding) {
        framing->kind = DescribedKind::Unknown;
        return IsDynamicPayloadType(payloadType);
    }
    if (SameName(encoding, "MPA"))
        framing->kind = DescribedKind::RtpMpegAudio;
    else if (SameName(encoding, "MP2T"))
        framing->kind = DescribedKind::RtpTransportStream;
    else if (PcmFormatOf(media, payloadType, &framing->pcm))
        framing->kind = DescribedKind::RtpPcm;
    else
        return AacFramingOf(media, encoding, payloadType, framing);
    return true;
}

// A transport stream is announced as video as often as audio.
bool CarriesAudio(const Sdp::Media& media) {
    if (media.audio)
        return true;
    if (media.transport != Sdp::Transport::RtpAvp || media.formatCount == 0)
        return false;
    const char* encoding = EncodingOf(media, media.formats[0]);
    return encoding && SameName(encoding, "MP2T");
}

// Why one audio line does not play: its first format's name, or what it lacks.
void NoteRefusal(const Sdp::Media& media, char* why, int size) {
    const std::size_t used = std::strlen(why);
    const char* separator = used > 0 ? ", " : "";
    if (media.transport == Sdp::Transport::Other) {
        std::snprintf(why + used, size - used, "%sa transport other than RTP/AVP or udp",
                      separator);
        return;
    }
    if (media.formatCount == 0) {
        std::snprintf(why + used, size - used, "%sa media line without formats", separator);
        return;
    }
    const int type = media.formats[0];
    const char* encoding = EncodingOf(media, type);
    if (encoding)
        std::snprintf(why + used, size - used, "%s%s (payload type %d)", separator,
                      Spoken(encoding), type);
    else
        std::snprintf(why + used, size - used, "%spayload type %d without a=rtpmap", separator,
                      type);
}

// The line's framing when it plays: a udp line as plain bytes, an RTP/AVP line by its first
// format that plays.
bool LineFraming(const Sdp::Media& media, DescribedFraming* framing) {
    if (!CarriesAudio(media) || media.port == 0)
        return false;
    if (media.transport == Sdp::Transport::Udp) {
        framing->kind = DescribedKind::Plain;
        return true;
    }
    if (media.transport != Sdp::Transport::RtpAvp)
        return false;
    for (int i = 0; i < media.formatCount; ++i)
        if (FramingOf(media, media.formats[i], framing))
            return true;
    return false;
}

bool Refuse(char* why, int size, const char* reason) {
    std::snprintf(why, size, "SDP: %s", reason);
    return false;
}

bool Place(const Sdp::Description& description, const Sdp::Media& media, DescribedStream* out,
           char* why, int size) {
    const Sdp::Connection& c = media.connection.present ? media.connection : description.connection;
    if (!c.present)
        return Refuse(why, size, "no connection address (c=)");
    if (c.ip6) {
        // A group only: an IPv6 unicast address would name this machine by one of its
        // addresses, which the reception does not bind.
        IpAddress address;
        if (!ParseIpv6(c.text, std::strlen(c.text), &address) || !IsMulticast(address)) {
            char reason[128];
            std::snprintf(reason, sizeof reason,
                          "c=IN IP6 %s: only IPv6 multicast groups are played", c.text);
            return Refuse(why, size, reason);
        }
        out->group6 = address;
        out->port = media.port;
        return true;
    }
    const bool group = (c.address >> 28) == 0xE;
    out->group = group ? c.address : 0;
    out->port = media.port;
    const Sdp::SourceFilter& filter =
        media.sourceFilter.present ? media.sourceFilter : description.sourceFilter;
    out->source = 0;
    if (group && filter.present && (filter.group == 0 || filter.group == c.address))
        out->source = filter.source;
    return true;
}

} // namespace

void DescribeCodec(const Sdp::Media& media, char* codec, int size) {
    const char* encoding = nullptr;
    if (media.transport == Sdp::Transport::RtpAvp && media.formatCount > 0)
        encoding = EncodingOf(media, media.formats[0]);
    std::snprintf(codec, size, "%s", encoding ? encoding : "");
}

bool ChooseDescribedStream(const Sdp::Description& description, int media, DescribedStream* out,
                           char* why, int size) {
    *out = DescribedStream();
    if (media < 0 || media > description.mediaCount) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "no media line %d", media);
        return Refuse(why, size, reason);
    }
    char refused[192] = {};
    const int from = media > 0 ? media - 1 : 0;
    const int to = media > 0 ? media : description.mediaCount;
    for (int i = from; i < to; ++i) {
        const Sdp::Media& line = description.media[i];
        DescribedFraming framing;
        if (LineFraming(line, &framing)) {
            out->framing = framing;
            const char* encoding = line.transport == Sdp::Transport::RtpAvp
                                       ? EncodingOf(line, framing.payloadType)
                                       : nullptr;
            std::snprintf(out->codec, sizeof out->codec, "%s", encoding ? encoding : "");
            return Place(description, line, out, why, size);
        }
        if (CarriesAudio(line) && line.port != 0)
            NoteRefusal(line, refused, sizeof refused);
    }
    char reason[256];
    if (refused[0] != '\0')
        std::snprintf(reason, sizeof reason, "the session's audio is %s, not played", refused);
    else
        std::snprintf(reason, sizeof reason, "the session describes no audio stream");
    return Refuse(why, size, reason);
}
