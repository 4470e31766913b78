// The platform's ACM MP3 codec as the benchmarks drive it: the format block the source filter
// gives the decoder, the PCM format it asks for, and an open conversion stream.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Layer3Format.h"
#include "MpegTimeline.h"

// The format block the source filter gives the decoder for this header.
inline MPEGLAYER3WAVEFORMAT StreamFormat(const MpegHeader& h) {
    return Layer3Format(static_cast<DWORD>(h.sampleRate), static_cast<WORD>(h.channels),
                        static_cast<DWORD>(h.kbps));
}

// Owns an open ACM stream.
class AcmStream {
public:
    AcmStream() = default;
    AcmStream(const AcmStream&) = delete;
    AcmStream& operator=(const AcmStream&) = delete;
    ~AcmStream() {
        if (stream)
            acmStreamClose(stream, 0);
    }
    MMRESULT Open(WAVEFORMATEX* in, WAVEFORMATEX* out) {
        return acmStreamOpen(&stream, nullptr, in, out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    }
    // Opens the stream for the format of the file's first frame, answering the PCM format in
    // pcm and half a second of PCM buffer (what the graph's decoder asks of its output
    // buffers) in buffer; false with error set when the file has no Layer III frames or the
    // platform no codec for them.
    bool OpenFor(const std::vector<uint8_t>& file, WAVEFORMATEX& pcm, std::vector<uint8_t>& buffer,
                 std::string& error);
    // Bytes of PCM produced from length bytes at data, or -1.
    long Convert(uint8_t* data, DWORD length, std::vector<uint8_t>& out) {
        ACMSTREAMHEADER h = {};
        h.cbStruct = sizeof h;
        h.pbSrc = data;
        h.cbSrcLength = length;
        h.pbDst = out.data();
        h.cbDstLength = static_cast<DWORD>(out.size());
        if (acmStreamPrepareHeader(stream, &h, 0) != 0)
            return -1;
        MMRESULT r = acmStreamConvert(stream, &h, 0);
        acmStreamUnprepareHeader(stream, &h, 0);
        return r == 0 ? long(h.cbDstLengthUsed) : -1;
    }

private:
    HACMSTREAM stream = nullptr;
};

// 16-bit PCM of the stream's rate and channels.
inline WAVEFORMATEX PcmFormat(const MPEGLAYER3WAVEFORMAT& in) {
    WAVEFORMATEX out = {};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = in.wfx.nChannels;
    out.nSamplesPerSec = in.wfx.nSamplesPerSec;
    out.wBitsPerSample = 16;
    out.nBlockAlign = static_cast<WORD>(out.nChannels * 2);
    out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    return out;
}

inline bool AcmStream::OpenFor(const std::vector<uint8_t>& file, WAVEFORMATEX& pcm,
                               std::vector<uint8_t>& buffer, std::string& error) {
    MpegTimeline timeline(file);
    if (timeline.Empty() || timeline.FirstHeader().layer != 3) {
        error = "no MPEG Layer III frames in the file";
        return false;
    }
    MPEGLAYER3WAVEFORMAT in = StreamFormat(timeline.FirstHeader());
    pcm = PcmFormat(in);
    if (Open(&in.wfx, &pcm) != 0) {
        error = "the platform has no ACM codec for this stream";
        return false;
    }
    buffer.assign(pcm.nAvgBytesPerSec / 2, 0);
    return true;
}
