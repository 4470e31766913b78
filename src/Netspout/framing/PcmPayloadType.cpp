#include "PcmPayloadType.h"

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

int PlayedBytesPerSecond(const PcmFormat& format) {
    return format.sampleRate * format.channels * 2;
}

int PlayedLength(const PcmFormat& format, int n) {
    if (format.encoding == PcmEncoding::L16)
        return n - n % (2 * format.channels);
    return 2 * (n - n % format.channels);
}
