// restart_host.exe FILE ADDRESS: the silence a listener hears when the sender restarts. A
// sender streams FILE in real time from one socket for OldSeconds, falls silent for
// SilentSeconds and streams FILE again from a new socket (a new source port, as a restarted
// ffmpeg, VLC or caster.exe takes) for NewSeconds, while the plug-in plays ADDRESS at its
// default latency into an output paced like a sound card. Prints the time the card ran dry
// after it had begun to sound without a break: from the end of the old sender's last frame
// played to the start of the new sender's first.

// Winsock before anything that includes windows.h.
#include "DatagramSender.h"

#include "BenchClock.h"
#include "BenchInput.h"
#include "MpegTimeline.h"
#include "NamespaceGuard.h"
#include "PacedOutput.h"
#include "PlayerSession.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double OldSeconds = 12.0;
constexpr double SilentSeconds = 0.3;
constexpr double NewSeconds = 10.0;
constexpr size_t PacketSize = 1024;
// After the new sender's last datagram: the queue's latency and the card's buffer play out.
constexpr double DrainLimitSeconds = 15.0;
constexpr double IdleSeconds = 1.5;

int Fail(const std::string& message) {
    fprintf(stderr, "restart_host: %s\n", message.c_str());
    return 1;
}

bool OpenSender(DatagramSender& sender, const std::string& host, int port, std::string& error) {
    return sender.Create(error) && sender.SetDestination(host, port, error) &&
           (!sender.IsMulticast() || sender.SetMulticastTtl(0, error));
}

// Sends the file's first seconds from sender in 1024-byte datagrams, each when the stream's
// time reaches it. Answers the seconds of stream sent.
double SendPaced(const std::vector<uint8_t>& file, const MpegTimeline& timeline,
                 DatagramSender& sender, double seconds) {
    const double start = NowSeconds();
    size_t at = 0;
    for (; at < file.size() && timeline.TimeAt(at) < seconds; at += PacketSize) {
        const double due = start + timeline.TimeAt(at);
        while (NowSeconds() < due)
            Sleep(1);
        sender.Send(&file[at], static_cast<int>(std::min(PacketSize, file.size() - at)));
    }
    return at < file.size() ? timeline.TimeAt(at) : timeline.Duration();
}

int Run(const std::vector<uint8_t>& file, const std::string& address) {
    std::string host, error;
    int port = 0;
    if (!ParseStreamAddress(address, host, port))
        return Fail("bad address " + address);
    const MpegTimeline timeline(file);
    if (timeline.Empty() || timeline.Duration() < OldSeconds + NewSeconds)
        return Fail("the stream must hold " + std::to_string(int(OldSeconds + NewSeconds)) +
                    " s of MPEG audio frames");
    DatagramSender old, restarted;
    if (!OpenSender(old, host, port, error) || !OpenSender(restarted, host, port, error))
        return Fail(error);

    PacedOutput output;
    PlayerSession session(output);
    if (!session.Load(error))
        return Fail(error);
    std::atomic<bool> sent{false};
    double oldSent = 0, newSent = 0;
    std::thread sender([&] {
        oldSent = SendPaced(file, timeline, old, OldSeconds);
        Sleep(static_cast<DWORD>(SilentSeconds * 1000));
        newSent = SendPaced(file, timeline, restarted, NewSeconds);
        sent = true;
    });
    const int played = session.Play(address);
    if (played == 0) {
        double sentAt = 0;
        while (!sentAt || NowSeconds() - sentAt < DrainLimitSeconds) {
            session.PumpMessages();
            if (sent && !sentAt)
                sentAt = NowSeconds();
            const WriteRecord r = session.Output().Record();
            if (sentAt && r.writes > 0 && NowSeconds() - r.lastWrite >= IdleSeconds)
                break;
            Sleep(10);
        }
        session.Stop();
    }
    sender.join();
    if (played != 0)
        return Fail("Play answered -1 (filters not registered, or no stream)");

    const WriteRecord r = output.Record();
    const DrySpells dry = output.Spells();
    if (r.continuousWrite == 0)
        return Fail("the card never sounded for a second without a break");
    printf("restart_silent_ms: %.0f\n", SilentSeconds * 1000);
    printf("restart_sent_s: %.2f\n", oldSent + newSent);
    printf("restart_written_s: %.2f\n", r.Seconds());
    printf("restart_dry_spells: %d\n", dry.spells);
    printf("restart_longest_dry_ms: %.0f\n", dry.longest * 1000);
    printf("time_to_follow_restart_ms: %.0f\n", dry.seconds * 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!InsidePrivateNamespace("restart_host"))
        return 1;
    if (argc != 3)
        return Fail("usage: restart_host.exe FILE udp://GROUP:PORT/");
    std::vector<uint8_t> file;
    if (!ReadFileBytes(argv[1], file))
        return Fail(std::string("cannot read ") + argv[1]);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return Fail("cannot start Windows Sockets");
    const int result = Run(file, argv[2]);
    WSACleanup();
    return result;
}
