// The test's side of tapwire (scripts/in-taps): datagrams written into one TAP device, as if
// they came over that interface's wire from any source, and the IGMP records the stack sent
// out of each device. Talks to tapwire over UDP on 127.0.0.1 inside the namespace.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace taps {

// The two interfaces in-taps makes.
inline constexpr const char* firstTap = "t0";
inline constexpr const char* firstAddress = "192.0.2.1";
inline constexpr const char* secondTap = "t1";
inline constexpr const char* secondAddress = "198.51.100.1";

class TapWire {
public:
    TapWire(); // reads the port from LUMAPLAY_TAPWIRE_PORT
    ~TapWire();
    TapWire(const TapWire&) = delete;
    TapWire& operator=(const TapWire&) = delete;

    // False when tapwire is not there (outside scripts/in-taps): a test must fail then.
    bool IsReachable();

    // One datagram into tap from source:sourcePort to target:port.
    bool Send(const char* tap, const char* source, int sourcePort, const std::string& target,
              int port, const std::vector<unsigned char>& payload);
    bool Send(const char* tap, const char* source, int sourcePort, const std::string& target,
              int port, const std::string& payload) {
        return Send(tap, source, sourcePort, target, port,
                    std::vector<unsigned char>(payload.begin(), payload.end()));
    }

    // The IGMP records seen on tap since the last Clear, one a line ("to-ex 234.1.1.2",
    // "allow 234.1.1.2 192.0.2.7", ...).
    std::vector<std::string> Log(const char* tap);
    // Whether a line of tap's log names group (a join, a leave or a source change for it).
    bool LogMentions(const char* tap, const std::string& group);
    bool Clear();
    // Brings tap's link up or down; its address stays.
    bool SetLink(const char* tap, bool up);
    // Waits until tap's log has a line equal to record (up to timeoutMs).
    bool WaitForRecord(const char* tap, const std::string& record, int timeoutMs);

private:
    // Sends command, answers the reply without its leading "ok" line, or "error ..." text.
    std::string Ask(const std::string& command, bool* ok);

    SOCKET sock = INVALID_SOCKET;
    int port = 0;
};

// A UDP socket bound to 0.0.0.0:port (invalid when the bind failed); closed at the end of the
// scope.
class BoundSocket {
public:
    explicit BoundSocket(int port);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    SOCKET Get() const { return sock; }

    // The next datagram's text and its source, as dotted text or as an address in host order;
    // false when none came within timeoutMs.
    bool Receive(int timeoutMs, std::string* text, std::string* source);
    bool Receive(int timeoutMs, std::string* text, std::uint32_t* source);

private:
    bool Receive(int timeoutMs, std::string* text, sockaddr_in* from);

    SOCKET sock = INVALID_SOCKET;
};

// The groups the stack holds on device (lo, t0, t1), from the namespace's /proc/net/igmp, as
// dotted text; what a join left behind, whatever the wire saw.
std::vector<std::string> JoinedGroups(const char* device);

} // namespace taps
