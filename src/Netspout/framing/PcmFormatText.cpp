#include "PcmFormatText.h"

#include <cstdio>
#include <cstring>

namespace {

struct EncodingName {
    PcmEncoding encoding;
    const char* name;
};
const EncodingName encodingNames[] = {
    {PcmEncoding::L16, "L16"},
    {PcmEncoding::L24, "L24"},
    {PcmEncoding::MuLaw, "PCMU"},
    {PcmEncoding::ALaw, "PCMA"},
};

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Decimal digits without sign or leading zero, within min and max.
bool ReadNumber(const char* digits, std::size_t count, int min, int max, int* value) {
    if (count == 0 || count > 6 || digits[0] == '0')
        return false;
    int number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        number = number * 10 + (digits[i] - '0');
    }
    if (number < min || number > max)
        return false;
    *value = number;
    return true;
}

} // namespace

bool PcmEncodingNamed(const char* name, std::size_t length, PcmEncoding* encoding) {
    for (const EncodingName& known : encodingNames) {
        if (std::strlen(known.name) != length)
            continue;
        std::size_t i = 0;
        while (i < length && Upper(name[i]) == known.name[i])
            ++i;
        if (i == length) {
            *encoding = known.encoding;
            return true;
        }
    }
    return false;
}

const char* PcmEncodingName(PcmEncoding encoding) {
    for (const EncodingName& known : encodingNames)
        if (known.encoding == encoding)
            return known.name;
    return "";
}

bool ParsePcmFormat(const char* text, std::size_t length, PcmFormat* format) {
    if (!text)
        return false;
    const char* end = text + length;
    const char* slash = static_cast<const char*>(std::memchr(text, '/', length));
    if (!slash)
        return false;
    const char* second = static_cast<const char*>(std::memchr(slash + 1, '/', end - slash - 1));
    const char* rateEnd = second ? second : end;
    PcmFormat f;
    f.channels = 1;
    if (!PcmEncodingNamed(text, static_cast<std::size_t>(slash - text), &f.encoding) ||
        !ReadNumber(slash + 1, static_cast<std::size_t>(rateEnd - slash - 1), MinPcmRate,
                    MaxPcmRate, &f.sampleRate))
        return false;
    if (second && !ReadNumber(second + 1, static_cast<std::size_t>(end - second - 1), 1,
                              MaxPcmChannels, &f.channels))
        return false;
    *format = f;
    return true;
}

void FormatPcmFormat(const PcmFormat& format, char* text) {
    std::snprintf(text, PcmFormatTextSize, "%s/%d/%d", PcmEncodingName(format.encoding),
                  format.sampleRate, format.channels);
}

void DescribePcmFormat(const PcmFormat& format, char* text, std::size_t size) {
    // Kilohertz with the thousandths that are not zero: 48, 44.1, 22.05, 11.025.
    char fraction[5] = {};
    int thousandths = format.sampleRate % 1000;
    if (thousandths != 0) {
        int digits = 3;
        while (thousandths % 10 == 0) {
            thousandths /= 10;
            --digits;
        }
        std::snprintf(fraction, sizeof fraction, ".%0*d", digits, thousandths);
    }
    std::snprintf(text, size, "%s %d%s kHz %d ch", PcmEncodingName(format.encoding),
                  format.sampleRate / 1000, fraction, format.channels);
}
