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

} // namespace

int main(int argc, char** argv) {
    CasterOptions options;
    std::string error;
    if (!ParseCasterOptions(argc, argv, options, error)) {
        fprintf(stderr, "caster: %s\n%s", error.c_str(), CasterUsage());
        return 2;
    }
    if (options.help) {
        printf("%s", CasterHelp());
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
    int result = 0;
    {
        DatagramSender sender;
        if (!sender.Create(error) ||
            (!options.interfaceAddress.empty() &&
             !sender.BindToInterface(options.interfaceAddress, error)) ||
            !sender.SetDestination(options.host, options.port, error) ||
            (sender.IsMulticast() && !sender.SetMulticastTtl(options.ttl, error))) {
            WSACleanup();
            return Fail(error);
        }
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

        const MpegHeader& h = timeline.FirstHeader();
        if (!options.quiet)
            printf("caster: %s: %s Layer %s, %d Hz, %d kbit/s, %.2f s -> %s:%d, %d-byte "
                   "datagrams%s\n",
                   options.file.c_str(), VersionName(h.version),
                   h.layer == 3   ? "III"
                   : h.layer == 2 ? "II"
                                  : "I",
                   h.sampleRate, h.kbps, timeline.Duration(), options.host.c_str(), options.port,
                   options.packetSize, options.loop ? ", looping" : "");
        fflush(stdout);

        Stopwatch clock;
        // A clock ratePpm fast sends the stream's time that much sooner.
        const double speed = options.speed * (1 + options.ratePpm / 1e6);
        std::mt19937 random(12345);
        std::uniform_real_distribution<double> jitter(0, options.jitterMs / 1000.0);
        double lastDue = 0;
        double passStart = 0;
        long long datagrams = 0, bytes = 0, failures = 0;
        do {
            for (size_t at = 0; at < file.size() && !interrupted; at += options.packetSize) {
                int length =
                    static_cast<int>(std::min<size_t>(options.packetSize, file.size() - at));
                // Jitter delays a datagram but never reorders: none goes before the last one.
                double due = (passStart + timeline.TimeAt(at)) / speed;
                if (options.jitterMs > 0)
                    due += jitter(random);
                if (due < lastDue)
                    due = lastDue;
                lastDue = due;
                clock.WaitUntil(due);
                if (interrupted)
                    break;
                if (sender.Send(&file[at], length)) {
                    ++datagrams;
                    bytes += length;
                } else {
                    ++failures;
                }
            }
            passStart += timeline.Duration();
        } while (options.loop && !interrupted);

        if (!options.quiet)
            printf("caster: sent %lld datagrams, %lld bytes in %.2f s\n", datagrams, bytes,
                   clock.Seconds());
        if (failures > 0) {
            fprintf(stderr, "caster: %lld datagrams could not be sent\n", failures);
            result = 1;
        }
    }
    WSACleanup();
    return result;
}
