// The StreamMuxConfig's fields for one program and one layer.
#include "LatmMuxConfig.h"

#include <cstring>

namespace {

// The AudioSpecificConfig: in version 0 as it runs, in version 1 behind its length, which the
// config's bits and fill bits make up.
bool AudioConfig(BitReader& reader, LatmMuxConfig* c, const char** refusal) {
    std::uint32_t length = 0;
    if (c->audioMuxVersion == 1 && !ReadLatmValue(reader, &length))
        return false;
    const BitReader start = reader;
    const int limit = c->audioMuxVersion == 1 ? static_cast<int>(length) : reader.Left();
    if (c->audioMuxVersion == 1 && static_cast<std::uint32_t>(reader.Left()) < length)
        return false;
    if (!ReadAacAudioConfig(reader, limit, &c->audio)) {
        // Another coder's config is refused; a config of AAC that does not read is malformed.
        BitReader peek = start;
        int type = 0;
        if (ReadAacObjectType(peek, &type) && !IsReadAacObjectType(type))
            *refusal = "LATM: the AudioSpecificConfig is not of AAC";
        return false;
    }
    if (c->audioMuxVersion == 1 && !reader.Skip(limit - c->audio.bits))
        return false;
    std::memcpy(c->config, c->audio.bytes, c->audio.byteLength);
    c->configLength = c->audio.byteLength;
    return true;
}

// frameLengthType 0 and its buffer fullness; any other framing is refused.
bool FrameLengthType(BitReader& reader, const char** refusal) {
    std::uint32_t type = 0;
    if (!reader.Get(3, &type))
        return false;
    if (type != 0) {
        *refusal = "LATM: a frame length type other than 0";
        return false;
    }
    return reader.Skip(8);
}

bool OtherData(BitReader& reader, LatmMuxConfig* c) {
    bool present = false, crc = false;
    if (!reader.GetFlag(&present))
        return false;
    c->otherDataBits = 0;
    if (present && c->audioMuxVersion == 1 && !ReadLatmValue(reader, &c->otherDataBits))
        return false;
    if (present && c->audioMuxVersion == 0) {
        // Bytes of the length while their escape bit says more follow.
        bool more = true;
        for (int i = 0; more; ++i) {
            std::uint32_t piece = 0;
            if (i == 4 || !reader.GetFlag(&more) || !reader.Get(8, &piece))
                return false;
            c->otherDataBits = (c->otherDataBits << 8) | piece;
        }
    }
    return reader.GetFlag(&crc) && (!crc || reader.Skip(8));
}

// What follows the AudioSpecificConfig: the frame length type, the other data and the CRC. A
// config given apart from the stream may end before them (GStreamer's MP4A-LATM payloader
// writes it to the end of the AudioSpecificConfig): what is missing reads as zeros, which are
// frame length type 0, no other data and no CRC.
bool Tail(BitReader& reader, LatmMuxConfig* c, const char** refusal, bool mayEnd) {
    constexpr int TailBits = 3 + 8 + 1 + 1;
    if (!mayEnd || reader.Left() >= TailBits)
        return FrameLengthType(reader, refusal) && OtherData(reader, c);
    std::uint8_t padded[2] = {};
    for (int at = 0; reader.Left() > 0; ++at) {
        std::uint32_t bit = 0;
        if (reader.Get(1, &bit) && bit)
            padded[at >> 3] |= static_cast<std::uint8_t>(0x80 >> (at & 7));
    }
    BitReader rest(padded, 2);
    return FrameLengthType(rest, refusal) && OtherData(rest, c);
}

bool Config(BitReader& reader, LatmMuxConfig* c, const char** refusal, bool mayEnd) {
    std::uint32_t version = 0, versionA = 0, subFrames = 0, programs = 0, layers = 0;
    bool sameTimeFraming = false;
    if (!reader.Get(1, &version) || (version == 1 && !reader.Get(1, &versionA)))
        return false;
    c->audioMuxVersion = static_cast<int>(version);
    if (versionA != 0) {
        *refusal = "LATM: mux version A 1";
        return false;
    }
    std::uint32_t taraFullness = 0;
    if ((version == 1 && !ReadLatmValue(reader, &taraFullness)) ||
        !reader.GetFlag(&sameTimeFraming) || !reader.Get(6, &subFrames) ||
        !reader.Get(4, &programs) || !reader.Get(3, &layers))
        return false;
    if (programs != 0 || layers != 0) {
        *refusal = programs != 0 ? "LATM: several programs" : "LATM: several layers";
        return false;
    }
    if (!sameTimeFraming) {
        *refusal = "LATM: streams not framed at the same time";
        return false;
    }
    c->subFrames = static_cast<int>(subFrames) + 1;
    return AudioConfig(reader, c, refusal) && Tail(reader, c, refusal, mayEnd);
}

} // namespace

bool ReadLatmValue(BitReader& reader, std::uint32_t* value) {
    std::uint32_t count = 0, read = 0;
    if (!reader.Get(2, &count) || !reader.Get(8 * (static_cast<int>(count) + 1), &read))
        return false;
    *value = read;
    return true;
}

bool ReadLatmMuxConfig(BitReader& reader, LatmMuxConfig* config, const char** refusal,
                       bool mayEndAfterAudioConfig) {
    *refusal = nullptr;
    LatmMuxConfig c;
    if (!Config(reader, &c, refusal, mayEndAfterAudioConfig))
        return false;
    *config = c;
    return true;
}

bool ReadLatmMuxConfig(const std::uint8_t* data, int length, LatmMuxConfig* config,
                       const char** refusal) {
    BitReader reader(data, length);
    return ReadLatmMuxConfig(reader, config, refusal, true);
}
