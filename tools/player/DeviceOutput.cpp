#include "DeviceOutput.h"

#include <cstring>

DeviceOutput::~DeviceOutput() {
    std::lock_guard<std::mutex> guard(lock);
    CloseDevice();
}

int DeviceOutput::Open(int sampleRate, int channels, int bitsPerSample) {
    std::lock_guard<std::mutex> guard(lock);
    CloseDevice();
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = DWORD(sampleRate);
    format.wBitsPerSample = WORD(bitsPerSample);
    format.nBlockAlign = WORD(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (format.nBlockAlign == 0 || sampleRate <= 0) {
        error = "the plug-in opened the output with an unusable format";
        return -1;
    }
    MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (r != MMSYSERR_NOERROR) {
        device = nullptr;
        error = "the sound device cannot play " + std::to_string(sampleRate) + " Hz, " +
                std::to_string(channels) + " channels (waveOutOpen error " + std::to_string(r) +
                ")";
        return -1;
    }
    bytesPerSecond = int(format.nAvgBytesPerSec);
    frameBytes = format.nBlockAlign;
    int blockBytes = bytesPerSecond * BlockMs / 1000;
    blockBytes -= blockBytes % format.nBlockAlign;
    blocks = std::vector<Block>(BlockCount);
    for (Block& b : blocks) {
        b.bytes.resize(size_t(blockBytes));
        b.header.lpData = b.bytes.data();
        b.header.dwBufferLength = DWORD(blockBytes);
        waveOutPrepareHeader(device, &b.header, sizeof b.header);
    }
    current = 0;
    fill = 0;
    written = 0;
    playedBase = 0;
    paused = false;
    return BlockCount * BlockMs;
}

bool DeviceOutput::IsQueued(const Block& b) const {
    return (b.header.dwFlags & WHDR_INQUEUE) && !(b.header.dwFlags & WHDR_DONE);
}

void DeviceOutput::Submit(Block& b) {
    b.header.dwBufferLength = DWORD(fill);
    b.header.dwFlags &= ~WHDR_DONE;
    waveOutWrite(device, &b.header, sizeof b.header);
    current = (current + 1) % BlockCount;
    fill = 0;
}

void DeviceOutput::CloseDevice() {
    if (!device)
        return;
    waveOutReset(device);
    for (Block& b : blocks)
        waveOutUnprepareHeader(device, &b.header, sizeof b.header);
    waveOutClose(device);
    device = nullptr;
    blocks.clear();
}

void DeviceOutput::Close() {
    std::lock_guard<std::mutex> guard(lock);
    CloseDevice();
}

int DeviceOutput::Write(const char* data, int length) {
    std::lock_guard<std::mutex> guard(lock);
    if (!device || length < 0)
        return -1;
    int blockBytes = int(blocks[0].bytes.size());
    while (length > 0) {
        Block& b = blocks[size_t(current)];
        if (IsQueued(b))
            return -1; // more than CanWrite allowed
        int n = std::min(length, blockBytes - fill);
        memcpy(b.bytes.data() + fill, data, size_t(n));
        fill += n;
        data += n;
        length -= n;
        written += n;
        if (fill == blockBytes)
            Submit(b);
    }
    // Keep a short stream flowing: a partial block goes out when the device is nearly idle.
    int queued = 0;
    for (const Block& b : blocks)
        queued += IsQueued(b);
    if (fill > 0 && queued < 2)
        Submit(blocks[size_t(current)]);
    return 0;
}

int DeviceOutput::CanWrite() {
    std::lock_guard<std::mutex> guard(lock);
    if (!device)
        return 0;
    int blockBytes = int(blocks[0].bytes.size());
    int room = 0;
    for (int i = 0; i < BlockCount; ++i) {
        const Block& b = blocks[size_t((current + i) % BlockCount)];
        if (IsQueued(b))
            break;
        room += i == 0 ? blockBytes - fill : blockBytes;
    }
    return room;
}

int DeviceOutput::IsPlaying() {
    std::lock_guard<std::mutex> guard(lock);
    if (!device)
        return 0;
    for (const Block& b : blocks)
        if (IsQueued(b))
            return 1;
    return 0;
}

int DeviceOutput::Pause(int pause) {
    std::lock_guard<std::mutex> guard(lock);
    int was = paused;
    if (device && (pause != 0) != paused) {
        if (pause)
            waveOutPause(device);
        else
            waveOutRestart(device);
    }
    paused = pause != 0;
    return was;
}

void DeviceOutput::SetVolume(int volume) {
    std::lock_guard<std::mutex> guard(lock);
    // -666 asks to keep the current volume.
    if (!device || volume < 0 || volume > 255)
        return;
    DWORD level = DWORD(volume) * 0xffff / 255;
    waveOutSetVolume(device, level | (level << 16));
}

// The device drops what it has not played (its position starts again at zero) and both times
// start again at timeMs.
void DeviceOutput::Flush(int timeMs) {
    std::lock_guard<std::mutex> guard(lock);
    if (!device)
        return;
    waveOutReset(device);
    long long at = static_cast<long long>(bytesPerSecond) * timeMs / 1000;
    at -= at % frameBytes;
    playedBase = at;
    written = at;
    fill = 0;
}

int DeviceOutput::GetOutputTime() {
    std::lock_guard<std::mutex> guard(lock);
    if (!device || bytesPerSecond == 0)
        return 0;
    MMTIME position = {};
    position.wType = TIME_BYTES;
    waveOutGetPosition(device, &position, sizeof position);
    long long played = playedBase + (position.wType == TIME_BYTES ? position.u.cb : 0);
    return Milliseconds(played, bytesPerSecond);
}

int DeviceOutput::GetWrittenTime() {
    std::lock_guard<std::mutex> guard(lock);
    return Milliseconds(written, bytesPerSecond);
}
