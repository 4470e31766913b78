#include "WavOutput.h"

#include <io.h>

#include <cstdint>
#include <cstring>

namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The header of a file of this format: a plain PCM one of 44 bytes for 16 bits and less, and
// for more a WAVE_FORMAT_EXTENSIBLE one of 68 bytes (the PCM subformat, every bit valid), as
// Windows writes samples wider than 16 bits. Answers its length.
int MakeHeader(uint8_t* h, int sampleRate, int channels, int bits, uint32_t dataBytes) {
    const bool extensible = bits > 16;
    const int fmtBytes = extensible ? 40 : 16;
    const int headerBytes = 28 + fmtBytes;
    const int blockAlign = channels * bits / 8;
    memcpy(h, "RIFF", 4);
    Put32(h + 4, headerBytes - 8 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, fmtBytes);
    Put16(h + 20, extensible ? 0xfffe : 1);
    Put16(h + 22, channels);
    Put32(h + 24, sampleRate);
    Put32(h + 28, sampleRate * blockAlign);
    Put16(h + 32, blockAlign);
    Put16(h + 34, bits);
    if (extensible) {
        // cbSize, the valid bits, the speakers (front left and right, or front centre) and
        // KSDATAFORMAT_SUBTYPE_PCM.
        static const uint8_t pcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        Put16(h + 36, 22);
        Put16(h + 38, bits);
        Put32(h + 40, channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0);
        memcpy(h + 44, pcmSubFormat, sizeof pcmSubFormat);
    }
    memcpy(h + headerBytes - 8, "data", 4);
    Put32(h + headerBytes - 4, dataBytes);
    return headerBytes;
}

} // namespace

std::string WavOutput::PartPath(const std::string& path, int part) {
    if (part <= 1)
        return path;
    const size_t name = path.find_last_of("\\/");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(part) + path.substr(dot);
}

WavOutput::~WavOutput() {
    std::lock_guard<std::mutex> guard(lock);
    FinishFile();
}

int WavOutput::Open(int sampleRate, int channels, int bitsPerSample) {
    std::lock_guard<std::mutex> guard(lock);
    FinishFile();
    int blockAlign = channels * bitsPerSample / 8;
    if (sampleRate <= 0 || blockAlign <= 0) {
        error = "the plug-in opened the output with an unusable format";
        return -1;
    }
    // Reopened at the format of the last part (a rebuilt decoder), the audio goes on in that
    // part's file; at another format it goes to a new part: one WAV file holds one format.
    const bool samePart = part > 0 && sampleRate == formatSampleRate &&
                          channels == formatChannels && bitsPerSample == formatBits;
    const std::string partPath = PartPath(path, samePart ? part : part + 1);
    file = fopen(partPath.c_str(), samePart ? "r+b" : "wb");
    if (!file) {
        error = "cannot create " + partPath;
        return -1;
    }
    if (samePart) {
        fseek(file, long(headerBytes + dataBytes), SEEK_SET);
    } else {
        uint8_t header[MaxHeaderBytes];
        headerBytes = MakeHeader(header, sampleRate, channels, bitsPerSample, 0);
        fwrite(header, 1, size_t(headerBytes), file);
        dataBytes = 0;
        ++part;
    }
    int bytesPerSecond = sampleRate * blockAlign;
    int capacity = int(static_cast<long long>(bytesPerSecond) * BufferMs / 1000);
    buffer.Reset(bytesPerSecond, capacity - capacity % blockAlign);
    formatSampleRate = sampleRate;
    formatChannels = channels;
    formatBits = bitsPerSample;
    return BufferMs;
}

void WavOutput::FinishFile() {
    if (!file)
        return;
    // The sizes in the header are known only now.
    uint8_t header[MaxHeaderBytes];
    uint32_t bytes = dataBytes > 0xfffffff0LL ? 0xfffffff0u : uint32_t(dataBytes);
    MakeHeader(header, formatSampleRate, formatChannels, formatBits, bytes);
    fseek(file, 0, SEEK_SET);
    fwrite(header, 1, size_t(headerBytes), file);
    // A Flush may have cut the data shorter than the file has grown.
    fflush(file);
    if (headerBytes + dataBytes <= 0x7fffffffLL)
        _chsize(_fileno(file), long(headerBytes + dataBytes));
    fclose(file);
    file = nullptr;
}

void WavOutput::Close() {
    std::lock_guard<std::mutex> guard(lock);
    FinishFile();
}

int WavOutput::Write(const char* data, int length) {
    std::lock_guard<std::mutex> guard(lock);
    if (!file || length < 0)
        return -1;
    if (length > 0 && fwrite(data, 1, size_t(length), file) != size_t(length))
        return -1;
    dataBytes += length;
    buffer.Add(length);
    return 0;
}

int WavOutput::CanWrite() {
    std::lock_guard<std::mutex> guard(lock);
    return file ? buffer.Room() : 0;
}

int WavOutput::IsPlaying() {
    std::lock_guard<std::mutex> guard(lock);
    return file && buffer.Played() < buffer.Written();
}

int WavOutput::Pause(int pause) {
    std::lock_guard<std::mutex> guard(lock);
    int was = buffer.Paused();
    buffer.SetPaused(pause != 0);
    return was;
}

void WavOutput::Flush(int timeMs) {
    // The file holds what the device has played: what is still buffered is cut off its end, as
    // a device drops it, and the next Write goes where the cut is.
    std::lock_guard<std::mutex> guard(lock);
    if (!file)
        return;
    const int blockAlign = formatChannels * formatBits / 8;
    dataBytes -= buffer.Written() - buffer.Played();
    // The cut falls between two frames.
    if (blockAlign > 0)
        dataBytes -= dataBytes % blockAlign;
    if (dataBytes < 0)
        dataBytes = 0;
    fseek(file, long(headerBytes + dataBytes), SEEK_SET);
    // The clock starts again at the first frame at or after timeMs, so that it reads timeMs back
    // (rounding down would make it a millisecond early).
    long long at = (static_cast<long long>(buffer.BytesPerSecond()) * timeMs + 999) / 1000;
    if (blockAlign > 0 && at % blockAlign)
        at += blockAlign - at % blockAlign;
    buffer.Restart(at);
}

int WavOutput::GetOutputTime() {
    std::lock_guard<std::mutex> guard(lock);
    return Milliseconds(buffer.Played(), buffer.BytesPerSecond());
}

int WavOutput::GetWrittenTime() {
    std::lock_guard<std::mutex> guard(lock);
    return Milliseconds(buffer.Written(), buffer.BytesPerSecond());
}
