// libFuzzer target for what a datagram from anyone on the network reaches before the stream is
// detected: the header search over the received bytes and the parse of the first candidate.
// The datagram sits in a heap block of exactly its size, as the receiver would take it (at
// most 1024 bytes), so AddressSanitizer catches any read past it.
#include "FrameHeader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int n = static_cast<int>(size < 1024 ? size : 1024);
    std::unique_ptr<BYTE[]> datagram(new BYTE[n > 0 ? n : 1]);
    std::memcpy(datagram.get(), data, n);

    const int at = FindFrameHeader(datagram.get(), n);
    if (at < 0)
        return 0;
    if (at + 4 >= n || datagram[at] != 0xFF || datagram[at + 1] < 0xF0)
        std::abort();

    MPEGLAYER3WAVEFORMAT format;
    std::memset(&format, 0xA5, sizeof format);
    MPEGLAYER3WAVEFORMAT untouched = format;
    if (!ParseFrameHeader(datagram.get() + at, &format)) {
        if (std::memcmp(&format, &untouched, sizeof format) != 0)
            std::abort();
        return 0;
    }
    const WAVEFORMATEX& w = format.wfx;
    if (w.wFormatTag != 0x55 || (w.nChannels != 1 && w.nChannels != 2) || w.cbSize != 12 ||
        w.nSamplesPerSec < 16000 || w.nSamplesPerSec > 48000 || w.nAvgBytesPerSec > 40000 ||
        format.wID != 1 || format.nBlockSize != 1 || format.nFramesPerBlock != 1)
        std::abort();
    return 0;
}
