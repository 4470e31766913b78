// The output writer on its own, fed blocks as the sink's streaming thread feeds it, with an
// output and a source queue that the test sets: an output that never has room or one faster
// than real time, and a queue that drifts, floods and refills, which a real graph over
// loopback does not do on demand.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "IQueueLevel.h"
#include "IReceptionOptions.h"
#include "OutputWriter.h"

namespace {

constexpr int sampleRate = 44100;
constexpr int frameBytes = 4; // 16-bit stereo
constexpr int blockBytes = PcmBlocks::blockFrames * frameBytes;

// The output and the visualisation feed, as the host would give them; plain functions, so
// their record is the file's. The output's clock plays in real time (a sound card with a
// buffer that takes whatever it is given: it plays on at the wall clock's pace), or runs with
// what was written (a disk writer: faster than real time).
enum class OutputClock { realTime, written };

struct OutputRecord {
    int room = 1 << 20;
    int roomAsked = 0;
    std::vector<int> writes;
    long long bytesWritten = 0;
    int visFeeds = 0;
    OutputClock clock = OutputClock::realTime;
    DWORD openedAt = GetTickCount();
} output;

int CanWrite() {
    ++output.roomAsked;
    return output.room;
}
int Write(char*, int length) {
    output.writes.push_back(length);
    output.bytesWritten += length;
    return 0;
}
int GetOutputTime() {
    if (output.clock == OutputClock::realTime)
        return static_cast<int>(GetTickCount() - output.openedAt);
    return static_cast<int>(output.bytesWritten * 1000 / (sampleRate * frameBytes));
}
int GetWrittenTime() {
    return 0;
}
void AddPcm(void*, int, int, int) {
    ++output.visFeeds;
}

// The source filter's two interfaces that the writer uses: the queue it reads and the
// correction it tells.
class FakeSource : public IReceptionOptions, public IQueueLevel {
public:
    QueueLevel level = {1000, 3000, 0};
    int correctionCalls = 0;
    int lastCorrection = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IReceptionOptions)
            *ppv = static_cast<IReceptionOptions*>(this);
        else if (riid == IID_IQueueLevel)
            *ppv = static_cast<IQueueLevel*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE SetReceptionOptions(const ReceptionOptions*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetReceptionOptions(ReceptionOptions*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReceptionStatus(ReceptionStatus*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefusal(char*, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReceptionCounts(ReceptionCounts*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPcmFormat(const char*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPcmFormat(char*, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPcmChannels(int, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPcmChannels(int*, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOutputCorrection(int ppm) override {
        ++correctionCalls;
        lastCorrection = ppm;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetQueueLevel(QueueLevel* answer) override {
        *answer = level;
        return S_OK;
    }

    // The one the test holds, and the writer's while it keeps the source.
    ULONG references = 1;
};

class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        output = OutputRecord{};
        Out_Module out = {};
        out.CanWrite = CanWrite;
        out.Write = Write;
        out.GetWrittenTime = GetWrittenTime;
        out.GetOutputTime = GetOutputTime;
        outModule = out;
        module.outMod = &outModule;
        module.SAAddPCMData = AddPcm;
    }

    bool Prepare(IReceptionOptions* source) {
        return writer.Prepare(&module, SinkFormat{sampleRate, 2, 16}, source);
    }

    int Block() {
        std::vector<BYTE> pcm(blockBytes, 0x11);
        return writer.OnSample(pcm.data(), blockBytes);
    }

    // Seconds of stream, a block per sample; answers the blocks fed.
    int Feed(double seconds) {
        const int blocks = static_cast<int>(seconds * sampleRate / PcmBlocks::blockFrames);
        for (int i = 0; i < blocks; ++i)
            Block();
        return blocks;
    }

    // The writer reads the queue at most every queueReadMs: a new level is seen after that.
    static void LetTheWriterReadAgain() { Sleep(OutputWriter::queueReadMs + 50); }

    static int WritesOf(int bytes) {
        int n = 0;
        for (int length : output.writes)
            n += length == bytes ? 1 : 0;
        return n;
    }

    In_Module module = {};
    Out_Module outModule = {};
    OutputWriter writer;
};

// The first block an output has no room for waits out the bound, asking again; the ones after
// it go at once, so a Stop never waits for more than one bound. Room again, or a new build,
// gives the next stall its bound again. Nothing reaches the output or the visualisation
// without room.
TEST_F(Writer, AStalledOutputCostsOneBoundThenBlocksGoAtOnceUntilRoomOrANewBuild) {
    ASSERT_TRUE(Prepare(nullptr));
    writer.Restart();
    output.room = 0;
    EXPECT_EQ(-1, Block());
    EXPECT_GT(output.roomAsked, 2) << "the first block waits, asking again";
    int asked = output.roomAsked;
    EXPECT_EQ(-1, Block());
    EXPECT_EQ(asked + 1, output.roomAsked) << "the next block goes without waiting";
    EXPECT_TRUE(output.writes.empty());
    EXPECT_EQ(0, output.visFeeds);

    output.room = 1 << 20;
    EXPECT_EQ(0, Block());
    EXPECT_EQ(std::vector<int>{blockBytes}, output.writes) << "the whole block, once room is back";
    EXPECT_EQ(1, output.visFeeds);

    output.room = 0;
    asked = output.roomAsked;
    EXPECT_EQ(-1, Block());
    EXPECT_GT(output.roomAsked, asked + 2) << "a stall after room came back waits its bound";
    asked = output.roomAsked;
    EXPECT_EQ(-1, Block());
    EXPECT_EQ(asked + 1, output.roomAsked);

    ASSERT_TRUE(Prepare(nullptr));
    asked = output.roomAsked;
    EXPECT_EQ(-1, Block());
    EXPECT_GT(output.roomAsked, asked + 2) << "a new build's output gets its bound";
    EXPECT_EQ(1u, output.writes.size());
}

// The writer steers an output that plays in real time by the level it reads from the source's
// queue: a queue growing past the
// level learnt after the start leaves frames out and the source is told the correction; one
// that stays seconds above it loses whole blocks, read before each one so that they stop as
// soon as it is back; a refill starts the steering over, learning first. A new source is told
// the correction kept from the last one.
TEST_F(Writer, TheQueueLevelItReadsSteersTheBlocksWritten) {
    FakeSource source;
    ASSERT_TRUE(Prepare(&source));
    writer.Restart();
    EXPECT_EQ(1, source.correctionCalls);
    EXPECT_EQ(0, source.lastCorrection);

    // Settling and learning at 1000 ms: written untouched.
    int fed = Feed(45);
    EXPECT_EQ(fed, WritesOf(blockBytes));
    EXPECT_EQ(fed, static_cast<int>(output.writes.size()));

    // 800 ms above it: frames are left out, none added, none skipped.
    source.level.levelMs = 1800;
    LetTheWriterReadAgain();
    output.writes.clear();
    fed = Feed(20);
    EXPECT_EQ(fed, static_cast<int>(output.writes.size()));
    EXPECT_GT(WritesOf(blockBytes - frameBytes), 0) << "frames left out";
    EXPECT_EQ(0, WritesOf(blockBytes + frameBytes));
    EXPECT_LT(source.lastCorrection, -50) << "the source is told the correction";

    // Seconds above it for long: whole blocks go, and go nowhere.
    source.level.levelMs = 4000;
    LetTheWriterReadAgain();
    output.writes.clear();
    output.visFeeds = 0;
    fed = Feed(30);
    const int written = static_cast<int>(output.writes.size());
    EXPECT_LT(written, fed) << "blocks left out";
    EXPECT_GT(written, 0) << "not before the level stayed above for a while";
    EXPECT_EQ(written, output.visFeeds);
    source.level.levelMs = 1000;
    Block();
    EXPECT_EQ(written + 1, static_cast<int>(output.writes.size()))
        << "the first block once the queue is back is written";

    // A refill: learning again, so the same flood leaves nothing out for the settling time.
    source.level = {4000, 3000, 1};
    LetTheWriterReadAgain();
    output.writes.clear();
    fed = Feed(29);
    EXPECT_EQ(fed, static_cast<int>(output.writes.size())) << "nothing left out after a refill";
    const int kept = source.lastCorrection;

    FakeSource next;
    ASSERT_TRUE(Prepare(&next));
    EXPECT_EQ(1u, source.references) << "the last source is let go";
    writer.Restart();
    EXPECT_EQ(kept, next.lastCorrection) << "the kept correction, told to the new source";
    writer.Detach();
    EXPECT_EQ(1u, next.references);
}

// A 24-bit stream is steered by whole frames of its own width: a frame left out is 6 bytes of
// 24-bit stereo.
TEST_F(Writer, AStreamOf24BitsIsSteeredByItsOwnFrames) {
    constexpr int frame24 = 6;
    constexpr int block24 = PcmBlocks::blockFrames * frame24;
    FakeSource source;
    ASSERT_TRUE(writer.Prepare(&module, SinkFormat{sampleRate, 2, 24}, &source));
    writer.Restart();
    std::vector<BYTE> pcm(block24, 0x22);
    const int settle = 45 * sampleRate / PcmBlocks::blockFrames;
    for (int i = 0; i < settle; ++i)
        writer.OnSample(pcm.data(), block24);
    EXPECT_EQ(settle, WritesOf(block24));
    source.level.levelMs = 1800;
    LetTheWriterReadAgain();
    output.writes.clear();
    for (int i = 0; i < settle / 2; ++i)
        writer.OnSample(pcm.data(), block24);
    EXPECT_GT(WritesOf(block24 - frame24), 0) << "frames of 24-bit stereo left out";
    EXPECT_EQ(static_cast<size_t>(WritesOf(block24 - frame24) + WritesOf(block24)),
              output.writes.size());
    writer.Detach();
}

// An output faster than real time (a disk writer, the benchmark's null output) is never
// steered, since the queue's level tells nothing of its clock: whatever the level says after
// the start, a drift or a flood that lasts, every block is written whole, once, and the source
// is told no correction.
TEST_F(Writer, AnOutputFasterThanRealTimeIsNeverSteered) {
    output.clock = OutputClock::written;
    FakeSource source;
    ASSERT_TRUE(Prepare(&source));
    writer.Restart();
    int fed = Feed(45);
    for (int levelMs : {1800, 4000}) {
        SCOPED_TRACE(levelMs);
        source.level.levelMs = levelMs;
        LetTheWriterReadAgain();
        fed += Feed(30);
        EXPECT_EQ(fed, static_cast<int>(output.writes.size())) << "no block left out";
        EXPECT_EQ(fed, WritesOf(blockBytes)) << "no frame left out or written twice";
    }
    EXPECT_EQ(1, source.correctionCalls) << "told only the kept correction, at the start";
    EXPECT_EQ(0, source.lastCorrection);
    writer.Detach();
}

} // namespace
