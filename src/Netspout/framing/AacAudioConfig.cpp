// Reading and writing the AudioSpecificConfig, field by field through a bit cursor.
#include "AacAudioConfig.h"

#include "AacProgramConfig.h"

namespace {

const std::uint32_t SampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
// Channel configurations 1 to 14; 0 marks the reserved ones.
const int Channels[15] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 0, 8};

constexpr int Sbr = 5;
constexpr int Ps = 29;
constexpr int ErBsac = 22;
constexpr std::uint32_t SbrSync = 0x2B7;
constexpr std::uint32_t PsSync = 0x548;
constexpr int ExplicitRate = 15;

// The general audio coders, whose configuration is GASpecificConfig.
bool IsGeneralAudio(int type) {
    return (type >= 1 && type <= 4) || type == 6 || type == 7 || type == 17 ||
           (type >= 19 && type <= 23);
}

// The error-resilient ones, which add the error protection's configuration.
bool IsErrorResilient(int type) {
    return type >= 17 && type <= 27;
}

} // namespace

bool ReadAacObjectType(BitReader& reader, int* type) {
    std::uint32_t value = 0, more = 0;
    if (!reader.Get(5, &value))
        return false;
    if (value == 31) {
        if (!reader.Get(6, &more))
            return false;
        value = 32 + more;
    }
    *type = static_cast<int>(value);
    return true;
}

bool IsReadAacObjectType(int type) {
    return IsGeneralAudio(type) || type == Sbr || type == Ps;
}

namespace {

// An index, or behind 15 the rate itself in 24 bits; false for a reserved index or rate 0.
bool SamplingRate(BitReader& reader, int* index, std::uint32_t* rate) {
    std::uint32_t value = 0;
    if (!reader.Get(4, &value))
        return false;
    *index = static_cast<int>(value);
    if (value == ExplicitRate) {
        if (!reader.Get(24, &value) || value == 0)
            return false;
        *rate = value;
        return true;
    }
    *rate = AacSampleRate(*index);
    return *rate != 0;
}

// GASpecificConfig: the frame length, a core coder's delay, the layer of the scalable coders
// and the error-resilience flags, all passed over but the frame length.
bool GeneralAudio(BitReader& reader, int base, AacAudioConfig* c) {
    bool shortFrame = false, coreCoder = false, extension = false;
    if (!reader.GetFlag(&shortFrame) || !reader.GetFlag(&coreCoder) ||
        (coreCoder && !reader.Skip(14)) || !reader.GetFlag(&extension))
        return false;
    c->samplesPerFrame = shortFrame ? 960 : 1024;
    if (c->channelConfiguration == 0 && !ReadAacProgramConfig(reader, base, &c->coreChannels))
        return false;
    const int type = c->objectType;
    if ((type == 6 || type == 20) && !reader.Skip(3))
        return false;
    if (extension) {
        // BSAC's subframes and layer length; the three resilience flags.
        if ((type == ErBsac && !reader.Skip(5 + 11)) ||
            ((type == 17 || type == 19 || type == 20 || type == 23) && !reader.Skip(3)) ||
            !reader.Skip(1))
            return false;
    }
    return true;
}

// The sync extension behind the core's config, looked for only when it fits in what is left:
// SBR (and inside it PS) signalled so that a decoder without them still plays the core. One cut
// short or malformed leaves the core alone, read as such a decoder reads it.
void SyncExtension(BitReader& reader, int end, AacAudioConfig* c) {
    BitReader probe = reader;
    std::uint32_t sync = 0;
    int type = 0;
    bool present = false;
    if (end - probe.Position() < 16 || !probe.Get(11, &sync) || sync != SbrSync ||
        !ReadAacObjectType(probe, &type) || (type != Sbr && type != ErBsac) ||
        !probe.GetFlag(&present))
        return;
    int index = 0;
    std::uint32_t rate = 0;
    if (present && (!SamplingRate(probe, &index, &rate) || (type == ErBsac && !probe.Skip(4))))
        return;
    bool ps = false;
    BitReader psProbe = probe;
    if (present && type == Sbr && end - psProbe.Position() >= 12 && psProbe.Get(11, &sync) &&
        sync == PsSync && psProbe.GetFlag(&ps))
        probe = psProbe;
    if (probe.Position() > end)
        return;
    c->sbr = present;
    c->ps = ps;
    if (present)
        c->outputRate = rate;
    reader = probe;
}

// The object type and rates up to the core's own configuration, SBR and PS signalled ahead of
// the core included.
bool Head(BitReader& reader, AacAudioConfig* c) {
    int type = 0;
    std::uint32_t configuration = 0;
    if (!ReadAacObjectType(reader, &type) || !SamplingRate(reader, &c->rateIndex, &c->coreRate) ||
        !reader.Get(4, &configuration))
        return false;
    c->channelConfiguration = static_cast<int>(configuration);
    if (type == Sbr || type == Ps) {
        int index = 0;
        c->sbr = true;
        c->ps = type == Ps;
        if (!SamplingRate(reader, &index, &c->outputRate) || !ReadAacObjectType(reader, &type) ||
            (type == ErBsac && !reader.Skip(4)))
            return false;
    }
    c->objectType = type;
    if (configuration != 0) {
        c->coreChannels = AacChannelCount(c->channelConfiguration);
        if (c->coreChannels == 0)
            return false;
    }
    return IsGeneralAudio(type);
}

// The config's own bits copied to whole bytes.
bool CopyBits(BitReader from, int bits, AacAudioConfig* c) {
    if (bits > AacAudioConfig::MaxBytes * 8)
        return false;
    for (int at = 0; at < bits; ++at) {
        std::uint32_t bit = 0;
        if (!from.Get(1, &bit))
            return false;
        if (bit)
            c->bytes[at >> 3] |= static_cast<std::uint8_t>(0x80 >> (at & 7));
    }
    c->byteLength = (bits + 7) / 8;
    return true;
}

} // namespace

std::uint32_t AacSampleRate(int index) {
    return index >= 0 && index < 13 ? SampleRates[index] : 0;
}

int AacChannelCount(int configuration) {
    return configuration >= 0 && configuration < 15 ? Channels[configuration] : 0;
}

bool ReadAacAudioConfig(BitReader& reader, int maxBits, AacAudioConfig* config) {
    const BitReader start = reader;
    const int base = reader.Position();
    const int end = base + (maxBits < reader.Left() ? maxBits : reader.Left());
    AacAudioConfig c;
    if (!Head(reader, &c) || !GeneralAudio(reader, base, &c))
        return false;
    if (IsErrorResilient(c.objectType)) {
        // Error protection configured apart (epConfig 2 and 3) is not read.
        std::uint32_t protection = 0;
        if (!reader.Get(2, &protection) || protection > 1)
            return false;
    }
    if (reader.Position() > end)
        return false;
    if (!c.sbr)
        SyncExtension(reader, end, &c);
    if (!c.sbr)
        c.outputRate = c.coreRate;
    c.outputChannels = c.ps && c.coreChannels == 1 ? 2 : c.coreChannels;
    c.bits = reader.Position() - base;
    if (!CopyBits(start, c.bits, &c))
        return false;
    *config = c;
    return true;
}

bool ReadAacAudioConfig(const std::uint8_t* data, int length, AacAudioConfig* config) {
    BitReader reader(data, length);
    return ReadAacAudioConfig(reader, reader.Left(), config);
}

const char* AacObjectTypeName(int objectType) {
    switch (objectType) {
    case 1:
        return "AAC Main";
    case 2:
        return "AAC-LC";
    case 3:
        return "AAC SSR";
    case 4:
        return "AAC LTP";
    case 5:
        return "HE-AAC";
    case 6:
        return "AAC Scalable";
    case 7:
        return "TwinVQ";
    case 17:
        return "ER AAC-LC";
    case 19:
        return "ER AAC LTP";
    case 20:
        return "ER AAC Scalable";
    case 21:
        return "ER TwinVQ";
    case 22:
        return "ER BSAC";
    case 23:
        return "ER AAC-LD";
    case 29:
        return "HE-AAC v2";
    case 39:
        return "ER AAC-ELD";
    case 42:
        return "USAC";
    default:
        return nullptr;
    }
}

const char* AacCodecName(const AacAudioConfig& config) {
    if (config.sbr && config.objectType == 2)
        return config.ps ? "HE-AAC v2" : "HE-AAC";
    const char* name = AacObjectTypeName(config.objectType);
    return name ? name : "AAC";
}

namespace {

// Fields written most significant bit first into a zeroed run of bytes.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out(out) {
        for (int i = 0; i < MaxMadeAacConfig; ++i)
            out[i] = 0;
    }
    void Put(int count, std::uint32_t value) {
        for (int i = count - 1; i >= 0; --i, ++at)
            if ((value >> i) & 1u)
                out[at >> 3] |= static_cast<std::uint8_t>(0x80 >> (at & 7));
    }
    int Bytes() const { return (at + 7) / 8; }

private:
    std::uint8_t* out;
    int at = 0;
};

} // namespace

int MakeAacAudioConfig(int objectType, int rateIndex, int channelConfiguration,
                       AacExtension extension, std::uint8_t* out) {
    // SBR's output rate is the core's doubled, three indices up the table.
    const int outputIndex = rateIndex - 3;
    if (objectType < 1 || objectType > 4 || AacSampleRate(rateIndex) == 0 ||
        channelConfiguration < 1 || channelConfiguration > 7 ||
        (extension != AacExtension::None && outputIndex < 0))
        return 0;
    BitWriter writer(out);
    writer.Put(5, static_cast<std::uint32_t>(objectType));
    writer.Put(4, static_cast<std::uint32_t>(rateIndex));
    writer.Put(4, static_cast<std::uint32_t>(channelConfiguration));
    // GASpecificConfig: the long frame, no core coder, no extension.
    writer.Put(3, 0);
    if (extension != AacExtension::None) {
        writer.Put(11, SbrSync);
        writer.Put(5, Sbr);
        writer.Put(1, 1);
        writer.Put(4, static_cast<std::uint32_t>(outputIndex));
        if (extension == AacExtension::SbrPs) {
            writer.Put(11, PsSync);
            writer.Put(1, 1);
        }
    }
    return writer.Bytes();
}
