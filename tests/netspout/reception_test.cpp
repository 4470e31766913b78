// Receptions that meet in one process and on one machine: a worker keeps to its own socket
// while others are closed and opened around it, a unicast port is held alone, a multicast
// port is shared, and a reception that cannot open says so.
#include "Datagrams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace netspout_test;

// Closing one reception while another opens hands the closed socket's handle value to the new
// socket at once. A worker that still meant to receive on the old value would take the other
// reception's datagrams: here both ports are flooded with datagrams of their own, both filters
// queue everything they receive and are reconfigured over and over on two threads, and each
// queue may hold only its own datagrams.
TEST(Reception, AWorkerNeverTakesAnotherReceptionsDatagrams) {
    const int portA = NextPort();
    const int portB = NextPort();
    const Bytes toA = FrameAt(0, 64, 0x21);
    const Bytes toB = FrameAt(0, 64, 0x42);
    ComPtr<FilterProbe> a = FilterProbe::Create();
    ComPtr<FilterProbe> b = FilterProbe::Create();
    ASSERT_EQ(a->SetServer("127.0.0.1", portA), S_OK);
    ASSERT_EQ(b->SetServer("127.0.0.1", portB), S_OK);

    std::atomic<bool> done{false};
    std::thread flood([&] {
        test::UdpSender sender;
        while (!done) {
            for (int i = 0; i < 4; ++i) {
                sender.Send("127.0.0.1", portA, toA);
                sender.Send("127.0.0.1", portB, toB);
            }
            Sleep(0);
        }
    });
    // Running, the filters queue every datagram, not only the first of a reception; a pin
    // that is not connected keeps its reception open to reconfiguration.
    ASSERT_TRUE(WaitDetected(a.Get()));
    ASSERT_TRUE(WaitDetected(b.Get()));
    ASSERT_EQ(a->Run(0), S_OK);
    ASSERT_EQ(b->Run(0), S_OK);

    std::atomic<int> cyclesB{0};
    std::atomic<bool> failedB{false};
    std::thread churnB([&] {
        while (!done) {
            if (b->SetServer("127.0.0.1", portB) != S_OK)
                failedB = true;
            ++cyclesB;
        }
    });

    int foreignInA = 0;
    int packetsInA = 0;
    int cyclesA = 0;
    for (; cyclesA < 400; ++cyclesA) {
        if (a->SetServer("127.0.0.1", portA) != S_OK ||
            !test::WaitFor([&] { return a->GetBufferedCount() > 1; }, 3000))
            break;
        for (const Bytes& packet : a->DrainQueue()) {
            ++packetsInA;
            foreignInA += packet != toA;
        }
    }
    done = true;
    churnB.join();
    flood.join();
    int foreignInB = 0;
    int packetsInB = 0;
    for (const Bytes& packet : b->DrainQueue()) {
        ++packetsInB;
        foreignInB += packet != toB;
    }
    a->Stop();
    b->Stop();

    EXPECT_EQ(cyclesA, 400) << "a reception opened without receiving";
    EXPECT_FALSE(failedB);
    EXPECT_GT(cyclesB, 100);
    EXPECT_GT(packetsInB, 0);
    EXPECT_EQ(foreignInA, 0) << "of " << packetsInA;
    EXPECT_EQ(foreignInB, 0) << "of " << packetsInB;
}

// After a datagram that came alone the worker waits for the socket's notice before it receives
// again; inside a burst it drains the socket. Either way a datagram already waiting is taken at
// once: bursts of every size after a quiet spell arrive whole, with nothing sent after them.
TEST(Reception, EveryDatagramOfABurstAfterAQuietSpellIsTaken) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    ASSERT_TRUE(sender.Send("127.0.0.1", port, FrameAt(0, Confirmed(0), 4)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_EQ(filter->Run(0), S_OK);
    const Bytes datagram = FrameAt(0, 64, 0x33);
    for (int burst : {1, 2, 3, 20, 1, 2}) {
        SCOPED_TRACE(burst);
        // A quiet spell: the datagram before the burst came alone.
        Sleep(30);
        filter->DrainQueue();
        for (int i = 0; i < burst; ++i)
            ASSERT_TRUE(sender.Send("127.0.0.1", port, datagram));
        EXPECT_TRUE(test::WaitFor([&] { return filter->GetBufferedCount() >= burst; }, 2000))
            << filter->GetBufferedCount() << " taken";
    }
    filter->Stop();
}

// What a reception delivers into, without a filter: any type is taken, the stream dropped.
class QueueTarget : public StreamTarget {
public:
    bool AdoptStreamType(const MpegAudioFormat&) override { return true; }
    bool AdoptPcmType(const PcmFormat&) override { return true; }
    bool AdoptAacType(const AacStream&) override { return true; }
    void BeginStream() override {}
    void DeliverStream(const BYTE*, int) override {}
    void ChangeStreamType(const MpegAudioFormat&, int) override {}
};

struct SocketsAtWorkerEnd {
    std::atomic<int> open{0};
    std::atomic<int> closed{0};
};

// The receive loop as the reception runs it, noting at its end whether the socket it received
// on is still open: it must be, or its handle value could already name another socket.
class SocketWatch : public Reception {
public:
    SocketWatch(const ReceptionConfig& config, StreamTarget& target, SocketsAtWorkerEnd& seen)
        : Reception(config, target), seen(seen) {}
    ~SocketWatch() override { Close(); }

protected:
    DWORD Execute() override {
        const SOCKET s = Socket();
        const DWORD result = Reception::Execute();
        int type = 0;
        int length = sizeof type;
        const bool open =
            getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
        ++(open ? seen.open : seen.closed);
        return result;
    }

private:
    SocketsAtWorkerEnd& seen;
};

TEST(Reception, TheSocketClosesOnlyAfterItsWorkerHasEnded) {
    const int port = NextPort();
    QueueTarget target;
    SocketsAtWorkerEnd seen;
    test::UdpSender sender;
    for (int i = 0; i < 5; ++i) {
        const char* server = i % 2 ? "127.0.0.1" : "234.22.3.1";
        ReceptionConfig config;
        ASSERT_TRUE(config.SetServerText(server));
        config.SetPort(port);
        SocketWatch reception(config, target, seen);
        ASSERT_EQ(reception.Open(), S_OK);
        ASSERT_TRUE(sender.Send(server, port, FrameAt(0, Confirmed(0), 4)));
        ASSERT_TRUE(test::WaitFor([&] { return reception.IsStreamDetected(); }, 3000));
        reception.Close();
        EXPECT_FALSE(IsUdpPortBound(port));
    }
    EXPECT_EQ(seen.open, 5);
    EXPECT_EQ(seen.closed, 0);
}

TEST(Reception, CloseEndsAWaitingWorkerAndFreesThePort) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    Sleep(20); // the worker now waits for a datagram
    EXPECT_EQ(filter->CloseReception(), S_OK);
    EXPECT_EQ(filter->HasReception(), false);
    // The worker has ended with the close, not later: nothing it could still receive is taken.
    test::UdpReceiver other(port);
    ASSERT_TRUE(other.IsOpen());
    test::UdpSender sender;
    ASSERT_TRUE(sender.Send("127.0.0.1", port, FrameAt(0, 100, 1)));
    char buffer[256];
    EXPECT_EQ(other.Receive(buffer, sizeof buffer, 2000), 100);
    EXPECT_FALSE(filter->IsStreamDetected());
}

// A plain socket of another program on the port, bound as a sharing listener binds.
SOCKET BindShared(int port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return s;
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

struct SharingCase {
    const char* name;
    const char* first;  // the reception that holds the port
    const char* second; // the one that comes after it
    HRESULT result;     // what the second one's SetServer answers
};

// A unicast reception claims its port exclusively: its own bind fails where any socket holds
// the port (in use), and a sharing socket's bind over it is refused (access denied).
const HRESULT InUse = HRESULT_FROM_WIN32(WSAEADDRINUSE);
const HRESULT Refused = HRESULT_FROM_WIN32(WSAEACCES);
const SharingCase SharingCases[] = {
    {"GroupListenersShareThePort", "234.22.2.1", "234.22.2.1", S_OK},
    {"OtherGroupsShareThePort", "234.22.2.2", "234.22.2.3", S_OK},
    {"UnicastPortIsNotShared", "127.0.0.1", "127.0.0.1", InUse},
    {"UnicastPortIsNotSharedWithAnyAddress", "127.0.0.1", "0.0.0.0", InUse},
    {"GroupListenerCannotTakeAUnicastPort", "127.0.0.1", "234.22.2.4", Refused},
    {"UnicastCannotTakeAGroupListenersPort", "234.22.2.5", "127.0.0.1", InUse},
};

class Sharing : public ::testing::TestWithParam<SharingCase> {};

TEST_P(Sharing, SecondReceptionOnThePort) {
    const SharingCase& c = GetParam();
    const int port = NextPort();
    ComPtr<FilterProbe> first = FilterProbe::Create();
    ComPtr<FilterProbe> second = FilterProbe::Create();
    ASSERT_EQ(first->SetServer(c.first, port), S_OK);
    const HRESULT hr = second->SetServer(c.second, port);
    test::UdpSender sender;
    if (c.result == S_OK) {
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(sender.Send(c.second, port, FrameAt(0, Confirmed(0), 2)));
        EXPECT_TRUE(WaitDetected(second.Get()));
        return;
    }
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(second->HasReception(), false);
    // The holder still gets what is sent to it, and the refused filter keeps its values.
    ASSERT_TRUE(sender.Send(c.first, port, FrameAt(0, Confirmed(0), 3)));
    EXPECT_TRUE(WaitDetected(first.Get()));
    EXPECT_FALSE(second->IsStreamDetected());
    char address[260] = {};
    int stored = 0;
    ASSERT_EQ(second->GetServer(address, &stored), S_OK);
    EXPECT_STREQ(address, c.second);
    EXPECT_EQ(stored, port);

    // Once the holder lets go the port opens.
    first.Reset();
    EXPECT_EQ(second->SetServer(c.second, port), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Reception, Sharing, ::testing::ValuesIn(SharingCases),
                         [](const ::testing::TestParamInfo<SharingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Reception, AUnicastPortIsRefusedToAnotherProgramsSharingSocket) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    const SOCKET intruder = BindShared(port);
    EXPECT_EQ(intruder, INVALID_SOCKET) << "another socket bound over the reception's port";
    if (intruder != INVALID_SOCKET)
        closesocket(intruder);
    filter.Reset();
    const SOCKET after = BindShared(port);
    EXPECT_NE(after, INVALID_SOCKET) << "the port stayed taken after the reception closed";
    if (after != INVALID_SOCKET)
        closesocket(after);
}

TEST(Reception, AUnicastPortThatAnotherProgramHoldsIsReportedAsInUse) {
    const int port = NextPort();
    const SOCKET holder = BindShared(port);
    ASSERT_NE(holder, INVALID_SOCKET);
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    EXPECT_EQ(filter->SetServer("127.0.0.1", port), HRESULT_FROM_WIN32(WSAEADDRINUSE));
    EXPECT_EQ(filter->HasReception(), false);
    closesocket(holder);
    EXPECT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
}

} // namespace
