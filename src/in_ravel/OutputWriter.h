// The PCM's way from the sink to the player, on the graph's streaming thread: gathered into
// blocks of PcmBlocks::blockFrames frames (16-bit or 24-bit samples, written at the width the
// output was opened at), steered against the drift between the
// sender's clock and the output's while the output plays in real time, and for each block room
// in the output, the two visualisation feeds, the player's DSP when one is active, and the
// Write.
//
// Threads: the graph session (host thread) prepares the writer, restarts it and detaches it
// only while no streaming thread runs: after the build and before the sink is given the
// writer, before each run, after each stop and at the teardown. In between the streaming
// thread alone calls OnSample. So:
// - set by the host thread before the streaming thread runs, only read by it: module,
//   format, outputBits, queue, correction;
// - the streaming thread's while the graph runs, the host thread's while it is stopped:
//   blocks, narrowed, drift, pace, outputStalled, largestRoom, the queue as last read (queue*) and
//   the output's clock as last read (clock*);
// - set by the host thread before the streaming thread runs, only read by it: formats and
//   formatsAtStart;
// - atomic: correctionPpm, written by the streaming thread and read by the host thread when
//   a run starts; formatChanged, set by the streaming thread and read by the host thread, which
//   builds the graph anew (the streaming thread cannot tear down the graph it runs in).
#pragma once

#include <windows.h>

#include <atomic>

#include "ComPtr.h"
#include "DriftSteering.h"
#include "ICallbackSink.h"
#include "IFormatChanges.h"
#include "IQueueLevel.h"
#include "IReceptionOptions.h"
#include "OutputPace.h"
#include "Pcm16Block.h"
#include "PcmBlocks.h"
#include "WinampModules.h"

class OutputWriter : public ISampleCallback {
public:
    OutputWriter() = default;
    ~OutputWriter() override = default;
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // On the host thread, while no streaming thread runs
    // Writes PCM of format to the module's output, steered by source's queue (none: no
    // steering); false, and nothing kept, for a format it cannot cut into blocks.
    // The format is 16-bit or 24-bit PCM of one or two channels; the output is taken to be
    // opened at its width until SetOutputBits says otherwise.
    bool Prepare(In_Module* module, const SinkFormat& format, IReceptionOptions* source);
    // The width the output was opened at: the stream's, or 16 for a 24-bit stream whose output
    // refused 24 bits (the blocks are then dithered to 16). False, and nothing changed, for
    // any other.
    bool SetOutputBits(int bits);
    // A run starts: the steering starts over with the stream, and the source is told the
    // correction, which is kept across streams (the clocks are the same ones).
    void Restart();
    // The graph stopped: a part block gathered before would only sit in front of the live
    // stream that a new run plays.
    void DropPartBlock() { blocks.Clear(); }
    // The source's references go, before the graph that holds the source.
    void Detach();
    // The source's pin tells of changes of the stream's format (IFormatChanges; a pin without
    // it: none are seen). Once one is delivered, nothing more is written: the PCM is no longer
    // of the format the output was opened for.
    void WatchFormat(IUnknown* sourcePin);

    // Any thread: a change of format reached the writer since WatchFormat.
    bool FormatChanged() const { return formatChanged; }

    // ISampleCallback, on the streaming thread
    void Reserved(int, int) override {}
    int OnSample(BYTE* data, int length) override;

    // A block waits at most this long for room in the output before it is dropped, so a
    // stalled output cannot hold the graph (and with it Pause, Stop and Quit) for good. Until
    // the output has room again, the blocks after it are dropped without waiting.
    static constexpr DWORD roomWaitMs = 2000;
    // The wait sleeps about as long as the output needs to play the bytes still missing for the
    // block and, where the output's buffer allows, the blocks behind it (at most maxGatherMs of
    // audio), never less than minRoomSleepMs; an output answering below zero is asked again
    // after maxRoomSleepMs. No sleep reaches past the bound.
    static constexpr DWORD minRoomSleepMs = 1;
    static constexpr DWORD maxRoomSleepMs = 10;
    static constexpr DWORD maxGatherMs = 100;
    // The source's queue is read at most this often (and before every block while the
    // steering leaves blocks out).
    static constexpr DWORD queueReadMs = 100;
    // The output's clock is read as often, and whenever this much audio has been written since
    // it was last read.
    static constexpr int clockReadAudioMs = 500;

private:
    int WriteBlock(int blocksAhead);
    // The block gathered as 16-bit samples: itself for a 16-bit stream, else the dithered copy.
    BYTE* Block16();
    // The frames of block (frames of frameBytes) after the DSP and the step: 0 when nothing is
    // to be written.
    int ShapeBlock(BYTE* block, int frameBytes, bool dsp, int step);
    int OutputFrameBytes() const { return format.channels * outputBits / 8; }
    bool WaitForRoom(int bytes, int gather);
    int RoomToGather(int bytes, int blocksAhead) const;
    DWORD RoomSleepMs(int room, int gather) const;
    long long PcmBytesPerSecond() const;
    // -1 to leave a frame out of the next block, +1 to write one twice, 0 for neither, or
    // DriftSteering::skipBlock.
    int SteerDrift();
    void ReadQueue();
    bool PlaysInRealTime();
    // Streaming thread: whether the source delivered a change of format since WatchFormat.
    bool SeesFormatChange();

    In_Module* module = nullptr;
    SinkFormat format = {};
    int outputBits = 0;
    ComPtr<IQueueLevel> queue;
    ComPtr<IReceptionOptions> correction;

    PcmBlocks blocks;
    Pcm16Block narrowed;
    DriftSteering drift;
    // Set when a block was given up for want of room, cleared when a block finds room again and
    // at each Prepare.
    bool outputStalled = false;
    // The most room the output has answered since it was opened.
    int largestRoom = 0;
    DWORD queueReadAt = 0;
    int queueLevelMs = 0, queueMarkMs = 0, queueRefills = 0;
    // Whether the output plays in real time: only then is it steered.
    OutputPace pace;
    DWORD clockReadAt = 0;
    int clockFramesSince = 0;

    ComPtr<IFormatChanges> formats;
    LONG formatsAtStart = 0;

    std::atomic<int> correctionPpm{0};
    std::atomic<bool> formatChanged{false};
};
