#include "StreamFeeder.h"

#include "BenchClock.h"

#include <algorithm>

void StreamFeeder::SendAt(size_t offset) {
    int length = static_cast<int>(std::min(PacketSize, file.size() - offset));
    if (sender.Send(&file[offset], length))
        ++sent;
    else
        ++failed;
}

void StreamFeeder::StartAnnouncing() {
    announcing = true;
    announcer = std::thread([this] {
        while (announcing) {
            for (int ms = 0; ms < 300 && announcing; ms += 10)
                Sleep(10);
            if (announcing)
                SendAt(0);
        }
    });
}

void StreamFeeder::StopAnnouncing() {
    announcing = false;
    if (announcer.joinable())
        announcer.join();
}

bool StreamFeeder::Feed(double aheadSeconds) {
    double lastSend = 0;
    // The audio decoded at the start of the stretch being watched, and when it started.
    double stretchDecoded = 0, stretchAt = NowSeconds();
    for (size_t at = PacketSize; at < file.size();) {
        // Everything before at has been sent; the stream's time there is how far it reaches.
        const double decoded = output.Record().Seconds();
        if (NowSeconds() - stretchAt > StallSeconds) {
            // Slower than real time: the graph waits for something this feeder never sends
            // (a refill, when blocks it counted on went missing), and the run would only crawl.
            if (decoded - stretchDecoded < StallSeconds)
                return false;
            stretchDecoded = decoded;
            stretchAt = NowSeconds();
        }
        if (timeline.TimeAt(at) - decoded >= aheadSeconds) {
            Sleep(1);
            continue;
        }
        while (NowSeconds() - lastSend < MinGapSeconds) {
        }
        lastSend = NowSeconds();
        SendAt(at);
        at += PacketSize;
    }
    return true;
}
