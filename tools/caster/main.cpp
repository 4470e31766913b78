// caster.exe: sends an MPEG audio file as UDP datagrams, paced in real time by its frames.
#include "CasterOptions.h"
#include "DatagramSender.h"
#include "FileBytes.h"
#include "MpegTimeline.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <cstdio>
#include <vector>

namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
    interrupted = true;
    return TRUE;
}

class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
    }
    double Seconds() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    }
    void WaitUntil(double seconds) const {
        for (double left = seconds - Seconds(); left > 0 && !interrupted;
             left = seconds - Seconds()) {
            DWORD ms = left > 0.003 ? DWORD(left * 1000) - 1 : 1;
            Sleep(ms);
        }
    }

private:
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
};

const char* VersionName(int version) {
    return version == 1 ? "MPEG-1" : version == 2 ? "MPEG-2" : "MPEG-2.5";
}

int Fail(const std::string& message) {
    fprintf(stderr, "caster: %s\n", message.c_str());
    return 1;
}

bool OpenSender(const CasterOptions& options, DatagramSender& sender, std::string& error) {
    return sender.SetDestination(options.host, options.port, error) && sender.Create(error) &&
           (options.interfaceAddress.empty() ||
            sender.BindToInterface(options.interfaceAddress, error)) &&
           (!sender.IsMulticast() || sender.SetMulticastTtl(options.ttl, error));
}

void PrintStream(const CasterOptions& options, const MpegTimeline& timeline) {
    const MpegHeader& h = timeline.FirstHeader();
    printf("caster: %s: %s Layer %s, %d Hz, %d kbit/s, %.2f s -> %s:%d, %d-byte datagrams%s\n",
           options.file.c_str(), VersionName(h.version),
           h.layer == 3   ? "III"
           : h.layer == 2 ? "II"
                          : "I",
           h.sampleRate, h.kbps, timeline.Duration(), options.host.c_str(), options.port,
           options.packetSize, options.loop ? ", looping" : "");
}

struct SendCounts {
    long long datagrams = 0;
    long long bytes = 0;
    long long failures = 0;
};

// The file cut into datagrams, each sent when the stream's time reaches it (once, or again
// and again with --loop) until the end or Ctrl+C.
SendCounts SendPaced(const CasterOptions& options, const std::vector<uint8_t>& file,
                     const MpegTimeline& timeline, DatagramSender& sender, const Stopwatch& clock) {
    // A clock ratePpm fast sends the stream's time that much sooner.
    const double speed = options.speed * (1 + options.ratePpm / 1e6);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> jitter(0, options.jitterMs / 1000.0);
    double lastDue = 0;
    double passStart = 0;
    SendCounts counts;
    do {
        for (size_t at = 0; at < file.size() && !interrupted; at += options.packetSize) {
            const int length =
                static_cast<int>(std::min<size_t>(options.packetSize, file.size() - at));
            // Jitter delays a datagram but never reorders: none goes before the last one.
            double due = (passStart + timeline.TimeAt(at)) / speed;
            if (options.jitterMs > 0)
                due += jitter(random);
            lastDue = due = std::max(due, lastDue);
            clock.WaitUntil(due);
            if (interrupted)
                break;
            if (sender.Send(&file[at], length)) {
                ++counts.datagrams;
                counts.bytes += length;
            } else {
                ++counts.failures;
            }
        }
        passStart += timeline.Duration();
    } while (options.loop && !interrupted);
    return counts;
}

// Sends the whole file as the options say: 0, or 1 when the sender could not be made or a
// datagram could not be sent.
int Cast(const CasterOptions& options, const std::vector<uint8_t>& file,
         const MpegTimeline& timeline) {
    DatagramSender sender;
    std::string error;
    if (!OpenSender(options, sender, error))
        return Fail(error);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    if (!options.quiet)
        PrintStream(options, timeline);
    fflush(stdout);
    Stopwatch clock;
    const SendCounts counts = SendPaced(options, file, timeline, sender, clock);
    if (!options.quiet)
        printf("caster: sent %lld datagrams, %lld bytes in %.2f s\n", counts.datagrams,
               counts.bytes, clock.Seconds());
    if (counts.failures == 0)
        return 0;
    fprintf(stderr, "caster: %lld datagrams could not be sent\n", counts.failures);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    CasterOptions options;
    std::string error;
    if (!ParseCasterOptions(argc, argv, options, error)) {
        fprintf(stderr, "caster: %s\n%s", error.c_str(), CasterUsage().c_str());
        return 2;
    }
    if (options.help) {
        printf("%s", CasterHelp().c_str());
        return 0;
    }
    std::vector<uint8_t> file;
    if (!ReadFileBytes(options.file, file))
        return Fail("cannot read " + options.file);
    MpegTimeline timeline(file);
    if (timeline.Empty())
        return Fail("no MPEG audio frames found in " + options.file);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return Fail("cannot start Windows Sockets");
    const int result = Cast(options, file, timeline);
    WSACleanup();
    return result;
}
