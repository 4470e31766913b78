// The decoded PCM from the sink goes, on the graph's streaming thread, to the player in blocks
// of exactly PcmBlocks::blockFrames frames: an output takes at most maxWriteBytes per Write,
// and a visualisation feed reads that many frames from each block it is given. For each
// block: room in the output, the two visualisation feeds, the player's DSP when it has one
// active, then the Write. What is left over waits for the next sample.
#include "StreamPlayer.h"

void StreamPlayer::Reserved(int, int) {}

int StreamPlayer::OnSample(BYTE* data, int length) {
    int result = 0;
    while (length > 0) {
        int taken = blocks.Take(data, length);
        if (taken == 0)
            break;
        data += taken;
        length -= taken;
        if (blocks.Full()) {
            result = WriteBlock();
            blocks.Clear();
        }
    }
    return result;
}

int StreamPlayer::WriteBlock() {
    Out_Module* out = module->outMod;
    const bool dsp = module->dsp_isactive && module->dsp_dosamples && module->dsp_isactive();
    // A DSP may give back twice the frames it is handed: the room is asked for that.
    if (!WaitForRoom(blocks.BlockBytes() * (dsp ? 2 : 1)))
        return -1;
    BYTE* block = blocks.Block();
    const int channels = pcmFormat.channels, bits = pcmFormat.bitsPerSample;
    int timestamp = out->GetWrittenTime();
    if (module->SAAddPCMData)
        module->SAAddPCMData(block, channels, bits, timestamp);
    if (module->VSAAddPCMData)
        module->VSAAddPCMData(block, channels, bits, timestamp);
    int frames = PcmBlocks::blockFrames;
    if (dsp) {
        frames = module->dsp_dosamples(reinterpret_cast<short*>(block), frames, bits, channels,
                                       pcmFormat.sampleRate);
        // Never past the block's buffer, whatever the DSP answers.
        if (frames > 2 * PcmBlocks::blockFrames)
            frames = 2 * PcmBlocks::blockFrames;
        if (frames <= 0)
            return 0;
    }
    return out->Write(reinterpret_cast<char*>(block), frames * blocks.FrameBytes());
}

// Waiting here paces the whole graph by the output's consumption. The host offers no event, so
// the wait asks CanWrite again after a sleep of about the time the output needs to make the
// missing room. The wait is bounded: an output that never makes room would otherwise hold the
// streaming thread, and every Stop of the graph with it, for good. The block is then dropped,
// and so are the ones that follow while the output still has no room: a Stop then waits for
// one bound at most, however much PCM the decoder still has to hand over.
bool StreamPlayer::WaitForRoom(int bytes) {
    Out_Module* out = module->outMod;
    DWORD start = GetTickCount();
    for (;;) {
        int room = out->CanWrite();
        if (room >= bytes)
            break;
        DWORD waited = GetTickCount() - start;
        if (outputStalled || waited >= roomWaitMs) {
            outputStalled = true;
            return false;
        }
        // Never past the bound, so that a Stop is held no longer than that.
        DWORD sleepMs = RoomSleepMs(static_cast<long long>(bytes) - room);
        Sleep(sleepMs < roomWaitMs - waited ? sleepMs : roomWaitMs - waited);
    }
    outputStalled = false;
    return true;
}

DWORD StreamPlayer::RoomSleepMs(long long shortfall) const {
    long long bytesPerSecond = static_cast<long long>(pcmFormat.sampleRate) * blocks.FrameBytes();
    if (bytesPerSecond <= 0)
        return minRoomSleepMs;
    // Rounded up: a sleep a little short of the room finds it missing and sleeps once more,
    // and under Wine every sleep is a select and a yield in the kernel.
    long long ms = (shortfall * 1000 + bytesPerSecond - 1) / bytesPerSecond;
    if (ms < static_cast<long long>(minRoomSleepMs))
        return minRoomSleepMs;
    // Room for the most a wait asks (a block a DSP may double) comes in one sleep. More than
    // that is missing only when CanWrite answered a negative number: that output is asked
    // again soon rather than trusted.
    if (shortfall > 2 * static_cast<long long>(blocks.BlockBytes()) &&
        ms > static_cast<long long>(maxRoomSleepMs))
        return maxRoomSleepMs;
    return static_cast<DWORD>(ms);
}
