/*
 * Ties a test's steps to what the recording host has logged. Send comes before Play, since its
 * gates wait for calls beyond those already counted. The wait helpers then poll the Write count,
 * and the rest read back recorded bytes and arguments.
 */
#include "PlayerTest.h"

#include "PlayerChecks.h"

std::unique_ptr<StreamSender> PlayerTest::Send(const char* server, int port, const char* fixture,
                                               int bytesPerSecond, double speed) {
    // Calls left from an earlier Play don't open the gates: with one Open recorded, the first gate
    // needs a second.
    const int opens = host.Count(HostFn::Open);
    const int infos = host.Count(HostFn::SetInfo);
    StreamSender::Gates gates{[this, opens] { return host.Count(HostFn::Open) > opens; },
                              [this, infos] { return host.Count(HostFn::SetInfo) > infos; }};
    auto sender = std::make_unique<StreamSender>(server, port, test::FixturePath(fixture),
                                                 bytesPerSecond, speed, gates);
    EXPECT_TRUE(sender->HasStream()) << fixture;
    return sender;
}

bool PlayerTest::WaitWrites(int n) {
    return test::WaitFor([&] { return host.Count(HostFn::Write) >= n; }, waitMs);
}

bool PlayerTest::WaitQuiet(int quietMs, int timeoutMs) {
    int last = host.Count(HostFn::Write);
    DWORD since = GetTickCount();
    return test::WaitFor(
        [&] {
            const int now = host.Count(HostFn::Write);
            if (now != last) {
                last = now;
                since = GetTickCount();
            }
            // Unsigned subtraction stays right when the tick count wraps to 0.
            return GetTickCount() - since >= static_cast<DWORD>(quietMs);
        },
        timeoutMs);
}

std::vector<int16_t> PlayerTest::WrittenSamples(int bytesPerSecond, int seconds) const {
    std::vector<uint8_t> bytes = host.Written();
    // At 176400 bytes a second, 5 seconds keep at most 882000 bytes.
    const size_t most = static_cast<size_t>(bytesPerSecond) * seconds;
    if (bytes.size() > most)
        bytes.resize(most);
    return Samples(bytes);
}

std::vector<int> PlayerTest::ArgsOf(HostFn fn, int count) const {
    // count may not exceed the length of call.args.
    for (const HostCall& call : host.Calls())
        if (call.fn == fn)
            return std::vector<int>(call.args, call.args + count);
    return {};
}
