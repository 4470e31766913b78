// What the real filter makes of ffmpeg's Pro-MPEG FEC beside an RTP transport stream (5 x 5,
// columns to port + 2, rows to port + 4), as its counts tell it: at the default latency the
// rows at least repair within it (the columns' FEC packets come up to 2.75 s after their first
// packet, which the latency leaves room for only on a quiet machine), at one second the rows
// alone, at half a second none; the same stream without FEC tells of none. Every case on its own
// ports, all at once.
#include "Datagrams.h"

#include "PeerSender.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

using namespace netspout_test;

const char group[] = "234.1.1.2";

struct FecCase {
    const char* name;
    int latencyMs;
    const char* fecOption;
    ReceptionFec fec;
    // The columns too, when the machine's timing allows.
    bool orColumnsToo;
};

struct FecRun {
    std::string problem;
    ReceptionCounts counts = {};
    int senderCode = -1;
    std::string senderOutput;
};

FecRun ReceiveWithFec(const FecCase& c, int port) {
    FecRun run;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = {};
    options.latencyMs = c.latencyMs;
    if (filter->SetReceptionOptions(&options) != S_OK || filter->SetServer(group, port) != S_OK) {
        run.problem = "the filter refused its options";
        return run;
    }
    const std::string dir = "/tmp/lumaplay-fec-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    PeerSender ffmpeg(dir, c.name);
    const std::string command = "ffmpeg -nostdin -v error -re -i '" +
                                UnixPath(test::FixturePath("s44_128.mp3")) +
                                "' -c copy -f rtp_mpegts " + c.fecOption + " 'rtp://" + group +
                                ":" + std::to_string(port) + "?ttl=0'";
    if (!ffmpeg.Start(command)) {
        run.problem = "cannot start ffmpeg";
        return run;
    }
    if (!WaitDetected(filter.Get(), 5000))
        run.problem = "no stream detected";
    // Two matrices and their columns have come by then; the stream lasts 8 s.
    Sleep(6000);
    filter->GetReceptionCounts(&run.counts);
    run.senderCode = ffmpeg.Wait(10000);
    run.senderOutput = ffmpeg.Output();
    return run;
}

const FecCase cases[] = {
    {"DefaultLatency", 0, "-fec prompeg=l=5:d=5", ReceptionFecRows, true},
    {"OneSecond", 1000, "-fec prompeg=l=5:d=5", ReceptionFecRows, false},
    {"HalfASecond", 500, "-fec prompeg=l=5:d=5", ReceptionFecNone, false},
    {"WithoutFec", 0, "", ReceptionFecAbsent, false},
};

TEST(FecReception, TheCountsTellWhatTheFecRepairsWithinTheLatency) {
    std::future<FecRun> runs[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The stream's port, its control port and the two FEC ports are its own.
        int port = NextPort();
        for (int more = 0; more < 5; ++more)
            NextPort();
        runs[i] = std::async(std::launch::async, ReceiveWithFec, cases[i], port);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FecCase& c = cases[i];
        const FecRun run = runs[i].get();
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run.problem.empty()) << run.problem << "\n" << run.senderOutput;
        EXPECT_EQ(run.senderCode, 0) << run.senderOutput;
        EXPECT_EQ(run.counts.counted, 1);
        if (c.orColumnsToo && run.counts.fec == ReceptionFecRowsAndColumns)
            continue;
        EXPECT_EQ(run.counts.fec, c.fec);
        // Nothing was lost, so nothing was rebuilt.
        EXPECT_EQ(run.counts.recovered, 0);
    }
}

} // namespace
