// libFuzzer target for what datagrams from anyone on the network reach before and after the
// stream is detected: the header search over the received bytes and the parse of the first
// candidate, the confirmed search across datagrams in every framing (plain, RTP, transport
// streams bare and in RTP), and the payloads taken after detection, of MPEG audio and of AAC
// (ADTS, and LATM in transport streams). The input is cut into datagrams (each in a heap block
// of exactly its size, so AddressSanitizer catches any read past it) at lengths that its first
// bytes choose.
#include "Datagram.h"
#include "FuzzDatagrams.h"
#include "MpegHeader.h"
#include "MpegRtpPayload.h"
#include "StreamIntake.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void CheckFirstCandidate(const std::uint8_t* datagram, int n) {
    const int at = FindFrameHeader(datagram, n);
    if (at < 0)
        return;
    if (at + 4 >= n || datagram[at] != 0xFF || (datagram[at + 1] & 0xE0) != 0xE0 ||
        (datagram[at + 1] & 0x18) == 0x08)
        std::abort();
    MpegHeaderFields fields;
    std::memset(&fields, 0xA5, sizeof fields);
    const MpegHeaderFields untouched = fields;
    const bool playable = ReadMpegHeader(datagram + at, &fields);
    if (playable != IsPlayableHeader(datagram + at) || (playable && FrameLength(datagram + at) < 0))
        std::abort();
    if (!playable) {
        if (std::memcmp(&fields, &untouched, sizeof fields) != 0)
            std::abort();
        return;
    }
    if (fields.layer < 1 || fields.layer > 3 || fields.sampleRate < 8000 ||
        fields.sampleRate > 48000 || fields.kbits > 448 || fields.channelMode < 0 ||
        fields.channelMode > 3 || (fields.layer != 3 && fields.sampleRate < 16000) ||
        (fields.samplesPerFrame != 384 && fields.samplesPerFrame != 576 &&
         fields.samplesPerFrame != 1152))
        std::abort();
}

// The RTP header read once per datagram, and the 4-byte audio header behind it, lie inside the
// datagram.
void CheckRtp(const Datagram& datagram) {
    if (!datagram.isRtp)
        return;
    const RtpHeader& rtp = datagram.rtp;
    if (rtp.payloadOffset < 12 || rtp.payloadLength < 0 ||
        rtp.payloadOffset + rtp.payloadLength > datagram.length || rtp.payloadType < 0 ||
        rtp.payloadType > 127)
        std::abort();
    MpegAudioPayload audio;
    if (ReadMpegAudioPayload(datagram.RtpPayload(), rtp.payloadLength, &audio) &&
        (audio.bytes != datagram.RtpPayload() + MpegAudioHeaderSize ||
         audio.length != rtp.payloadLength - MpegAudioHeaderSize))
        std::abort();
}

// An AAC stream's detection: a config that plays, and pieces from what was fed; ADTS from the
// confirmed header on, of the config that header makes.
void CheckAacDetection(const StreamIntake& intake, long fed) {
    const AacStream& aac = intake.Aac();
    if (!IsPlayableAac(aac.config) || aac.configLength <= 0 ||
        aac.configLength > AacStream::MaxConfig)
        std::abort();
    long handed = 0;
    for (int i = 0; i < intake.PieceCount(); ++i) {
        if (intake.PieceLength(i) <= 0)
            std::abort();
        handed += intake.PieceLength(i);
    }
    if (aac.carriage != AacCarriage::Adts)
        return;
    AacStream first;
    if (intake.PieceLength(0) < AdtsHeaderSize || handed > fed ||
        !AdtsStream(intake.PieceData(0), &first) || first.configLength != aac.configLength ||
        std::memcmp(first.configBytes, aac.configBytes, aac.configLength) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StreamIntake intake;
    if (!intake.IsReady())
        std::abort();
    intake.Reset();
    bool detected = false;
    // Each datagram's length comes from two bytes ahead of it: up to 2047 bytes, or the
    // largest datagram when the top bit is set.
    FuzzDatagrams cut(data, size, 0, [](std::uint8_t first, std::uint8_t second) {
        return (first & 0x80) ? MaxDatagramSize : ((first & 0x07) << 8) | second;
    });
    while (cut.Next()) {
        const auto& datagram = cut.Block();
        const int n = cut.Length();
        CheckFirstCandidate(datagram.get(), n);
        const Datagram view = ReadDatagram(datagram.get(), n);
        CheckRtp(view);
        if (detected) {
            const std::uint8_t* bytes = nullptr;
            int length = -1;
            if (!intake.Payload(view, &bytes, &length))
                continue;
            // Plain bytes are the datagram's own; a framing's come from its buffer, no more
            // than a datagram and a held frame (for LATM, the two elements its framer may
            // hold). Every byte is read, so a bad pointer shows.
            const bool inDatagram = bytes >= datagram.get() && bytes + length <= datagram.get() + n;
            const int held = intake.IsAac() ? 2 * (LoasHeaderSize + MaxLoasElement) : 2048;
            if (length < 0 || (!inDatagram && length > n + held))
                std::abort();
            unsigned sum = 0;
            for (int i = 0; i < length; ++i)
                sum += bytes[i];
            if (sum == 0xFFFFFFFFu)
                std::abort();
            continue;
        }
        if (!intake.Detect(view))
            continue;
        detected = true;
        if (intake.IsAac()) {
            CheckAacDetection(intake, cut.Fed());
            continue;
        }
        // The confirmed header is a playable one, and what is handed on comes from what was fed.
        MpegHeaderFields format;
        if (!IsFrameSync(intake.Header()) || !ReadMpegHeader(intake.Header(), &format))
            std::abort();
        long handed = 0;
        for (int i = 0; i < intake.PieceCount(); ++i) {
            if (intake.PieceLength(i) <= 0)
                std::abort();
            handed += intake.PieceLength(i);
        }
        if (handed < 4 || handed > cut.Fed() ||
            std::memcmp(intake.PieceData(0), intake.Header(), 4) != 0)
            std::abort();
    }
    return 0;
}
