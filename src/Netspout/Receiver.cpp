// The filter's receiver: socket and group membership, and the receive loop that hands each
// datagram to the intake (DatagramIntake.cpp).
#include "DatagramSourceFilter.h"

#include "AddressOptions.h"
#include "SocketSteps.h"
#include "StreamIntake.h"

#include <memory>
#include <new>
#include <utility>

namespace {

// A burst of a few hundred datagrams fits; a system that refuses that much gets the old size.
constexpr int KernelReceiveBuffer = 1 << 20;
constexpr int FallbackReceiveBuffer = 65536;
// Between the watchdog's leave and join: a leave and a join at the same moment are merged by
// the stack and nothing would go out on the wire.
constexpr DWORD RejoinPauseMs = 100;
// Datagrams taken at most this many milliseconds apart belong to one burst. GetTickCount steps
// by 1 ms under Wine and by up to 16 ms on Windows, where the same tick is what counts.
constexpr DWORD BurstTicks = 1;

HRESULT SocketResult(int error) {
    return error ? HRESULT_FROM_WIN32(error) : S_OK;
}

} // namespace

HRESULT DatagramSourceFilter::IsMulticastAddress(const char* address, bool* multicast) {
    if (multicast)
        *multicast = false;
    if (!address || !multicast)
        return E_POINTER;
    // Numeric text only: inet_addr resolves no names. 255.255.255.255 reads as a failure too.
    const u_long parsed = inet_addr(address);
    if (parsed == INADDR_NONE)
        return E_FAIL;
    const u_long host = ntohl(parsed);
    *multicast = host > 0xDFFFFFFFu && host < 0xF0000000u;
    return S_OK;
}

HRESULT DatagramSourceFilter::OpenReception() {
    // The address decides how the port is shared, so it is tested before anything is made.
    AddressOptions::ServerParts parts;
    if (!AddressOptions::ParseServerText(addressText, &parts))
        return E_INVALIDARG;
    bool multicast = false;
    HRESULT hr = IsMulticastAddress(parts.server, &multicast);
    if (FAILED(hr))
        return hr;
    const u_long address = inet_addr(parts.server);

    // The reception takes the socket over only once it is open: on every failure below this
    // owner closes it as the function returns, after CloseReception has left the group.
    UniqueSocket created;
    if (int error = CreateUdpSocket(created.Put()))
        return HRESULT_FROM_WIN32(error);
    const SOCKET s = created.Get();
    if (SetReceiveBufferSize(s, KernelReceiveBuffer))
        hr = SocketResult(SetReceiveBufferSize(s, FallbackReceiveBuffer));
    // A multicast port is shared with the other listeners of the machine; a unicast port is
    // ours alone, so no other program's socket can take its datagrams.
    if (SUCCEEDED(hr))
        hr = SocketResult(multicast ? AllowAddressReuse(s) : ClaimAddressExclusively(s));
    // A group is joined on the interface; a unicast reception with an interface takes only
    // the datagrams sent to that address.
    if (SUCCEEDED(hr))
        hr = SocketResult(multicast || interfaceAddress == 0
                              ? BindAnyAddress(s, port)
                              : BindLocalAddress(s, htonl(interfaceAddress), port));
    if (SUCCEEDED(hr) && multicast) {
        joinedGroup = ntohl(address);
        joinedSource = parts.hasSource ? parts.source : 0;
        joinedInterface = interfaceAddress;
        hr = SocketResult(groupMembership.Join(s, joinedGroup, joinedSource, joinedInterface));
        if (SUCCEEDED(hr)) {
            membership.imr_multiaddr.s_addr = address;
            membership.imr_interface.s_addr = htonl(interfaceAddress);
        }
        joinKind = groupMembership.Kind();
    }
    if (SUCCEEDED(hr)) {
        // A failed creation answers WSA_INVALID_EVENT, which is null.
        *datagramEvent.Put() = WSACreateEvent();
        if (!datagramEvent)
            hr = HRESULT_FROM_WIN32(WSAGetLastError());
    }
    if (SUCCEEDED(hr))
        hr = SocketResult(SignalDatagrams(s, datagramEvent.Get()));
    if (SUCCEEDED(hr)) {
        // The group is the address: anyone may send to it (the membership checks a source).
        // A unicast server is the only sender taken; 0.0.0.0 takes any.
        acceptedSender = multicast ? INADDR_ANY : address;
        // The flag of an earlier reception must not outlive the new worker's start.
        streamDetected = false;
        watch.Start(GetTickCount(), watchdogSeconds);
        // The worker takes the socket's value as it starts.
        socket = s;
        receptionOpen = true;
        hr = Start();
    }
    if (FAILED(hr)) {
        CloseReception();
        return hr;
    }
    receptionSocket = std::move(created);
    return hr;
}

HRESULT DatagramSourceFilter::CloseReception() {
    // The worker ends before its socket is closed: a closed handle value is handed out again
    // at once, and a worker still about to receive would receive on another reception's
    // socket. The stop event wakes it wherever it waits.
    RequestStop();
    WaitForExit();
    socket = INVALID_SOCKET;
    receptionOpen = false;
    // The group is left while the socket is still open (nothing happens without a join).
    groupMembership.Leave();
    receptionSocket.Reset();
    joinKind = ReceptionJoinNone;
    datagramEvent.Reset();
    membership.imr_multiaddr.s_addr = INADDR_NONE;
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    return S_OK;
}

bool DatagramSourceFilter::Rejoin(SOCKET s, bool sourceSpecific) {
    groupMembership.Leave();
    joinKind = ReceptionJoinNone;
    if (WaitForSingleObject(StopEvent(), RejoinPauseMs) != WAIT_TIMEOUT)
        return false;
    // A join that fails now is tried again at the next period.
    groupMembership.Join(s, joinedGroup, joinedSource, joinedInterface, sourceSpecific);
    joinKind = groupMembership.Kind();
    return true;
}

DWORD DatagramSourceFilter::Execute() {
    streamDetected = false;
    // This reception's socket and event stay open until this worker has ended.
    const SOCKET s = socket;
    const HANDLE arrived = datagramEvent.Get();
    // One buffer for the largest datagram, and the intake's state, made once per reception.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[StreamIntake::MaxDatagramSize]);
    StreamIntake intake;
    if (!buffer || !intake.IsReady())
        return 0;
    // The watchdog only counts while the filter is paused or running, and only for a group.
    const bool joined = groupMembership.Kind() != ReceptionJoinNone;
    bool watching = false;
    // A source-specific join that took nothing for a whole period is made any-source with
    // the source checked at the next re-join: the platform may take the join and deliver
    // nothing.
    bool tookSinceJoin = false;
    // Set after a datagram that came alone: the next receive waits for the notice first.
    bool waitFirst = false;
    DWORD lastArrival = GetTickCount() - 2 * BurstTicks;
    while (!IsStopRequested()) {
        const bool queueing = queueingEnabled;
        const int seconds = watchdogSeconds;
        if (queueing != watching || seconds != watch.PeriodSeconds()) {
            watch.SetPeriod(GetTickCount(), seconds);
            watching = queueing;
        }
        u_long sender = INADDR_ANY;
        const int n = waitFirst ? NoDatagram
                                : ReceiveDatagram(s, reinterpret_cast<char*>(buffer.get()),
                                                  StreamIntake::MaxDatagramSize, &sender);
        waitFirst = false;
        // Nothing waiting (or a failing socket): sleep until the next datagram, the stop
        // request or the watchdog's time.
        if (n == NoDatagram) {
            const long limit =
                joined && watching ? watch.MillisecondsUntilRejoin(GetTickCount()) : -1;
            const Wakeup woken = WaitForDatagramFor(arrived, StopEvent(), limit);
            if (woken == Wakeup::Stop)
                break;
            if (woken == Wakeup::Timeout && watch.TakeRejoin(GetTickCount())) {
                const bool sourceSpecific =
                    tookSinceJoin || groupMembership.Kind() != ReceptionJoinSourceSpecific;
                if (!Rejoin(s, sourceSpecific))
                    break;
                tookSinceJoin = false;
            }
            continue;
        }
        // A lost (oversized) or empty datagram is skipped.
        if (n <= 0)
            continue;
        // Each receive re-arms the notice, which is then signalled again at once when another
        // datagram is already waiting. So after a datagram that came alone (a live stream's
        // pace) the worker waits rather than asks the socket once more for nothing; one that
        // came within a tick of the one before it is part of a burst, and the socket is drained.
        const DWORD arrival = GetTickCount();
        waitFirst = arrival - lastArrival > BurstTicks;
        lastArrival = arrival;
        const u_long accepted = acceptedSender;
        if (accepted != INADDR_ANY && sender != accepted)
            continue;
        if (!groupMembership.Accepts(ntohl(sender)))
            continue;
        watch.OnDatagram(GetTickCount());
        tookSinceJoin = true;
        // Whatever goes wrong with one datagram costs only that datagram.
        try {
            TakeDatagram(intake, buffer.get(), n);
        } catch (...) {
        }
    }
    return 0;
}
