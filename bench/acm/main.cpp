// acm_speed.exe FILE: decodes FILE with the platform's ACM MP3 codec alone, in 1024-byte
// pieces as the graph hands it datagrams, and prints the seconds of audio decoded per wall
// second. It shows how much of the playback graph's time is the codec's own.
#include "BenchClock.h"
#include "BenchInput.h"
#include "MpegTimeline.h"

#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t PieceSize = 1024;

int Fail(const std::string& message) {
    fprintf(stderr, "acm_speed: %s\n", message.c_str());
    return 1;
}

// The format block the source filter gives the decoder for this header.
MPEGLAYER3WAVEFORMAT StreamFormat(const MpegHeader& h) {
    MPEGLAYER3WAVEFORMAT f = {};
    f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.wfx.nChannels = static_cast<WORD>(h.channels);
    f.wfx.nSamplesPerSec = static_cast<DWORD>(h.sampleRate);
    f.wfx.nAvgBytesPerSec = static_cast<DWORD>(h.kbps * 1000 / 8);
    f.wfx.nBlockAlign = 1;
    f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    f.wID = MPEGLAYER3_ID_MPEG;
    f.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    f.nBlockSize = 1;
    f.nFramesPerBlock = 1;
    return f;
}

// Owns an open ACM stream.
class AcmStream {
public:
    ~AcmStream() {
        if (stream)
            acmStreamClose(stream, 0);
    }
    MMRESULT Open(WAVEFORMATEX* in, WAVEFORMATEX* out) {
        return acmStreamOpen(&stream, nullptr, in, out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    }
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return Fail("usage: acm_speed.exe FILE");
    std::vector<uint8_t> file;
    if (!ReadFileBytes(argv[1], file))
        return Fail(std::string("cannot read ") + argv[1]);
    MpegTimeline timeline(file);
    if (timeline.Empty() || timeline.FirstHeader().layer != 3)
        return Fail("no MPEG Layer III frames in the file");

    MPEGLAYER3WAVEFORMAT in = StreamFormat(timeline.FirstHeader());
    WAVEFORMATEX out = {};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = in.wfx.nChannels;
    out.nSamplesPerSec = in.wfx.nSamplesPerSec;
    out.wBitsPerSample = 16;
    out.nBlockAlign = static_cast<WORD>(out.nChannels * 2);
    out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    AcmStream stream;
    if (stream.Open(&in.wfx, &out) != 0)
        return Fail("the platform has no ACM codec for this stream");

    // Half a second of PCM, as the graph's decoder asks of its output buffers.
    std::vector<uint8_t> pcm(out.nAvgBytesPerSec / 2);
    long long produced = 0;
    double start = NowSeconds();
    for (size_t at = 0; at < file.size(); at += PieceSize) {
        DWORD length = static_cast<DWORD>(std::min(PieceSize, file.size() - at));
        long n = stream.Convert(&file[at], length, pcm);
        if (n < 0)
            return Fail("the codec refused a piece");
        produced += n;
    }
    double wall = NowSeconds() - start;
    double seconds = double(produced) / out.nAvgBytesPerSec;
    printf("acm_decoded_s: %.3f\n", seconds);
    printf("acm_speed: %.2f\n", seconds / wall);
    return 0;
}
