/*
 * Writes a WAV file whose length is not known until the end. Open puts down a header with a data
 * size of zero, OnSample appends the samples behind it, and Finish writes the header again with
 * the byte count and closes the file.
 */
#include "WavWriter.h"

#include <cstdint>

namespace {

// Least significant byte first, as WAV requires, whatever the machine's own order.
void Put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void WriteHeader(FILE* file, const SinkFormat& format, uint32_t dataSize) {
    unsigned char h[44] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                           'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400.
    const uint16_t blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    // The RIFF size leaves out its own first 8 bytes, so 36 of the header's 44 count.
    Put32(h + 4, 36 + dataSize);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<uint16_t>(format.channels));
    Put32(h + 24, static_cast<uint32_t>(format.sampleRate));
    Put32(h + 28, static_cast<uint32_t>(format.sampleRate) * blockAlign);
    Put16(h + 32, blockAlign);
    Put16(h + 34, static_cast<uint16_t>(format.bitsPerSample));
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    Put32(h + 40, dataSize);
    fseek(file, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, file);
}

} // namespace

WavWriter::~WavWriter() {
    Finish();
}

bool WavWriter::Open(const std::string& path, const SinkFormat& sinkFormat) {
    format = sinkFormat;
    file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    WriteHeader(file, format, 0);
    return true;
}

int WavWriter::OnSample(BYTE* data, int length) {
    if (!file || !data || length <= 0)
        return 0;
    const size_t written = fwrite(data, 1, static_cast<size_t>(length), file);
    // Counts what fwrite accepted, not length, so the header's size matches the data written.
    dataBytes += static_cast<long long>(written);
    return 0;
}

void WavWriter::Finish() {
    if (!file)
        return;
    WriteHeader(file, format, static_cast<uint32_t>(dataBytes));
    fclose(file);
    // Makes a second call do nothing, as when the destructor follows an explicit Finish.
    file = nullptr;
}
