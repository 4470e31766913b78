// libFuzzer target for AAC's framings, as bytes from anyone on the network reach them (ADTS,
// the AudioSpecificConfig, LOAS, LATM's elements with a config out of band, RTP in RFC 3640's
// and RFC 6416's shapes with their fmtp): the input's first byte chooses the parser, the rest
// is its input (configs in a heap block of
// exactly their size; streams cut into such blocks at lengths their own bytes choose, so
// AddressSanitizer catches any read past one). Checked: what a parser answers lies within its
// bounds and reads back as what it claims.
#include "AacAudioConfig.h"
#include "AdtsFramer.h"
#include "AdtsHeader.h"
#include "FuzzDatagrams.h"
#include "LatmElementReader.h"
#include "LatmMuxConfig.h"
#include "LoasFramer.h"
#include "Mp4aLatmAssembler.h"
#include "Mp4aLatmFormat.h"
#include "Mpeg4GenericAssembler.h"
#include "Mpeg4GenericFormat.h"

#include "Datagram.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void CheckConfig(const AacAudioConfig& c, int bits) {
    if (c.bits <= 0 || c.bits > bits || c.byteLength != (c.bits + 7) / 8 || c.coreRate == 0 || c.coreChannels <= 0 ||
        c.outputRate == 0 || c.outputChannels < c.coreChannels || (c.ps && !c.sbr) ||
        (!c.sbr && c.outputRate != c.coreRate) || AacCodecName(c) == nullptr ||
        (c.samplesPerFrame != 1024 && c.samplesPerFrame != 960))
        std::abort();
}

void FuzzConfig(const std::uint8_t* data, std::size_t size) {
    const int n = static_cast<int>(size);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[n ? n : 1]);
    std::memcpy(block.get(), data, n);
    AacAudioConfig c;
    if (!ReadAacAudioConfig(block.get(), n, &c))
        return;
    CheckConfig(c, n * 8);
    // What an ADTS header could say of it is made back into a config that reads the same.
    std::uint8_t made[MaxMadeAacConfig];
    const int length = c.objectType <= 4 && c.rateIndex <= 12 && c.channelConfiguration >= 1 &&
                               c.channelConfiguration <= 7
                           ? MakeAacAudioConfig(c.objectType, c.rateIndex, c.channelConfiguration,
                                                AacExtension::None, made)
                           : 0;
    AacAudioConfig back;
    if (length > 0 &&
        (!ReadAacAudioConfig(made, length, &back) || back.objectType != c.objectType ||
         back.coreRate != c.coreRate || back.coreChannels != c.coreChannels))
        std::abort();
}

void FuzzAdts(const std::uint8_t* data, std::size_t size) {
    // A fresh framer, so that its counts are this input's.
    std::unique_ptr<AdtsFramer> fresh(new AdtsFramer);
    AdtsFramer& framer = *fresh;
    long fed = 0, framed = 0;
    FuzzDatagrams cut(data, size);
    while (cut.Next()) {
        fed += cut.Length();
        framer.Push(cut.Block().get(), cut.Length(), [&](const std::uint8_t* frame, int length) {
            AdtsHeaderFields h;
            if (length < AdtsHeaderSize || !IsAdtsSync(frame) || !ReadAdtsHeader(frame, &h) ||
                h.frameLength != length || h.headerLength >= length ||
                !AdtsCrcHolds(frame, length) || h.sampleRate == 0)
                std::abort();
            unsigned sum = 0;
            for (int i = 0; i < length; ++i)
                sum += frame[i];
            if (sum == 0xFFFFFFFFu)
                std::abort();
            framed += length;
        });
        if (framer.Held() < 0 || framer.Held() > MaxAdtsFrame + AdtsHeaderSize)
            std::abort();
    }
    // Bytes of frames dropped for their CRC are neither framed nor skipped.
    if (framed + framer.Skipped() + framer.Held() > fed ||
        (framer.BadCrc() == 0 && framed + framer.Skipped() + framer.Held() != fed))
        std::abort();
}

// The units an element gave lie within the reader's buffer, their lengths adding up.
void CheckUnits(const LatmElementReader& reader, int elementLength) {
    if (reader.Used() <= 0 || reader.Used() > elementLength || reader.Config() == nullptr ||
        reader.UnitCount() != reader.Config()->subFrames)
        std::abort();
    long total = 0;
    for (int i = 0; i < reader.UnitCount(); ++i) {
        if (reader.UnitLength(i) < 0)
            std::abort();
        total += reader.UnitLength(i);
        unsigned sum = 0;
        for (int k = 0; k < reader.UnitLength(i); ++k)
            sum += reader.UnitData(i)[k];
        if (sum == 0xFFFFFFFFu)
            std::abort();
    }
    if (total > LatmElementReader::MaxUnitBytes || total > elementLength)
        std::abort();
    const LatmMuxConfig& c = *reader.Config();
    CheckConfig(c.audio, c.audio.byteLength * 8);
}

void ReadElement(LatmElementReader& reader, const std::uint8_t* element, int length,
                 bool muxConfigPresent) {
    switch (reader.Read(element, length, muxConfigPresent)) {
    case LatmElementReader::Outcome::Units:
        CheckUnits(reader, length);
        break;
    case LatmElementReader::Outcome::Refused:
        if (!reader.Refusal() || std::strncmp(reader.Refusal(), "LATM: ", 6) != 0)
            std::abort();
        break;
    default:
        break;
    }
}

// LOAS over datagrams: its elements, each read with its config in band.
void FuzzLoas(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<LoasFramer> framer(new LoasFramer);
    std::unique_ptr<LatmElementReader> reader(new LatmElementReader);
    FuzzDatagrams cut(data, size);
    while (cut.Next())
        framer->Push(cut.Block().get(), cut.Length(), [&](const std::uint8_t* element, int length) {
            if (length <= 0 || length > MaxLoasElement)
                std::abort();
            // In a block of its own size, so that a read past the element shows.
            std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[length]);
            std::memcpy(copy.get(), element, length);
            ReadElement(*reader, copy.get(), length, true);
        });
}

// A config out of band (the first datagram), then elements without one in band (the rest).
void FuzzOutOfBand(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<LatmElementReader> reader(new LatmElementReader);
    FuzzDatagrams cut(data, size);
    if (!cut.Next())
        return;
    LatmMuxConfig config;
    const char* refusal = nullptr;
    if (!ReadLatmMuxConfig(cut.Block().get(), cut.Length(), &config, &refusal)) {
        if (refusal && std::strncmp(refusal, "LATM: ", 6) != 0)
            std::abort();
        return;
    }
    CheckConfig(config.audio, cut.Length() * 8);
    reader->SetConfig(config);
    while (cut.Next())
        ReadElement(*reader, cut.Block().get(), cut.Length(), (cut.Lead() & 0x80) != 0);
}

// The units an RTP assembler hands on lie within its buffer.
void CheckRtpUnits(const AccessUnitList& units) {
    if (units.Count() < 0 || units.Count() > AccessUnitList::MaxUnits)
        std::abort();
    for (int i = 0; i < units.Count(); ++i) {
        if (units.Length(i) < 0 || units.Length(i) > MaxDatagramSize + 65535)
            std::abort();
        unsigned sum = 0;
        for (int k = 0; k < units.Length(i); ++k)
            sum += units.Data(i)[k];
        if (sum == 0xFFFFFFFFu)
            std::abort();
    }
}

// An fmtp (the first datagram, as text) and RTP packets of the stream it describes (the rest).
template <class Format, class Assembler>
void FuzzRtp(const std::uint8_t* data, std::size_t size,
             bool (*read)(const char*, Format*, const char**)) {
    FuzzDatagrams cut(data, size);
    if (!cut.Next())
        return;
    std::unique_ptr<char[]> fmtp(new char[cut.Length() + 1]);
    std::memcpy(fmtp.get(), cut.Block().get(), cut.Length());
    fmtp[cut.Length()] = '\0';
    Format format;
    const char* refusal = nullptr;
    if (!read(fmtp.get(), &format, &refusal)) {
        if (!refusal || !std::strchr(refusal, ':'))
            std::abort();
        return;
    }
    std::unique_ptr<Assembler> assembler(new Assembler(format));
    if (!assembler->IsReady())
        std::abort();
    while (cut.Next()) {
        const Datagram datagram = ReadDatagram(cut.Block().get(), cut.Length());
        assembler->Push(datagram);
        CheckRtpUnits(assembler->Units());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    switch (data[0] % 6) {
    case 4:
        FuzzRtp<Mpeg4GenericFormat, Mpeg4GenericAssembler>(data + 1, size - 1,
                                                           ReadMpeg4GenericFormat);
        break;
    case 5:
        FuzzRtp<Mp4aLatmFormat, Mp4aLatmAssembler>(data + 1, size - 1, ReadMp4aLatmFormat);
        break;
    case 0:
        FuzzConfig(data + 1, size - 1);
        break;
    case 2:
        FuzzLoas(data + 1, size - 1);
        break;
    case 3:
        FuzzOutOfBand(data + 1, size - 1);
        break;
    default:
        FuzzAdts(data + 1, size - 1);
        break;
    }
    return 0;
}
