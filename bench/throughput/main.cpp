// throughput_host.exe FILE ADDRESS [AHEAD_SECONDS [REPEATS]]: plays ADDRESS through the
// plug-in into an output that takes everything at once, while feeding FILE (REPEATS times back
// to back, one stream) to it as fast as the graph decodes, and prints the seconds of audio
// decoded per wall second between the first and the last Write.

// Winsock before anything that includes windows.h.
#include "DatagramSender.h"

#include "BenchClock.h"
#include "BenchInput.h"
#include "NamespaceGuard.h"
#include "PlayerSession.h"
#include "StreamFeeder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// More than half the queue's limit of six seconds of the stream (so the refill wait at the
// start ends) and less than all of it (so nothing is dropped).
constexpr double AheadSeconds = 4.0;
// The graph is taken to have finished when no block has come for this long.
constexpr double IdleSeconds = 1.0;
constexpr double DrainLimitSeconds = 30.0;
// The stream's end may lack a frame or two; more than this missing is audio left out.
constexpr double MissingLimitSeconds = 0.5;

int Fail(const std::string& message) {
    fprintf(stderr, "throughput_host: %s\n", message.c_str());
    return 1;
}

int Run(int argc, char** argv) {
    if (argc < 3 || argc > 5)
        return Fail("usage: throughput_host.exe FILE udp://GROUP:PORT/ [AHEAD_SECONDS [REPEATS]]");
    double aheadSeconds = argc >= 4 ? atof(argv[3]) : AheadSeconds;
    int repeats = argc == 5 ? ParseRepeats(argv[4]) : 1;
    if (repeats == 0)
        return Fail(std::string("bad repeat count ") + argv[4]);
    std::vector<uint8_t> file;
    if (!ReadFileBytes(argv[1], file))
        return Fail(std::string("cannot read ") + argv[1]);
    // A longer run lets the thread's CPU time, counted in the scheduler's ticks, resolve.
    RepeatBytes(file, repeats);
    std::string address = argv[2], host, error;
    int port = 0;
    if (!ParseStreamAddress(address, host, port))
        return Fail("bad address " + address);

    DatagramSender sender;
    if (!sender.Create(error) || !sender.SetDestination(host, port, error) ||
        (sender.IsMulticast() && !sender.SetMulticastTtl(0, error)))
        return Fail(error);

    PlayerSession session;
    if (!session.Load(error))
        return Fail(error);
    StreamFeeder feeder(file, sender, session.Output());
    if (!feeder.Valid())
        return Fail(std::string("no MPEG audio frames in ") + argv[1]);

    feeder.StartAnnouncing();
    int played = session.Play(address);
    feeder.StopAnnouncing();
    if (played != 0)
        return Fail("Play answered -1 (filters not registered, or no stream)");

    if (!feeder.Feed(aheadSeconds))
        return Fail("the graph decoded slower than real time while the stream was fed");
    double fed = NowSeconds();
    while (NowSeconds() - fed < DrainLimitSeconds) {
        session.PumpMessages();
        WriteRecord r = session.Output().Record();
        if (r.writes > 0 && NowSeconds() - r.lastWrite >= IdleSeconds)
            break;
        Sleep(10);
    }
    // Before the Stop, while the streaming thread still exists.
    const double threadCpu = session.Output().WriterCpuSeconds();
    session.Stop();

    WriteRecord r = session.Output().Record();
    if (r.writes < 2 || r.lastWrite <= r.firstWrite)
        return Fail("the plug-in wrote " + std::to_string(r.writes) + " blocks");
    // Audio left out would make the feeder's count, and the figure, wrong.
    if (r.Seconds() < feeder.Duration() - MissingLimitSeconds)
        return Fail("the plug-in wrote " + std::to_string(r.Seconds()) + " s of the " +
                    std::to_string(feeder.Duration()) + " s stream");
    // The first block was decoded before the clock started.
    double decoded = double(r.bytes - r.firstBytes) / r.bytesPerSecond;
    double wall = r.lastWrite - r.firstWrite;
    printf("throughput_stream_s: %.3f\n", feeder.Duration());
    printf("throughput_decoded_s: %.3f\n", r.Seconds());
    printf("throughput_wall_s: %.4f\n", wall);
    printf("throughput_datagrams: %lld\n", feeder.Sent());
    printf("throughput_send_failures: %lld\n", feeder.Failed());
    printf("throughput_plugin_speed: %.2f\n", decoded / wall);
    // The streaming thread's own CPU time over the same span: the graph's cost without the
    // waits and the scheduling that the wall time also holds.
    printf("throughput_thread_cpu_s: %.4f\n", threadCpu);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!InsidePrivateNamespace("throughput_host"))
        return 1;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return Fail("cannot start Windows Sockets");
    int result = Run(argc, argv);
    WSACleanup();
    return result;
}
