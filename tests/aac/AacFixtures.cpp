// The AAC tests' fixture frames.
#include "AacFixtures.h"

#include "support.h"

#include <AacMediaTypes.h>

#include <uuids.h>

Frames AdtsFrames(size_t limit) {
    const std::vector<uint8_t> bytes = test::ReadFileBytes(test::FixturePath("a44_128.aac"));
    Frames frames;
    size_t at = 0;
    while (frames.size() < limit && at + 7 <= bytes.size() && bytes[at] == 0xFF &&
           (bytes[at + 1] & 0xF6) == 0xF0) {
        const size_t length =
            ((bytes[at + 3] & 0x03u) << 11) | (bytes[at + 4] << 3) | (bytes[at + 5] >> 5);
        if (length < 7 || at + length > bytes.size())
            break;
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + length);
        at += length;
    }
    return frames;
}

Frames LoasFrames() {
    const std::vector<uint8_t> bytes = test::ReadFileBytes(test::FixturePath("a44_128.loas"));
    Frames frames;
    size_t at = 0;
    while (at + 3 <= bytes.size() && bytes[at] == 0x56 && (bytes[at + 1] & 0xE0) == 0xE0) {
        const size_t length = 3 + (((bytes[at + 1] & 0x1Fu) << 8) | bytes[at + 2]);
        if (at + length > bytes.size())
            break;
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + length);
        at += length;
    }
    return frames;
}

Frames BareFrames(const Frames& adts) {
    Frames bare;
    for (const auto& f : adts) {
        const size_t header = (f[1] & 0x01) ? 7 : 9; // protection_absent: no CRC
        bare.emplace_back(f.begin() + header, f.end());
    }
    return bare;
}

CMediaType AdtsType() {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_MPEG_ADTS_AAC;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    wfx.nBlockAlign = 1;
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_MPEG_ADTS_AAC);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
    return type;
}
