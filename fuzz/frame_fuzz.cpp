// libFuzzer target for what datagrams from anyone on the network reach before and after the
// stream is detected: the header search over the received bytes and the parse of the first
// candidate, the confirmed search across datagrams in every framing (plain, RTP, transport
// streams bare and in RTP), and
// the payloads taken after detection. The input is cut into datagrams (each in a heap block of
// exactly its size, so AddressSanitizer catches any read past it) at lengths that its first
// bytes choose.
#include "FrameHeader.h"
#include "RtpFraming.h"
#include "StreamIntake.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void CheckFirstCandidate(const BYTE* datagram, int n) {
    const int at = FindFrameHeader(datagram, n);
    if (at < 0)
        return;
    if (at + 4 >= n || datagram[at] != 0xFF || (datagram[at + 1] & 0xE0) != 0xE0 ||
        (datagram[at + 1] & 0x18) == 0x08)
        std::abort();
    MPEGLAYER3WAVEFORMAT format;
    std::memset(&format, 0xA5, sizeof format);
    MPEGLAYER3WAVEFORMAT untouched = format;
    MpegAudioFormat any;
    const bool playable = ParseFrameHeader(datagram + at, &any);
    if (playable != IsPlayableHeader(datagram + at) || (playable && FrameLength(datagram + at) < 0))
        std::abort();
    if (playable && any.layer != 3) {
        const MPEG1WAVEFORMAT& m = any.mpeg1;
        if (m.wfx.wFormatTag != 0x50 || m.wfx.cbSize != 22 || m.fwHeadLayer != any.layer ||
            m.wfx.nSamplesPerSec < 16000 || m.wfx.nSamplesPerSec > 48000 ||
            m.dwHeadBitrate > 448000 || any.BlockSize() != 40)
            std::abort();
    }
    if (!ParseFrameHeader(datagram + at, &format)) {
        if (std::memcmp(&format, &untouched, sizeof format) != 0)
            std::abort();
        return;
    }
    const WAVEFORMATEX& w = format.wfx;
    if (w.wFormatTag != 0x55 || (w.nChannels != 1 && w.nChannels != 2) || w.cbSize != 12 ||
        w.nSamplesPerSec < 8000 || w.nSamplesPerSec > 48000 || w.nAvgBytesPerSec > 40000 ||
        format.wID != 1 || format.nBlockSize != 1 || format.nFramesPerBlock != 1 || !playable ||
        any.layer != 3)
        std::abort();
}

void CheckRtp(const BYTE* datagram, int n) {
    RtpMpegPacket packet;
    if (ParseRtpMpeg(datagram, n, &packet) &&
        (packet.payloadOffset < 16 || packet.payloadLength < 0 ||
         packet.payloadOffset + packet.payloadLength > n))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StreamIntake intake;
    if (!intake.IsReady())
        std::abort();
    intake.Reset();
    bool detected = false;
    long fed = 0;
    // Each datagram's length comes from two bytes ahead of it: up to 2047 bytes, or the
    // largest datagram when the top bit is set.
    for (std::size_t at = 0; at + 2 <= size;) {
        const int wanted = (data[at] & 0x80) ? StreamIntake::MaxDatagramSize
                                             : ((data[at] & 0x07) << 8) | data[at + 1];
        at += 2;
        const int n = static_cast<int>(std::min<std::size_t>(wanted, size - at));
        std::unique_ptr<BYTE[]> datagram(new BYTE[n > 0 ? n : 1]);
        std::memcpy(datagram.get(), data + at, n);
        at += n;
        fed += n;
        CheckFirstCandidate(datagram.get(), n);
        CheckRtp(datagram.get(), n);
        if (detected) {
            const BYTE* bytes = nullptr;
            int length = -1;
            if (!intake.Payload(datagram.get(), n, &bytes, &length))
                continue;
            // Plain bytes are the datagram's own; a framing's come from its buffer, no more
            // than a datagram and a held frame. Every byte is read, so a bad pointer shows.
            const bool inDatagram = bytes >= datagram.get() && bytes + length <= datagram.get() + n;
            if (length < 0 || (!inDatagram && length > n + 2048))
                std::abort();
            unsigned sum = 0;
            for (int i = 0; i < length; ++i)
                sum += bytes[i];
            if (sum == 0xFFFFFFFFu)
                std::abort();
            continue;
        }
        if (!intake.Detect(datagram.get(), n))
            continue;
        detected = true;
        // The confirmed header is a playable one, and what is handed on comes from what was fed.
        MpegAudioFormat format;
        if (!IsFrameSync(intake.Header()) || !ParseFrameHeader(intake.Header(), &format))
            std::abort();
        long handed = 0;
        for (int i = 0; i < intake.PieceCount(); ++i) {
            if (intake.PieceLength(i) <= 0)
                std::abort();
            handed += intake.PieceLength(i);
        }
        if (handed < 4 || handed > fed || std::memcmp(intake.PieceData(0), intake.Header(), 4) != 0)
            std::abort();
    }
    return 0;
}
