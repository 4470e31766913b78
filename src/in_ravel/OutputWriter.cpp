// The PCM from the sink goes to the player in blocks of exactly PcmBlocks::blockFrames frames:
// an output takes at most maxWriteBytes per Write, and a visualisation feed reads that many
// frames from each block it is given. What is left over waits for the next sample. A 24-bit
// stream's blocks go to an output opened at 24 bits as they came; the feeds and the DSP, which
// take 16, get a dithered 16-bit copy (Pcm16Block), and an output that refused 24 bits gets
// that copy too.
#include "OutputWriter.h"

#include <cstring>

bool OutputWriter::Prepare(In_Module* m, const SinkFormat& f, IReceptionOptions* source) {
    Detach();
    outputStalled = false;
    largestRoom = 0;
    if (f.sampleRate <= 0 || (f.bitsPerSample != 16 && f.bitsPerSample != 24) || f.channels < 1 ||
        f.channels > 2 || !blocks.SetFrameBytes(f.channels * f.bitsPerSample / 8))
        return false;
    module = m;
    format = f;
    outputBits = f.bitsPerSample;
    narrowed.Restart();
    if (source) {
        correction = ComPtr<IReceptionOptions>::Share(source);
        // A source without the interface leaves the stream unsteered.
        queue.QueryFrom(source, IID_IQueueLevel);
    }
    return true;
}

bool OutputWriter::SetOutputBits(int bits) {
    if (bits != 16 && bits != format.bitsPerSample)
        return false;
    outputBits = bits;
    return true;
}

void OutputWriter::Restart() {
    drift.Restart(format.sampleRate);
    queueReadAt = 0;
    queueRefills = 0;
    pace.Restart();
    clockReadAt = 0;
    clockFramesSince = 0;
    if (correction)
        correction->SetOutputCorrection(correctionPpm);
}

void OutputWriter::Detach() {
    queue.Reset();
    correction.Reset();
    formats.Reset();
    formatChanged = false;
}

void OutputWriter::WatchFormat(IUnknown* sourcePin) {
    formats.Reset();
    formatChanged = false;
    formatsAtStart = 0;
    if (sourcePin && SUCCEEDED(formats.QueryFrom(sourcePin, IID_IFormatChanges)) &&
        formats->GetFormatChanges(&formatsAtStart) != S_OK)
        formats.Reset();
}

bool OutputWriter::SeesFormatChange() {
    if (formatChanged)
        return true;
    LONG changes = 0;
    if (!formats || formats->GetFormatChanges(&changes) != S_OK || changes == formatsAtStart)
        return false;
    // The block begun holds PCM of the old format and of the new: it goes too.
    blocks.Clear();
    formatChanged = true;
    return true;
}

int OutputWriter::OnSample(BYTE* data, int length) {
    if (SeesFormatChange())
        return 0;
    int result = 0;
    while (length > 0) {
        int taken = blocks.Take(data, length);
        if (taken == 0)
            break;
        data += taken;
        length -= taken;
        if (blocks.Full()) {
            // This block and the whole ones still in the sample: the wait for room may gather
            // room for them all in one sleep.
            result = WriteBlock(1 + length / blocks.BlockBytes());
            blocks.Clear();
        }
    }
    return result;
}

int OutputWriter::WriteBlock(int blocksAhead) {
    Out_Module* out = module->outMod;
    const bool dsp = module->dsp_isactive && module->dsp_dosamples && module->dsp_isactive();
    const int step = SteerDrift();
    // Left out whole: the source's queue is seconds above the level held.
    if (step == DriftSteering::skipBlock)
        return 0;
    // A DSP may give back twice the frames it is handed: the room is asked for that, and for
    // a frame the drift correction may add.
    const int outFrameBytes = OutputFrameBytes();
    const int needed =
        PcmBlocks::blockFrames * outFrameBytes * (dsp ? 2 : 1) + (step > 0 ? outFrameBytes : 0);
    if (!WaitForRoom(needed, RoomToGather(needed, blocksAhead)))
        return -1;
    BYTE* feed = Block16();
    int timestamp = out->GetWrittenTime();
    if (module->SAAddPCMData)
        module->SAAddPCMData(feed, format.channels, 16, timestamp);
    if (module->VSAAddPCMData)
        module->VSAAddPCMData(feed, format.channels, 16, timestamp);
    // The block goes out as it came unless the DSP or the output takes only 16 bits.
    const bool through16 = dsp || outputBits == 16;
    BYTE* shaped = through16 ? feed : blocks.Block();
    const int shapedFrameBytes = through16 ? 2 * format.channels : blocks.FrameBytes();
    const int frames = ShapeBlock(shaped, shapedFrameBytes, dsp, step);
    if (frames <= 0)
        return 0;
    if (shapedFrameBytes != outFrameBytes) {
        // What the DSP made of the block, for an output opened at 24 bits.
        Pcm16Block::To24(shaped, frames * format.channels, blocks.Block());
        shaped = blocks.Block();
    }
    return out->Write(reinterpret_cast<char*>(shaped), frames * outFrameBytes);
}

BYTE* OutputWriter::Block16() {
    if (format.bitsPerSample == 16)
        return blocks.Block();
    narrowed.From24(blocks.Block(), PcmBlocks::blockFrames * format.channels);
    return narrowed.Bytes();
}

int OutputWriter::ShapeBlock(BYTE* block, int frameBytes, bool dsp, int step) {
    int frames = PcmBlocks::blockFrames;
    if (dsp) {
        frames = module->dsp_dosamples(reinterpret_cast<short*>(block), frames, 16, format.channels,
                                       format.sampleRate);
        // Never past the block's buffer, whatever the DSP answers.
        if (frames > 2 * PcmBlocks::blockFrames)
            frames = 2 * PcmBlocks::blockFrames;
        if (frames <= 0)
            return 0;
    }
    if (step < 0 && frames > 1) {
        --frames;
    } else if (step > 0 && frames < 2 * PcmBlocks::blockFrames) {
        // The last frame once more.
        std::memcpy(block + frames * frameBytes, block + (frames - 1) * frameBytes, frameBytes);
        ++frames;
    }
    return frames;
}

// Waiting here paces the whole graph by the output's consumption. The host offers no event, so
// the wait asks CanWrite again after a sleep of about the time the output needs to make the
// room for gather bytes (the block, and those behind it when the output's buffer is large
// enough). It goes on as soon as the block itself fits. The wait is bounded: an output that never
// makes room would otherwise hold the streaming thread, and every Stop of the graph with it, for
// good. The block is then dropped, and so are the ones that follow while the output still has no
// room: a Stop then waits for one bound at most, however much PCM the decoder still has to hand
// over.
bool OutputWriter::WaitForRoom(int bytes, int gather) {
    Out_Module* out = module->outMod;
    DWORD start = GetTickCount();
    for (;;) {
        int room = out->CanWrite();
        if (room > largestRoom)
            largestRoom = room;
        if (room >= bytes)
            break;
        DWORD waited = GetTickCount() - start;
        if (outputStalled || waited >= roomWaitMs) {
            outputStalled = true;
            return false;
        }
        // Never past the bound, so that a Stop is held no longer than that.
        DWORD sleepMs = RoomSleepMs(room, gather);
        Sleep(sleepMs < roomWaitMs - waited ? sleepMs : roomWaitMs - waited);
    }
    outputStalled = false;
    return true;
}

// Under Wine every sleep is a select and a yield in the kernel, and on a paced output every
// block would otherwise sleep once: room for several blocks is gathered in one sleep. Never
// more than half the most room the output has offered since it was opened, so an output with a
// small buffer is never kept waiting for room it cannot have and still holds half its buffer
// when the thread wakes; never more than maxGatherMs of audio, which a Stop may wait for.
int OutputWriter::RoomToGather(int bytes, int blocksAhead) const {
    long long most = largestRoom / 2;
    if (most > PcmBytesPerSecond() * maxGatherMs / 1000)
        most = PcmBytesPerSecond() * maxGatherMs / 1000;
    long long gather = static_cast<long long>(bytes) * blocksAhead;
    if (gather > most)
        gather = most - most % bytes;
    return gather > bytes ? static_cast<int>(gather) : bytes;
}

long long OutputWriter::PcmBytesPerSecond() const {
    return static_cast<long long>(format.sampleRate) * OutputFrameBytes();
}

DWORD OutputWriter::RoomSleepMs(int room, int gather) const {
    // An output answering below zero is asked again soon rather than trusted.
    if (room < 0)
        return maxRoomSleepMs;
    const long long bytesPerSecond = PcmBytesPerSecond();
    if (bytesPerSecond <= 0)
        return minRoomSleepMs;
    // Rounded up: a sleep a little short of the room finds it missing and sleeps once more.
    long long ms =
        (static_cast<long long>(gather - room) * 1000 + bytesPerSecond - 1) / bytesPerSecond;
    return ms < static_cast<long long>(minRoomSleepMs) ? minRoomSleepMs : static_cast<DWORD>(ms);
}

// The source's queue is read every queueReadMs at most: its level moves by packets, and the
// steering averages it over tens of seconds. A refill (the queue ran dry, and the output with
// it) starts the steering over at the level the queue settles at. A drop (it was full: a
// flood, not a drift) does not: at its limit the queue keeps dropping as long as the output
// goes at the sender's rate, and the steering is what brings it back down. An output faster
// than real time is not steered at all: no frame changed, no block left out.
int OutputWriter::SteerDrift() {
    ReadQueue();
    if (queueMarkMs <= 0 || !PlaysInRealTime())
        return 0;
    const int step = drift.Block(PcmBlocks::blockFrames, queueLevelMs, queueMarkMs);
    const int ppm = drift.CorrectionPpm();
    // The source shows it in its status (the Network page reads the filter, not us).
    if (ppm != correctionPpm.exchange(ppm) && correction)
        correction->SetOutputCorrection(ppm);
    return step;
}

void OutputWriter::ReadQueue() {
    const DWORD now = GetTickCount();
    if (!queue || (queueReadAt != 0 && now - queueReadAt < queueReadMs && !drift.Trimming()))
        return;
    queueReadAt = now;
    QueueLevel level = {};
    if (queue->GetQueueLevel(&level) != S_OK)
        return;
    if (level.refills != queueRefills)
        drift.Restart(format.sampleRate);
    queueRefills = level.refills;
    queueLevelMs = level.levelMs;
    queueMarkMs = level.markMs;
}

// Read every queueReadMs and after every clockReadAudioMs of audio written: a consumer faster
// than real time is caught within a second or two of stream, long before the steering (which
// learns for 40 s of stream after a start or a refill) could act on its queue.
bool OutputWriter::PlaysInRealTime() {
    Out_Module* out = module->outMod;
    // An output without a clock is taken at its word that it plays.
    if (!out->GetOutputTime)
        return true;
    clockFramesSince += PcmBlocks::blockFrames;
    const DWORD now = GetTickCount();
    if (clockReadAt != 0 && now - clockReadAt < queueReadMs &&
        clockFramesSince < static_cast<long long>(format.sampleRate) * clockReadAudioMs / 1000)
        return pace.RealTime();
    clockReadAt = now;
    clockFramesSince = 0;
    const bool wasRealTime = pace.RealTime();
    const bool realTime = pace.Read(now, out->GetOutputTime());
    // The level it learnt or trimmed towards was a faster consumer's: learnt again once the
    // output plays in real time (the correction itself is kept).
    if (wasRealTime && !realTime)
        drift.Restart(format.sampleRate);
    return realTime;
}
