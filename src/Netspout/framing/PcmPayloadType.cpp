#include "PcmPayloadType.h"

#include "G711.h"
#include "LinearPcm.h"

bool StaticPcmFormat(int payloadType, PcmFormat* format) {
    PcmFormat f;
    switch (payloadType) {
    case 0:
        f = {PcmEncoding::MuLaw, 8000, 1};
        break;
    case 8:
        f = {PcmEncoding::ALaw, 8000, 1};
        break;
    case 10:
        f = {PcmEncoding::L16, 44100, 2};
        break;
    case 11:
        f = {PcmEncoding::L16, 44100, 1};
        break;
    default:
        return false;
    }
    *format = f;
    return true;
}

int PlayedSampleBytes(const PcmFormat& format) {
    return format.encoding == PcmEncoding::L24 ? 3 : 2;
}

int PlayedBytesPerSecond(const PcmFormat& format) {
    return format.sampleRate * format.channels * PlayedSampleBytes(format);
}

int PlayedLength(const PcmFormat& format, int n) {
    switch (format.encoding) {
    case PcmEncoding::L16:
    case PcmEncoding::L24: {
        const int frame = PlayedSampleBytes(format) * format.channels;
        return n - n % frame;
    }
    case PcmEncoding::MuLaw:
    case PcmEncoding::ALaw:
        break;
    }
    return 2 * (n - n % format.channels);
}

int ToPlayedPcm(const PcmFormat& format, const std::uint8_t* payload, int n, std::uint8_t* out) {
    const int played = PlayedLength(format, n);
    switch (format.encoding) {
    case PcmEncoding::L16:
        L16ToLittleEndian(payload, played, out);
        return played;
    case PcmEncoding::L24:
        L24ToLittleEndian(payload, played, out);
        return played;
    case PcmEncoding::MuLaw:
    case PcmEncoding::ALaw:
        break;
    }
    std::int16_t (*const expand)(std::uint8_t) =
        format.encoding == PcmEncoding::MuLaw ? MuLawSample : ALawSample;
    for (int i = 0; i < played / 2; ++i) {
        const std::uint16_t sample = static_cast<std::uint16_t>(expand(payload[i]));
        out[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    return played;
}
