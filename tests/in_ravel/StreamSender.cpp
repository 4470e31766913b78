#include "StreamSender.h"

namespace {
// Datagrams per paced burst: small, so the sender stops soon after it is told to.
constexpr size_t burst = 4;
} // namespace

StreamSender::StreamSender(const char* group, int port, const std::string& fixture,
                           int bytesPerSecond, double speed, Gates gates)
    : group(group), port(port), datagrams(test::Split(test::ReadFileBytes(fixture), 1024)),
      bytesPerSecond(bytesPerSecond), speed(speed), gates(std::move(gates)) {
    if (!datagrams.empty())
        thread = std::thread([this] { Run(); });
}

StreamSender::~StreamSender() {
    stop = true;
    if (thread.joinable())
        thread.join();
}

bool StreamSender::Wait(const std::function<bool()>& gate, bool repeatFirst) {
    while (!stop && !(gate && gate())) {
        if (repeatFirst)
            sender.Send(group.c_str(), port, datagrams[0]);
        Sleep(repeatFirst ? 10 : 1);
    }
    return !stop;
}

void StreamSender::Run() {
    if (!Wait(gates.detected, true) || !Wait(gates.running, false))
        return;
    size_t next = 1;
    while (!stop) {
        std::vector<std::vector<uint8_t>> part;
        while (part.size() < burst) {
            part.push_back(datagrams[next]);
            next = (next + 1) % datagrams.size();
        }
        test::SendPaced(sender, group.c_str(), port, part, bytesPerSecond, speed);
        sent += static_cast<int>(part.size());
    }
}
